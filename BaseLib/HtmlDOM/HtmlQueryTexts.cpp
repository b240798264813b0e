// ORDER BY texts and image addresses of list formats, and the tests that tell whether a change of a
// control, a field or a parameter reaches an expression or a filter.

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/ChangedControlItem.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace
{
using namespace htmlitem;

// Strips every single quote at either end, not just one pair: ''D' becomes D, and a text of quotes
// alone becomes empty.
void TrimQuotes(std::string &text)
{
    while (!text.empty() && text.front() == '\'')
        text.erase(0, 1);
    while (!text.empty() && text.back() == '\'')
        text.pop_back();
}

// Calls test on every data item (FieldProperty) held anywhere below the section; stops at the first true.
bool AnyDataItem(CExtendData *section, const std::function<bool(CExtendData *)> &test)
{
    if (section == nullptr)
        return false;
    for (int index = 0; index < section->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
        if (!child || !child->IsSection())
            continue;
        // An item is tested before its own children, and when it fails the search still goes down
        // into it, so data items nested in other data items are found too. The section passed in
        // by the caller is not tested itself.
        if (child->GetID() == kFieldProperty && test(child.Get()))
            return true;
        if (AnyDataItem(child.Get(), test))
            return true;
    }
    return false;
}

char KindOf(CExtendData *item)
{
    // Starting from 0 means an item without a kind matches none of the letters the callers compare
    // with.
    char kind = 0;
    item->GetChar(kParameterType, kind, 0);
    return kind;
}

// Looks at direct children only, unlike AnyDataItem, and keeps their order. A null section gives
// an empty list, so callers can loop over the result without a check of their own.
std::vector<RefPtr<CExtendData>> Children(CExtendData *section, int id)
{
    std::vector<RefPtr<CExtendData>> found;
    if (section == nullptr)
        return found;
    for (int index = 0; index < section->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
        if (child && child->IsSection() && child->GetID() == id)
            found.push_back(child);
    }
    return found;
}
} // namespace

// The dictionary argument is ignored; both overloads give the same text.
int CHtmlBase::BuildOrderByText(CExtendData *order, std::string &text, CDataDict *)
{
    return BuildOrderByText(order, text);
}

// Builds the list without the ORDER BY keyword: a field code with order 'D' followed by a field
// name with order A gives "code DESC,name ASC". Text is cleared first, but after a Failure it can
// still hold the fields handled before the failing one.
std::int32_t CHtmlBase::BuildOrderByText(CExtendData *queryFormat, std::string &text)
{
    text.clear();
    if (queryFormat == nullptr)
        return Success;
    for (const RefPtr<CExtendData> &field : Children(queryFormat, kFieldProperty))
    {
        std::string order;
        std::string name;
        std::int32_t type = 0;
        RefPtr<CExtendData> orderExpression = AdoptRef(field->FindChild(kOrderSection));
        RefPtr<CExtendData> nameExpression = AdoptRef(field->FindChild(kFieldProperty));
        if (EvaluateExpression(orderExpression.Get(), nullptr, order, type, nullptr, nullptr) == Failure ||
            EvaluateExpression(nameExpression.Get(), nullptr, name, type, nullptr, nullptr) == Failure)
            return Failure;
        TrimQuotes(order);
        // A name expression that yields nothing drops its field from the list instead of failing
        // the call.
        if (name.empty())
            continue;
        // The field name goes into the statement as it stands, so it must be a plain name.
        if (!IsSqlName(name, *this))
        {
            SetErrorMessage(FormatText("不合法的数据库对象名称：%s", name.c_str()));
            return Failure;
        }
        // Only D, in either case, sorts downwards; an empty or any other order text means ASC.
        const char *direction = EqualsNoCase(order, "D") ? "DESC" : "ASC";
        text = text.empty() ? FormatText("%s %s", name.c_str(), direction)
                            : FormatText("%s,%s %s", text.c_str(), name.c_str(), direction);
    }
    return Success;
}

