// Random trees of every value type go through every binary form and come back the same.
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "tests/BaseLib/Core/ExtendDataTrees.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// Reads a block into items and describes them.
std::string FromMemory(const Bytes &bytes)
{
    // The description is taken while the array still holds the items, and they are released
    // afterwards.
    CExtendDataArray items;
    ParseVersioned(bytes.data(), bytes.size(), items);
    const std::string text = coretest::DescribeArray(items);
    items.clear();
    return text;
}

// Shared by the memory and pipe readers. The provider must already have its data attached, and it
// is read through the same parser whatever its source.
std::string FromProvider(CDataProvider &provider)
{
    CExtendDataArray items;
    ParseFromProvider(provider, items);
    const std::string text = coretest::DescribeArray(items);
    items.clear();
    return text;
}

// Sends the same bytes through the provider interface instead of the direct parser. Data is set
// first and Reset follows, before anything is read.
std::string FromMemoryProvider(const Bytes &bytes)
{
    CMemoryDataProvider provider;
    provider.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    provider.Reset();
    return FromProvider(provider);
}

class ExtendDataRoundTripTest : public testsupport::IsolatedTest
{
protected:
    // The base class prepares its own state first; an override that left out this call would skip
    // that.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        RegisterAllClasses();
    }
};

TEST_F(ExtendDataRoundTripTest, EveryFormGivesTheTreeBack)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        // Adds the seed to failure messages, so the tree that broke can be picked out of the 40.
        SCOPED_TRACE(seed);
        RefPtr<CExtendDataSection> tree = coretest::RandomTree(seed).Make(4, 6);
        // Reading creates new objects, so trees are compared by their descriptions and not by
        // address.
        const std::string expected = coretest::DescribeChildren(tree);
        CExtendDataArray children;
        tree->CollectAllChildren(children);

        const Bytes current = SerializeChildren(tree);
        EXPECT_EQ(FromMemory(current), expected) << "current form";
        EXPECT_EQ(FromMemoryProvider(current), expected) << "current form, provider";

        const Bytes zipped = SerializeCompressed(children);
        EXPECT_EQ(FromMemory(zipped), expected) << "zip form";
        CMemoryDataReceiver receiver;
        WriteZipTag(children, receiver);
        // The two ways of writing the zip form must agree byte for byte, not merely read back
        // alike.
        EXPECT_EQ(receiver.GetBytes(), zipped);
        EXPECT_EQ(FromMemoryProvider(zipped), expected) << "zip form, provider";

        const Bytes old = coretest::OldForm(tree);
        EXPECT_EQ(FromMemory(old), expected) << "old form";
        EXPECT_EQ(FromMemoryProvider(old), expected) << "old form, provider";

        const std::string path = WorkPath("tree" + std::to_string(seed) + ".dat");
        // A failed save stops the test here, since loading the file afterwards would say nothing.
        ASSERT_EQ(tree->SaveToFile(path), 0);
        CExtendDataArray loaded;
        LoadFromFile(path, loaded);
        EXPECT_EQ(coretest::DescribeArray(loaded), expected) << "file";
        loaded.clear();

        // A stream that is no file, such as a pipe.
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        // Everything is written before anything is read, on one thread, so a block larger than the
        // pipe would make the write wait forever. The capacity is raised to 1 << 20, or 1048576
        // bytes; the call returns the size set, hence the check for more than 0.
        ASSERT_EQ(::fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20) > 0, true);
        // One write must take the whole block. Closing the write end afterwards lets the reader
        // meet the end of the data.
        ASSERT_EQ(::write(pipeEnds[1], current.data(), current.size()), static_cast<ssize_t>(current.size()));
        ::close(pipeEnds[1]);
        CFileDataProvider stream;
        stream.AttachStream(pipeEnds[0]);
        EXPECT_EQ(FromProvider(stream), expected) << "stream";
        ::close(pipeEnds[0]);

        CMemoryDataProvider replyProvider;
        const Bytes reply = MakeReplyBlock(tree);
        replyProvider.SetData(reply.data(), static_cast<std::uint32_t>(reply.size()));
        replyProvider.Reset();
        // A tree without children makes a reply without data, which reads as none.
        auto replied = AdoptRef(replyProvider.ReadReplyBlock());
        // A null reply counts as an empty description, which is what a tree without children
        // gives.
        EXPECT_EQ(replied ? coretest::DescribeChildren(replied) : std::string(), expected) << "reply block";

        auto copy = AdoptRef(tree->Clone());
        EXPECT_EQ(coretest::DescribeChildren(copy), expected) << "clone";
        auto assigned = MakeRef<CExtendDataSection>();
        assigned->SetID(DataItem::FieldValueSection);
        // Assigns from the clone and not from the tree, so a loss in either step shows up.
        EXPECT_EQ(assigned->Assign(copy), 0);
        EXPECT_EQ(coretest::DescribeChildren(assigned), expected) << "assign";

        children.clear();
    }
}

} // namespace
