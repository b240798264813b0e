#pragma once

// Recordset streams for the server-page tests: a field list block of (name, type letter) pairs and
// records of values (null as std::nullopt), in the byte layout the pages send after their reply block.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "Platform/ByteOrder.h"
#include "service/forms/FormsProtocol.h"
#include "tests/BaseLib/HttpClient/ReplyBlockBytes.h"

namespace httptest
{
using FieldValues = formsprotocol::FieldValues;

inline std::string FieldListBlock(const std::vector<std::pair<std::string, char>> &fields)
{
    return formsprotocol::FieldListBlock(fields);
}

inline std::string StreamRecord(const FieldValues &values)
{
    return formsprotocol::StreamRecord(values);
}

// Start mark, field list, records, end mark.
inline std::string RecordStream(const std::vector<std::pair<std::string, char>> &fields,
                                const std::vector<FieldValues> &records)
{
    return formsprotocol::RecordStream(fields, records);
}
} // namespace httptest
