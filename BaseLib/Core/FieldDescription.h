#pragma once

// The database layer's description of one field: type letter, decimal count, length and name, made from
// the field-property items of a table description.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendData.h"

#include <cstdint>
#include <string>
#include <vector>

class CFieldDescription : public CBase
{
public:
    CFieldDescription() = default;
    ~CFieldDescription() override = default;

    char m_fieldType = 'C';
    char m_decimals = 0;
    std::int32_t m_length = 0;
    std::string m_fieldName;
};

// Appends one description (one reference each, owned by the list) per FieldProperty item with a name.
void BuildFieldDescriptions(std::vector<CFieldDescription *> &descriptions, const CExtendDataArray &items);
// Releases every description of the list and empties it.
void ReleaseFieldDescriptions(std::vector<CFieldDescription *> &descriptions);
