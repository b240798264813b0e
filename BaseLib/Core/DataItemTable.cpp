// Builds the framework's data types from the table in DataItemTable.inc.
#include "BaseLib/Core/DataDictionary.h"

namespace
{
// One row shape serves the three kinds. The last three fields matter in DataType rows and are 0 in
// the others.
struct TableRow
{
    enum Kind
    {
        DataType,
        Item,
        Section
    };
    Kind m_kind;
    // For a DataType row this is the first item id of its range.
    int m_id;
    const char *m_name;
    unsigned char m_baseType;
    int m_lastItemID;
    int m_firstSectionID;
    int m_lastSectionID;
};

// Item and section rows do not name their data type, so they must follow its DATA_TYPE row.
// DATA_SECTION_AGAIN yields an ordinary section row here, although the enum in DataItemIds.h skips
// it to avoid declaring a name twice.
constexpr TableRow kFrameworkDataItems[] = {
#define DATA_TYPE(name, firstItem, lastItem, firstSection, lastSection)                                                \
    {TableRow::DataType, firstItem, #name, BaseType::Unknown, lastItem, firstSection, lastSection},
#define DATA_ITEM(id, name, type) {TableRow::Item, id, #name, BaseType::type, 0, 0, 0},
#define DATA_SECTION(id, name) {TableRow::Section, id, #name, BaseType::Section, 0, 0, 0},
#define DATA_SECTION_AGAIN(id, name) DATA_SECTION(id, name)
#define END_DATA_TYPE(name)
#include "BaseLib/Core/DataItemTable.inc"
#undef DATA_TYPE
#undef DATA_ITEM
#undef DATA_SECTION
#undef DATA_SECTION_AGAIN
#undef END_DATA_TYPE
};
} // namespace

void InitExtendDataDictionary()
{
    // The data type that receives the rows that follow; each DataType row replaces it.
    CExtendDataDictionarySection *record = nullptr;
    for (const TableRow &row : kFrameworkDataItems)
    {
        switch (row.m_kind)
        {
        case TableRow::DataType:
            record =
                RegisterDataType(row.m_name, row.m_id, row.m_lastItemID, row.m_firstSectionID, row.m_lastSectionID);
            break;
        case TableRow::Item:
            AddItem(record, row.m_id, row.m_name, row.m_baseType);
            break;
        case TableRow::Section:
            AddSectionItem(record, row.m_id, row.m_name);
            break;
        }
    }
}
