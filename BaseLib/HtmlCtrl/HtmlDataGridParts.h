#pragma once

// Item ids of the grid's formats and small helpers the grid's source files share.

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/RefPtr.h"

#include <string>

namespace datagrid
{
// What the user is about to do when the shown page with its edits would go (the page-leave guard's word).
constexpr const char kPagingAction[] = "翻页";
constexpr const char kRefreshAction[] = "刷新";
constexpr const char kSortAction[] = "排序";
constexpr const char kColumnSetupAction[] = "列设置";

constexpr int kRuid = 10;
constexpr int kCharData = 100;
constexpr int kInt4Data = 102;
constexpr int kBoolData = 106;
constexpr int kNewValue = 151;
constexpr int kRecordCount = 3003;
constexpr int kFieldName = 3010;
constexpr int kFieldValue = 3015;
constexpr int kDefaultValue = 3017;
constexpr int kDataDictionaryID = 3019;
constexpr int kDataSourceID = 3020;
constexpr int kTableName = 3025;
constexpr int kServerName = 366;
constexpr int kDisplayField = 3303;
constexpr int kCtrlID = 5001;
constexpr int kCtrlType = 5002;
constexpr int kFormatName = 5056;
constexpr int kDsType = 5059;
constexpr int kStatusFlag = 5077;
constexpr int kMessageType = 5300;
constexpr int kLoadType = 50005;
constexpr int kTagName = 50025;
constexpr int kOuterHtml = 50027;
constexpr int kPageNo = 52403;
constexpr int kInsideControlID = 52404;
constexpr int kFieldSourceKind = 52451;
constexpr int kExpressionSourceKind = 49;
constexpr int kFieldValueSection = 23002;
constexpr int kPrimaryKey = 23003;
constexpr int kRecordSetSection = 23004;
constexpr int kDataSourceProperty = 23007;
constexpr int kRecordValue = 23008;
constexpr int kFieldProperty = 23009;
constexpr int kTablePropertySection = 23010;
constexpr int kFilterSection = 23014;
constexpr int kOrderSection = 23016;
constexpr int kShowSwitchSection = 23020;
constexpr int kExpressionSection = 23030;
constexpr int kDataSourceSection = 25001;
constexpr int kDataDictionarySection = 25006;
constexpr int kMasterTableSection = 25007;
constexpr int kAreaSection = 25014;
constexpr int kStatusSection = 25025;
constexpr int kMessageMapSection = 25100;
constexpr int kProgramFlowSection = 25200;
constexpr int kStatementSection = 25210;
constexpr int kControlSection = 70001;
constexpr int kSelectedItemSection = 71001;
constexpr int kNormalItemSection = 71002;
constexpr int kItemSection = 71003;
constexpr int kImgSection = 71004;
constexpr int kColumnSection = 72401;
constexpr int kPageSection = 72402;
constexpr int kAlternatingItemSection = 72403;
constexpr int kClientSection = 20105;
constexpr int kRootSection = 20015;
constexpr int kButtonMessage = 51501;

// The child with a reference held by the answer; empty when there is none.
inline RefPtr<CExtendData> Child(CExtendData *section, int id)
{
    return section != nullptr ? AdoptRef(section->FindChild(id)) : RefPtr<CExtendData>();
}

inline int IntOf(CExtendData *section, int id, int defaultValue)
{
    int value = defaultValue;
    if (section != nullptr)
        section->GetInt(id, value, defaultValue);
    return value;
}

inline std::string TextOf(CExtendData *section, int id)
{
    return section != nullptr ? section->GetString(id) : std::string();
}

// Text for an HTML element's content: the page shows data, never markup that came with it.
inline std::string HtmlText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}
} // namespace datagrid
