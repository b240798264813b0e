/*
 * Registers the form parser class and supplies the helpers with which the form's commands read
 * dictionaries and formats and build SQL conditions. KeyCondition joins the parts: key names and
 * types come from the dictionary, values from the form's record fields, and ToLiteral turns each
 * value into SQL text. The two collecting helpers take a format to its tables and a table to its
 * field properties, and accept null.
 */
#include "BaseLibEx/Parser/FormParser.h"

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLibEx/Parser/FormParserShared.h"

CParser *CFormParser::Create()
{
    return new CFormParser();
}

void RegisterFormParserClasses()
{
    RegisterWindowParserClasses();
    RegisterParserClass(parsertype::kFormParser, parsertype::kFormatViewParser, &CFormParser::Create);
    RegisterParserComponent();
}

namespace formparser
{
// Returns 0 when the dictionary or the field is missing; a field that states no type counts as
// 'C'.
char FieldTypeOf(CDataDict *dictionary, const std::string &field)
{
    CExtendData *record = dictionary != nullptr ? dictionary->FindFieldRecord(field, 0) : nullptr;
    if (record == nullptr)
        return 0;
    char type = 'C';
    record->GetChar(DataItem::fieldType, type, 'C');
    return type;
}

bool ToLiteral(char type, std::string &value)
{
    return CExtendData::FormatSqlValue(type, value) == 0;
}

// Keys A and B with literals 7 and 2 give "A=7 AND B=2". Keys unknown to the dictionary are passed
// over, so 0 can come with an empty condition, which DeleteForm tests for separately.
int KeyCondition(CDataDict *dictionary, CPageParser &form, bool storedValues, std::string &condition)
{
    condition.clear();
    if (dictionary == nullptr)
        return -1;
    std::vector<std::string> keys;
    dictionary->GetPrimaryKeyFields(keys);
    for (const std::string &key : keys)
    {
        const char type = FieldTypeOf(dictionary, key);
        if (type == 0)
            continue;
        // Without every key field the condition could match several rows: there is none then.
        CExtendData *field = form.FindRecordField(key);
        if (field == nullptr)
        {
            condition.clear();
            return -1;
        }
        std::string value;
        field->GetString(storedValues ? DataItem::fieldValue : DataItem::newValue, value);
        if (!ToLiteral(type, value))
            return -1;
        condition += (condition.empty() ? "" : " AND ") + key + "=" + value;
    }
    return 0;
}

void CollectTables(CExtendData *format, CExtendDataArray &tables)
{
    if (format != nullptr)
        format->CollectByPath(tables, DataItem::DataDictionarySection, DataItem::TablePropertySection, -1);
}

void CollectFieldProperties(CExtendData *table, CExtendDataArray &properties)
{
    if (table != nullptr)
        table->CollectByPath(properties, DataItem::FieldProperty, DataItem::FieldProperty, -1);
}
} // namespace formparser