// Evaluates the value expression of each condition and writes the result back into that condition
// as its plain value, so the filter passed in is changed. A condition without a value expression
// keeps what it has, and on Failure the conditions before the failing one are already updated.
std::int32_t CHtmlBase::CalcFilterValues(CExtendData *filter)
{
    if (filter == nullptr)
        return Success;
    // A filter given as one expression has no separate conditions to fill with values, so it is
    // refused before anything is changed.
    if (RefPtr<CExtendData> expression = AdoptRef(filter->FindChild(kExpressionSection)))
    {
        SetErrorMessage("表达式形式的过滤条件不能转换成可以比较形式");
        return Failure;
    }
    for (const RefPtr<CExtendData> &condition : Children(filter, kFilterSection))
    {
        RefPtr<CExtendData> valueExpression = AdoptRef(condition->FindChild(kFieldValueSection));
        if (!valueExpression)
            continue;
        std::string text;
        std::int32_t type = 0;
        if (EvaluateExpression(valueExpression.Get(), nullptr, text, type, nullptr, nullptr) == Failure)
        {
            int errorAction = 0;
            // With a nonzero error action the loop goes on and stores whatever text the failed
            // evaluation left, which is empty if it wrote nothing.
            condition->GetCharAsInt(kErrorAction, errorAction, 0);
            if (errorAction == 0)
                return Failure;
        }
        condition->SetString(kFieldValue, text);
    }
    return Success;
}

void CHtmlBase::CalcImageURL(CExtendData *formatElement, std::string &url)
{
    url.clear();
    if (formatElement == nullptr)
        return;
    RefPtr<CExtendData> chosen;
    for (const RefPtr<CExtendData> &image : Children(formatElement, kImgSection))
    {
        // Order matters: the first image that has no condition, or whose EvaluateCondition returns
        // 0, is taken and the rest are not looked at. An image without a condition therefore works
        // as the default only when it stands last.
        RefPtr<CExtendData> condition = AdoptRef(image->FindChild(kConditionSection));
        std::int32_t holds = 0;
        if (!condition || EvaluateCondition(condition.Get(), holds, nullptr, nullptr, nullptr) == 0)
        {
            chosen = image;
            break;
        }
    }
    // The parser supplies the system address for relative names, but it is required for all
    // images: without one, url stays empty even if the expression would give a full web address.
    CParser *parser = GetParser();
    if (!chosen || parser == nullptr)
        return;
    RefPtr<CExtendData> expression = AdoptRef(chosen->FindChild(kExpressionSection));
    if (!expression)
        return;
    std::string value;
    std::int32_t type = 0;
    if (EvaluateExpression(expression.Get(), nullptr, value, type, nullptr, nullptr) == Failure || value.empty())
        return;
    // A full web address is used unchanged; a value such as a.gif is appended to the system
    // address as /format/release/format1/a.gif.
    if (IsWebAddress(value))
        url = value;
    else
        url = FormatText("%s/format/release/format1/%s", SystemAddress(parser->GetSystemURL()).c_str(), value.c_str());
}

// Success and Failure mean yes and no here, so Failure is not an error. Controls, fields and
// parameters are tried in turn, and the first data item that reads a changed one ends the search.
std::int32_t CHtmlBase::ExpressionUsesChanges(CExtendData *expression, CExtendData *changedControls,
                                              CExtendData *changedFields, CExtendData *changedParameters)
{
    if (expression == nullptr)
        return Failure;
    for (const RefPtr<CExtendData> &control : Children(changedControls, kControlDataSection))
    {
        if (AnyDataItem(expression, [&](CExtendData *item) { return ReadsChangedControlItem(item, control.Get()); }))
            return Success;
    }
    for (const RefPtr<CExtendData> &field : Children(changedFields, kFieldValueSection))
    {
        const std::string name = field->GetString(kFieldName);
        // An empty changed name is skipped because it would equal the empty name of an item that
        // has none, and so report a use that is not there.
        if (!name.empty() && AnyDataItem(expression, [&](CExtendData *item) {
                return KindOf(item) == 'P' && EqualsNoCase(item->GetString(kFieldName), name);
            }))
            return Success;
    }
    for (const RefPtr<CExtendData> &parameter : Children(changedParameters, kFieldValueSection))
    {
        const std::string name = parameter->GetString(kFieldName);
        if (!name.empty() && AnyDataItem(expression, [&](CExtendData *item) {
                const char kind = KindOf(item);
                // The two kinds keep the name under different ids: D under kParamName and O under
                // kPropertyName.
                return (kind == 'D' && EqualsNoCase(item->GetString(kParamName), name)) ||
                       (kind == 'O' && EqualsNoCase(item->GetString(kPropertyName), name));
            }))
            return Success;
    }
    return Failure;
}

