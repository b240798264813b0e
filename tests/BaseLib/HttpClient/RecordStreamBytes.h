#pragma once

// Recordset streams for the server-page tests: a field list block of (name, type letter) pairs and
// records of values (null as std::nullopt), in the byte layout the pages send after their reply block.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "Platform/ByteOrder.h"
#include "tests/BaseLib/HttpClient/ReplyBlockBytes.h"

namespace httptest
{
using FieldValues = std::vector<std::optional<std::string>>;

inline std::string FieldListBlock(const std::vector<std::pair<std::string, char>> &fields)
{
    auto root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::FieldProperty);
    for (const auto &[name, type] : fields)
    {
        CExtendDataSection *field = root->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name.c_str());
        field->AddCharItem(DataItem::fieldType, type);
    }
    return BlockOf(root.Get());
}

inline std::string StreamRecord(const FieldValues &values)
{
    std::string bytes = "\xF5";
    for (const auto &value : values)
    {
        unsigned char length[4];
        platform::StoreLittleEndian<std::int32_t>(length, value ? static_cast<std::int32_t>(value->size()) : -1);
        bytes.append(reinterpret_cast<const char *>(length), 4);
        if (value)
            bytes += *value;
    }
    return bytes;
}

// Start mark, field list, records, end mark.
inline std::string RecordStream(const std::vector<std::pair<std::string, char>> &fields,
                                const std::vector<FieldValues> &records)
{
    std::string bytes = "\xF4" + FieldListBlock(fields);
    for (const FieldValues &record : records)
        bytes += StreamRecord(record);
    return bytes + "\xFE";
}
} // namespace httptest
