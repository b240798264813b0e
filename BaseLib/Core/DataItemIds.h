#pragma once

// The item and section ids of the framework's data types, by their dictionary names (DataItem::fieldValue is
// 3015). Kept apart from the dictionary (DataDictionary.h) so that code naming ids does not depend on it.

namespace DataItem
{
enum : int
{
#define DATA_TYPE(name, firstItem, lastItem, firstSection, lastSection)
#define DATA_ITEM(id, name, type) name = id,
#define DATA_SECTION(id, name) name = id,
#define DATA_SECTION_AGAIN(id, name)
#define END_DATA_TYPE(name)
#include "BaseLib/Core/DataItemTable.inc"
#undef DATA_TYPE
#undef DATA_ITEM
#undef DATA_SECTION
#undef DATA_SECTION_AGAIN
#undef END_DATA_TYPE
};
} // namespace DataItem
