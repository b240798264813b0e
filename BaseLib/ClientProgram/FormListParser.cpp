/*
 * Turns the control format of a list item into a SELECT statement over the table of the format's
 * data dictionary. StartOnItemFormat has to come first, because GetListDataDict and BuildSelect
 * read the stored format. BuildSelect then leaves the statement, its WHERE text and the field
 * names for the getters. Host, address and desktop come from the parser of the list's page, and
 * from the base class once DetachList has cleared the list.
 */
#include "BaseLib/ClientProgram/FormListParser.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/FormListCtrl.h"

CFormListParser::~CFormListParser() = default;

CParser *CFormListParser::GetParentParser()
{
    return m_list != nullptr ? m_list->GetParser() : nullptr;
}

CParserHostDriver *CFormListParser::GetHostDriver()
{
    // A parent without an ICtrlParser counts as none here, so the base class supplies the driver.
    ICtrlParser *parent = CtrlParserOf(GetParentParser());
    return parent != nullptr ? parent->GetHostDriver() : CPageParser::GetHostDriver();
}

std::string CFormListParser::GetSystemURL()
{
    CParser *parent = GetParentParser();
    return parent != nullptr ? parent->GetSystemURL() : CPageParser::GetSystemURL();
}

std::string CFormListParser::GetDesktopID()
{
    CParser *parent = GetParentParser();
    return parent != nullptr ? parent->GetDesktopID() : CPageParser::GetDesktopID();
}

std::string CFormListParser::GetDesktopRegKey()
{
    CParser *parent = GetParentParser();
    return parent != nullptr ? parent->GetDesktopRegKey() : CPageParser::GetDesktopRegKey();
}

void CFormListParser::StartOnItemFormat(CExtendData *itemControlFormat)
{
    SetCtrlFormat(itemControlFormat);
    Initialize();
}

CDataDict *CFormListParser::GetListDataDict()
{
    CExtendData *format = GetCtrlFormat();
    std::string name;
    if (format == nullptr ||
        format->GetStringByPath(name, formctrl::kDataDictionarySection, formctrl::kMasterTableSection,
                                formctrl::kFormatID) != 0 ||
        name.empty())
        return nullptr;
    // The page's parser keeps the dictionaries of all its lists.
    CParser *parent = GetParentParser();
    if (CtrlParserOf(parent) != nullptr)
    {
        CDataDict *dictionary = parent->GetDataDict(name, 0);
        if (dictionary == nullptr)
            SetErrorMessage(parent->GetErrorMessage());
        return dictionary;
    }
    return GetDataDict(name, 0);
}

std::int32_t CFormListParser::BuildSelect()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return -1;
    CDataDict *dictionary = GetListDataDict();
    if (dictionary == nullptr)
    {
        SetErrorMessage("表单设置了不存在的数据字典");
        return -1;
    }
    std::string fields;
    // The fields fill up during the loop while both texts are set at the end, so the three results
    // belong together only after a return of 0.
    m_selectedFields.clear();
    CExtendDataArray entries;
    const RefPtr<CExtendData> values = AdoptRef(format->FindChild(formctrl::kFieldValueSection));
    if (values)
        values->CollectChildren(formctrl::kFieldValueSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const std::string name = entry->GetString(formctrl::kFieldName);
        if (name.empty())
            continue;
        // The name goes into the statement unquoted, so one that IsSqlName rejects fails the whole
        // build. Entries without a name are skipped; "A", "" and "B" give "A,B".
        if (!IsSqlName(name, *this))
            return -1;
        fields += (fields.empty() ? "" : ",") + name;
        m_selectedFields.push_back(name);
    }
    if (fields.empty())
    {
        SetErrorMessage("没有设置从数据表取值的字段名");
        return -1;
    }
    const std::string table = dictionary->GetTableName();
    if (!IsSqlName(table, *this))
        return -1;
    std::string where;
    if (GetRecordFilter(where) == -1)
        return -1;
    // An empty filter is valid and means a statement without WHERE.
    m_whereText = where;
    m_selectText = where.empty() ? "SELECT " + fields + " FROM " + table
                                 : "SELECT " + fields + " FROM " + table + " WHERE " + where;
    return 0;
}
