// Server-page reply blocks: reading one from a provider, writing one to a receiver.
#include "BaseLib/Core/ReplyBlock.h"

#include <algorithm>
#include <new>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/ByteOrder.h"

using namespace extenddata;

namespace
{
const char kShortHeader[] = "读取版本信息错误：实际接收到的数据（%d）比需要的数据（12）少";
const char kHeaderNetwork[] = "从服务器接收返回值的版本信息错误，错误号=%d";
const char kShortBody[] = "读取数据错误：实际接收到的数据（%d）比需要的数据（%d）少";
const char kBodyNetwork[] = "从服务器接收返回值错误，错误号=%d";
const char kBodyTooLarge[] = "服务器返回的数据长度（%d）超过了允许的最大长度（%u）";

// The body arrives in steps, so a length the stream does not back never sizes the buffer at once.
constexpr std::size_t kReadStep = 1 << 20;

// Loops because one Read may return fewer bytes than asked for. A result of 0 or below ends the
// loop, and the count returned is what arrived until then. Callers compare it with what they asked
// for, then look at the error code to tell a network failure from a stream that simply ended.
std::size_t ReadUpTo(CDataProvider &provider, unsigned char *buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count)
    {
        const std::int32_t got = provider.Read(buffer + done, static_cast<std::int32_t>(count - done));
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}
} // namespace

CExtendDataSection *CDataProvider::ReadReplyBlock()
{
    // Must come before the first read: after a short read, a code other than 0 selects the network
    // message, so a code left from earlier would give the wrong text.
    SetErrorCode(0);
    SetErrorMessage("");
    // The header stays at the front of the block and the body is appended behind it, since the
    // parser at the end is given both together.
    std::vector<unsigned char> block(kHeaderSize);
    const std::size_t headerRead = ReadUpTo(*this, block.data(), kHeaderSize);
    if (headerRead < kHeaderSize)
    {
        if (GetErrorCode() != 0)
            throw CThrow(-1, FormatText(kHeaderNetwork, GetErrorCode()));
        throw CThrow(-1, FormatText(kShortHeader, static_cast<int>(headerRead)));
    }
    const std::int32_t marker = platform::LoadLittleEndian<std::int32_t>(block.data());
    const std::int32_t version = platform::LoadLittleEndian<std::int32_t>(block.data() + 4);
    const std::int32_t length = platform::LoadLittleEndian<std::int32_t>(block.data() + 8);
    // A header that is no reply block, or an empty one: no reply data, and no error.
    if (marker != kBlockMarker || version != kBlockVersion || length <= 0)
        return nullptr;
    // The length is above 0 here, so the cast to unsigned keeps its value. The check comes before
    // the buffer grows for the body.
    if (static_cast<std::uint32_t>(length) > GetItemLimit())
        throw CThrow(-1, FormatText(kBodyTooLarge, length, GetItemLimit()));

    try
    {
        std::size_t bodyRead = 0;
        while (bodyRead < static_cast<std::size_t>(length))
        {
            // A length of 2,500,000 is read as two steps of 1,048,576 and a last one of 402,848.
            const std::size_t step = std::min(kReadStep, static_cast<std::size_t>(length) - bodyRead);
            // Growing may move the buffer, so the write position is worked out afresh from
            // block.data() in each pass.
            block.resize(kHeaderSize + bodyRead + step);
            const std::size_t got = ReadUpTo(*this, block.data() + kHeaderSize + bodyRead, step);
            // Added before the test for a short step, so that the error text counts the bytes of
            // the broken step too.
            bodyRead += got;
            if (got < step)
            {
                if (GetErrorCode() != 0)
                    throw CThrow(-1, FormatText(kBodyNetwork, GetErrorCode()));
                throw CThrow(-1, FormatText(kShortBody, static_cast<int>(bodyRead), length));
            }
        }
    }
    catch (const std::bad_alloc &)
    {
        // Running out of memory while the block grows is turned into the exception type that the
        // other failures here use.
        throw CThrow(-1, "分配接收返回值的内存错误");
    }

    // The reference is held until Detach hands it to the caller, so the root is released if the
    // items turn out to be damaged and AppendBlockItems throws.
    RefPtr<CExtendDataSection> root = NewReplyRoot();
    AppendBlockItems(*root, block.data(), block.size());
    return root.Detach();
}

RefPtr<CExtendDataSection> NewReplyRoot()
{
    auto root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    return root;
}

void AppendBlockItems(CExtendDataSection &section, const unsigned char *bytes, std::size_t length)
{
    CExtendDataArray items;
    try
    {
        ParseVersioned(bytes, length, items);
    }
    catch (const CThrow &)
    {
        // Hands over the items parsed before the damage, then passes the same exception on.
        section.AdoptChildren(items);
        throw;
    }
    section.AdoptChildren(items);
}

std::vector<unsigned char> MakeReplyBlock(CExtendData *root)
{
    // Sizes are calculated before the children are serialized; a null root skips this step and
    // goes to SerializeChildren as it is.
    if (root != nullptr)
        root->CalcSize();
    return SerializeChildren(root);
}

int WriteReplyBlock(CExtendData *root, CDataReceiver &receiver)
{
    try
    {
        const std::vector<unsigned char> block = MakeReplyBlock(root);
        // Any result of Write other than 0 becomes -1. The error text is set here only when
        // building or writing the block throws CThrow.
        return receiver.Write(block.data(), static_cast<std::int32_t>(block.size())) == 0 ? 0 : -1;
    }
    catch (const CThrow &failure)
    {
        receiver.SetErrorMessage(failure.GetErrorText());
        return -1;
    }
}
