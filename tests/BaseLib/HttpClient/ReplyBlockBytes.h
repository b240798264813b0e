#pragma once

// Reply blocks for the server-page tests, built with the framework's writer, plus raw records for items
// whose type the dictionary would not let the writer give them.

#include <string>
#include <vector>

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "Platform/ByteOrder.h"
#include "service/forms/FormsProtocol.h"

namespace httptest
{
inline std::string BlockOf(CExtendDataSection *root)
{
    return formsprotocol::ReplyBytes(root);
}

// Appends one record (id, base type, value) to a block and fixes the block's length.
inline std::string WithRecord(std::string block, int id, unsigned char type, const std::string &value)
{
    unsigned char head[9];
    platform::StoreLittleEndian<std::int32_t>(head, id);
    head[4] = type;
    platform::StoreLittleEndian<std::int32_t>(head + 5, static_cast<std::int32_t>(value.size()));
    block.append(reinterpret_cast<const char *>(head), 9);
    block += value;
    platform::StoreLittleEndian<std::int32_t>(reinterpret_cast<unsigned char *>(block.data()) + 8,
                                              static_cast<std::int32_t>(block.size() - 12));
    return block;
}

inline std::string EmptyBlock()
{
    return formsprotocol::EmptyReplyBlock();
}
} // namespace httptest
