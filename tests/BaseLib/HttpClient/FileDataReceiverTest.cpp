/*
 * Checks that CFileDataReceiver puts bytes into new and existing files and what it reports when a
 * file cannot be opened. Each test writes in its own work folder and closes the receiver before it
 * reads the file back.
 */
#include <gtest/gtest.h>

#include "BaseLib/HttpClient/FileDataReceiver.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
class FileDataReceiverTest : public testsupport::IsolatedTest
{
};

TEST_F(FileDataReceiverTest, AppendCreatesAMissingFileAndContinuesAnExistingOne)
{
    const std::string path = WorkPath("data.bin");
    CFileDataReceiver receiver;
    // The last argument allows a missing file to be created and makes writing start at the end of
    // an existing one. With false, as in the next test, a missing file is an error.
    ASSERT_EQ(receiver.OpenWriteFile(path, CFile::modeReadWrite | CFile::shareDenyWrite, true), 0);
    EXPECT_EQ(receiver.Write("abc", 3), 0);
    EXPECT_EQ(receiver.Write("de", 2), 0);
    EXPECT_EQ(receiver.GetByteCount(), 5);
    EXPECT_EQ(receiver.Close(), 0);

    CFileDataReceiver again;
    ASSERT_EQ(again.OpenWriteFile(path, CFile::modeReadWrite | CFile::shareDenyWrite, true), 0);
    EXPECT_EQ(again.Write("fg", 2), 0);
    again.Close();
    EXPECT_EQ(testsupport::ReadFileBytes(path), "abcdefg");
}

TEST_F(FileDataReceiverTest, FailuresCarryTheSystemError)
{
    CFileDataReceiver receiver;
    EXPECT_EQ(receiver.OpenWriteFile(WorkPath("missing.bin"), CFile::modeReadWrite, false), -1);
    EXPECT_EQ(receiver.GetErrorCode(), 2);
    EXPECT_FALSE(receiver.GetErrorMessage().empty());
    EXPECT_EQ(receiver.CreateWriteFile(WorkPath("no/such/folder/x.bin"), CFile::modeCreate | CFile::modeWrite), -1);
    EXPECT_NE(receiver.GetErrorCode(), 0);
    // No file is open after the two failures, so the write is refused. The same receiver must
    // still be usable for the successful create that follows.
    EXPECT_EQ(receiver.Write("x", 1), -1);

    ASSERT_EQ(receiver.CreateWriteFile(WorkPath("new.bin"), CFile::modeCreate | CFile::modeWrite), 0);
    EXPECT_EQ(receiver.Write("xyz", 3), 0);
    receiver.Close();
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("new.bin")), "xyz");
}
} // namespace