std::int32_t CHtmlBase::FilterUsesChanges(CExtendData *queryFormat, CExtendData *changedControls,
                                          CExtendData *changedFields, CExtendData *changedParameters)
{
    for (const RefPtr<CExtendData> &filter : Children(queryFormat, kFilterSection))
    {
        // Only the value expression of a filter is searched; a change that touches other parts of
        // the filter record does not count.
        RefPtr<CExtendData> value = AdoptRef(filter->FindChild(kFieldValueSection));
        if (value && ExpressionUsesChanges(value.Get(), changedControls, changedFields, changedParameters) == Success)
            return Success;
    }
    return Failure;
}

std::int32_t CHtmlBase::ExpressionUsesParameter(CExtendData *section, char kind, const std::string &name)
{
    // Kinds other than D are answered with Failure without a search, and FilterUsesParameter
    // inherits this.
    if (kind != 'D')
        return Failure;
    return AnyDataItem(section, [&](CExtendData *item) {
               return KindOf(item) == 'D' && EqualsNoCase(item->GetString(kParamName), name);
           })
               ? Success
               : Failure;
}

std::int32_t CHtmlBase::ExpressionUsesControlData(CExtendData *section, const std::string &ctrlID, std::int32_t dataID)
{
    constexpr int kControlDataID = 50202;
    constexpr int kControlFormatPropertyID = 50203;
    constexpr int kControlFormatPropertySection = 70003;
    // The id's range decides where it is looked for: 50001 to 70000 in an item of the data item
    // itself, 70001 to 90000 in a child section. Thus 70000 still goes by item and 70001 by
    // section, while ids outside both ranges give Failure.
    const bool byItem = dataID > 50000 && dataID <= 70000;
    const bool bySection = dataID > 70000 && dataID <= 90000;
    if (!byItem && !bySection)
        return Failure;
    return AnyDataItem(section, [&](CExtendData *item) {
               const char kind = KindOf(item);
               if ((kind != 'Q' && kind != 'S') || !EqualsNoCase(item->GetString(kCtrlID), ctrlID))
                   return false;
               int held = 0;
               // Q items hold the id under 50202 and S items under 50203. The read must return 0
               // as well as match.
               if (byItem)
                   return item->GetInt(kind == 'Q' ? kControlDataID : kControlFormatPropertyID, held, 0) == 0 &&
                          held == dataID;
               const RefPtr<CExtendData> path =
                   AdoptRef(item->FindChild(kind == 'Q' ? kControlDataSection : kControlFormatPropertySection));
               // For section ids the child section is picked by kind, 70002 for Q and 70003 for S,
               // and the wanted id is compared with the number stored inside it, not with the
               // section's own id.
               return path && path->GetInt(kInt4Data, held, 0) == 0 && held == dataID;
           })
               ? Success
               : Failure;
}

std::int32_t CHtmlBase::FilterUsesParameter(CExtendData *queryFormat, char kind, const std::string &name)
{
    // Goes through every value section of each filter, whereas FilterUsesChanges takes the one
    // that FindChild returns.
    for (const RefPtr<CExtendData> &filter : Children(queryFormat, kFilterSection))
        for (const RefPtr<CExtendData> &value : Children(filter.Get(), kFieldValueSection))
            if (ExpressionUsesParameter(value.Get(), kind, name) == Success)
                return Success;
    return Failure;
}
