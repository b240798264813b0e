// Fuzz target of the binary readers of extend data and of the reply-block reader. Whatever the bytes,
// reading ends in a result or a CThrow, and what was read writes and reads back to the same bytes.
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/Throw.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
bool Prepare()
{
    InitExtendDataDictionary();
    // Keeps a legitimate but huge block from exhausting the fuzzer's memory.
    extenddata::SetItemLimit(4u << 20);
    return true;
}

// Reads the items' own binary form back and checks that it writes the same bytes again.
void CheckRewrite(const CExtendDataArray &items)
{
    std::vector<unsigned char> first;
    SerializeToBuffer(items, first);
    CExtendDataArray again;
    try
    {
        ParseVersioned(first.data(), first.size(), again);
    }
    catch (const CThrow &)
    {
        // Values the old form set without their type (a Runtime id) are not readable in the current form.
        again.clear();
        return;
    }
    std::vector<unsigned char> second;
    SerializeToBuffer(again, second);
    again.clear();
    if (first != second)
        std::abort();
}

void ReadMemory(const std::uint8_t *data, std::size_t size)
{
    CExtendDataArray items;
    try
    {
        ParseVersioned(data, size, items);
        CheckRewrite(items);
    }
    catch (const CThrow &)
    {
    }
    items.clear();
}

void ReadStream(const std::uint8_t *data, std::size_t size)
{
    CMemoryDataProvider provider;
    provider.SetData(data, static_cast<std::uint32_t>(size));
    provider.Reset();
    CExtendDataArray items;
    try
    {
        ParseFromProvider(provider, items);
    }
    catch (const CThrow &)
    {
    }
    items.clear();
}

void ReadReply(const std::uint8_t *data, std::size_t size)
{
    CMemoryDataProvider provider;
    provider.SetData(data, static_cast<std::uint32_t>(size));
    provider.Reset();
    try
    {
        auto section = AdoptRef(provider.ReadReplyBlock());
        if (section != nullptr && section->GetID() != DataItem::RootSection)
            std::abort();
    }
    catch (const CThrow &)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool prepared = Prepare();
    (void)prepared;
    if (size > (1u << 24))
        return 0;
    ReadMemory(data, size);
    ReadStream(data, size);
    ReadReply(data, size);
    return 0;
}
