/*
 * Tests the providers that supply bytes from text, memory, files or descriptors, the receivers
 * that collect them, and the reply blocks that travel between the two. A provider is given its
 * source, then Reset, and after that read and positioned. A reply block is a 12-byte header of
 * three integers, the last one the body length, followed by the body that ReadReplyBlock turns
 * into a section. The tests separate three outcomes: a section, no section without an error, and a
 * thrown CThrow.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/BaseClass/File.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLib/Core/ExtendDataTrees.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

using coretest::ByteBlock;
using Bytes = std::vector<unsigned char>;

// Returns what was really read: the buffer starts at the requested size and is cut to the count
// Read reports. Asking for 4 with 2 bytes left gives a text of length 2, and at the end of the
// data it is empty.
std::string ReadText(CDataProvider &provider, int count)
{
    std::string text(static_cast<std::size_t>(count), '\0');
    const int read = provider.Read(text.data(), count);
    text.resize(static_cast<std::size_t>(read));
    return text;
}

// An empty result means that nothing was thrown; it doesn't tell whether a section came back. A
// returned section is adopted, so its reference is released when the try block ends.
std::string ThrownText(CDataProvider &provider)
{
    try
    {
        auto section = AdoptRef(provider.ReadReplyBlock());
    }
    catch (const CThrow &failure)
    {
        return failure.GetErrorText();
    }
    return std::string();
}

class DataProviderTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        // This override hides the base version, which must be called explicitly for the isolated
        // environment to be set up.
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

TEST_F(DataProviderTest, TextProviderReadsSeeksAndStops)
{
    CStringDataProvider provider;
    provider.SetText("abcdef");
    provider.Reset();
    EXPECT_EQ(ReadText(provider, 4), "abcd");
    EXPECT_EQ(provider.HasMoreData(), 1);
    EXPECT_EQ(provider.GetPosition(), 4u);
    // Four of the six bytes are gone, so a request for four gets the remaining two.
    EXPECT_EQ(ReadText(provider, 4), "ef");
    EXPECT_EQ(provider.HasMoreData(), 0);
    provider.Seek(1);
    EXPECT_EQ(ReadText(provider, 3), "bcd");
    // The size itself is a valid position, meaning the end of the data. One more is refused with
    // an exception.
    EXPECT_NO_THROW(provider.Seek(6));
    try
    {
        provider.Seek(7);
        ADD_FAILURE() << "a seek beyond the size must raise";
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorCode(), -1);
        EXPECT_EQ(failure.GetErrorText(), "需要移动的位置超过数据提供者中数据大小");
    }
    // The refused seek leaves the position where the last accepted one put it.
    EXPECT_EQ(provider.GetPosition(), 6u);
}

TEST_F(DataProviderTest, MemoryProviderStartsAgainAfterReset)
{
    const char data[] = "0123456789";
    CMemoryDataProvider provider;
    // Reset is allowed before any data is set and leaves a provider of size 0.
    provider.Reset();
    EXPECT_EQ(provider.GetSize(), 0u);
    EXPECT_EQ(provider.HasMoreData(), 0);
    // The length 10 leaves out the terminating zero of the literal.
    provider.SetData(data, 10);
    provider.Reset();
    EXPECT_EQ(ReadText(provider, 20), "0123456789");
    EXPECT_EQ(provider.HasMoreData(), 0);
    EXPECT_EQ(ReadText(provider, 5), "");
    provider.Reset();
    EXPECT_EQ(ReadText(provider, 3), "012");
}

TEST_F(DataProviderTest, FileProviderOwnsOnlyWhatItOpened)
{
    const std::string path = WorkPath("data.bin");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "hello"));
    {
        // The inner scope destroys the provider, and with it the file it opened itself, before the
        // next case opens the same path.
        CFileDataProvider provider;
        ASSERT_EQ(provider.Open(path, CFile::modeRead | CFile::shareDenyWrite), 0);
        EXPECT_EQ(provider.Reset(), 0);
        EXPECT_EQ(provider.GetSize(), 5u);
        EXPECT_EQ(ReadText(provider, 3), "hel");
        EXPECT_EQ(provider.GetPosition(), 3u);
        provider.Seek(1);
        EXPECT_EQ(ReadText(provider, 10), "ello");
        EXPECT_EQ(provider.HasMoreData(), 0);
    }
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    {
        CFileDataProvider provider;
        // An attached file stays the caller's. The check after this scope shows that destroying
        // the provider did not close it.
        provider.Attach(&file);
        provider.Reset();
        EXPECT_EQ(ReadText(provider, 5), "hello");
    }
    EXPECT_TRUE(file.IsOpen());

    CFileDataProvider missing;
    // Without a file, Reset reports -1 through its return value and doesn't throw.
    EXPECT_EQ(missing.Reset(), -1);
    EXPECT_EQ(missing.Open(WorkPath("missing.bin"), CFile::modeRead), -1);
    EXPECT_NE(missing.GetErrorCode(), 0);
    EXPECT_NE(missing.GetErrorMessage().find("missing.bin"), std::string::npos);
}

TEST_F(DataProviderTest, ReceiversCollectWhatIsWritten)
{
    CStringDataReceiver text;
    EXPECT_EQ(text.Write("ab", 2), 0);
    EXPECT_EQ(text.Write("cd", 2), 0);
    EXPECT_EQ(text.Write("xx", 0), 0);
    // The count is taken before Finish and GetText, because afterwards this receiver reports 0.
    // The memory receiver below still reports its 3 bytes after Finish.
    EXPECT_EQ(text.GetByteCount(), 4);
    EXPECT_EQ(text.Finish(), 0);
    EXPECT_EQ(text.GetText(), "abcd");
    EXPECT_EQ(text.GetByteCount(), 0);

    CMemoryDataReceiver memory;
    EXPECT_EQ(memory.GetBuffer(), nullptr);
    // The zero in the middle shows that the length decides what is stored, not a terminator.
    memory.Write("a\0b", 3);
    EXPECT_EQ(memory.Finish(), 0);
    EXPECT_EQ(memory.GetByteCount(), 3);
    EXPECT_EQ(memory.GetBytes(), (Bytes{'a', 0, 'b'}));
    memory.Reset();
    EXPECT_EQ(memory.GetByteCount(), 0);
    EXPECT_EQ(memory.GetBuffer(), nullptr);
}

TEST_F(DataProviderTest, ReplyBlocksAreReadOrRefused)
{
    // No reply data, a header of something else included, gives none and no error; the header is
    // consumed, nothing after it.
    const struct
    {
        Bytes bytes;
        std::string text; // the provider's error text afterwards
    } none[] = {
        {ByteBlock().I(999).I(3).I(0).B(0x55).Bytes(), ""},
        {ByteBlock().I(999).I(3).I(-1).Bytes(), ""},
        {ByteBlock().I(998).I(3).I(0).Bytes(), ""},
        {ByteBlock().I(999).I(2).I(4).B(1).B(2).B(3).B(4).Bytes(), ""},
    };
    for (const auto &entry : none)
    {
        CMemoryDataProvider provider;
        provider.SetData(entry.bytes.data(), static_cast<std::uint32_t>(entry.bytes.size()));
        provider.Reset();
        // The old message must be gone afterwards: finding no reply also clears the provider's
        // error text.
        provider.SetErrorMessage("stale");
        EXPECT_EQ(ThrownText(provider), "");
        // Position 12 holds for each row, so body bytes that follow a refused header, such as the
        // 0x55 or the four bytes of the last row, stay unread.
        EXPECT_EQ(provider.GetPosition(), 12u);
        EXPECT_EQ(provider.GetErrorMessage(), entry.text);
    }

    // The first two rows run out of bytes: 8 of the 12 header bytes, then 60 of the 100 body
    // bytes. The last row has all 5 bytes its header declares, but the record starting there needs
    // 9, so the failure comes from parsing and not from receiving.
    const struct
    {
        Bytes bytes;
        std::string text;
    } failures[] = {
        {ByteBlock().I(999).I(3).Bytes(), "读取版本信息错误：实际接收到的数据（8）比需要的数据（12）少"},
        {ByteBlock().I(999).I(3).I(100).Append(Bytes(60, 0)).Bytes(),
         "读取数据错误：实际接收到的数据（60）比需要的数据（100）少"},
        // Data inside the body that does not parse is an error, never a silently shortened section.
        {ByteBlock().I(999).I(3).I(5).I(102).B(4).Bytes(), "解析扩展数据时，记录的长度（9）超出了剩余的数据（5）"},
    };
    for (const auto &entry : failures)
    {
        CMemoryDataProvider failing;
        failing.SetData(entry.bytes.data(), static_cast<std::uint32_t>(entry.bytes.size()));
        failing.Reset();
        EXPECT_EQ(ThrownText(failing), entry.text);
    }
}

TEST_F(DataProviderTest, ReadErrorsOfTheStreamAreReported)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Reading the writing end of a pipe fails with EBADF.
    CFileDataProvider provider;
    provider.AttachStream(pipeEnds[1]);
    // A failing read must be reported with its system error number, not as data that is merely too
    // short.
    EXPECT_EQ(ThrownText(provider), "从服务器接收返回值的版本信息错误，错误号=" + std::to_string(EBADF));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(DataProviderTest, ReplyBlocksArriveOverAStream)
{
    auto root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    root->AddInt4Item(DataItem::int4Data, 40);
    // 100000 characters sent in pieces of 777 take at least 129 writes, so the reader has to cope
    // with a body that arrives bit by bit.
    root->AddStringItem(DataItem::stringData, std::string(100000, 'q').c_str());
    CMemoryDataReceiver receiver;
    ASSERT_EQ(WriteReplyBlock(root, receiver), 0);
    const Bytes block = receiver.GetBytes();

    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    // The peer sends the block in small pieces.
    std::thread peer([&] {
        for (std::size_t at = 0; at < block.size(); at += 777)
        {
            const std::size_t piece = std::min<std::size_t>(777, block.size() - at);
            if (::write(sockets[1], block.data() + at, piece) != static_cast<ssize_t>(piece))
                break;
        }
        ::close(sockets[1]);
    });
    CFileDataProvider provider;
    provider.AttachStream(sockets[0]);
    // An attached descriptor doesn't count as an open file.
    EXPECT_EQ(provider.IsOpen(), 0);
    auto reply = AdoptRef(provider.ReadReplyBlock());
    // Joined before the next ASSERT, which may leave the function: destroying a thread that is
    // still joinable ends the program.
    peer.join();
    ::close(sockets[0]);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(coretest::DescribeChildren(reply), coretest::DescribeChildren(root));
}

} // namespace

namespace
{

TEST_F(DataProviderTest, ProvidersKeepTheSeekAndReadContract)
{
    CStringDataProvider empty;
    // Empty text is valid input: size 0, nothing more to read, and reads that return nothing.
    empty.SetText("");
    empty.Reset();
    EXPECT_EQ(empty.HasMoreData(), 0);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(ReadText(empty, 3), "");

    CStringDataProvider provider;
    provider.SetText("abcdef");
    provider.Reset();
    provider.Seek(6);
    EXPECT_EQ(provider.HasMoreData(), 0);
    try
    {
        provider.Seek(7);
        ADD_FAILURE() << "a seek beyond the size was accepted";
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "需要移动的位置超过数据提供者中数据大小");
    }
    EXPECT_EQ(provider.GetPosition(), 6u);
    // The provider stays usable after the refused seek and can go back from the end.
    provider.Seek(2);
    EXPECT_EQ(ReadText(provider, 10), "cdef");
    EXPECT_EQ(provider.HasMoreData(), 0);

    // The base only checks: a memory block cannot move its read position, and the current position is
    // always accepted.
    const unsigned char bytes[] = {1, 2, 3};
    CMemoryDataProvider memory;
    memory.SetData(bytes, 3);
    memory.Reset();
    memory.Seek(0);
    // Position 4 is beyond the 3 bytes, so the size check raises here as it does for text.
    EXPECT_THROW(memory.Seek(4), CThrow);
}

} // namespace
