/*
 * Checks that a save either replaces the whole file or leaves the old one untouched, first for
 * writeFileAtomically and then for a shelf saved to disk. FileSizeLimit plays the full disk, and
 * only within its own block, so the writes after it work again.
 */
#include "reader/data/AtomicFile.h"
#include "reader/data/DefaultShelf.h"

#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/support/FullDisk.h"

#include <gtest/gtest.h>

namespace
{

class AtomicSaveTest : public datatest::DataTest
{
};

} // namespace

TEST_F(AtomicSaveTest, ReplacesTheFileAndLeavesNoTemporaryBehind)
{
    const QString path = workFile("data.xml");
    ASSERT_TRUE(writeFileAtomically(path, "first", false));
    ASSERT_TRUE(writeFileAtomically(path, "second", false));
    EXPECT_EQ(datatest::fileBytes(path), "second");
    // The listing goes by the start of the name, so a leftover such as "data.xml" with a suffix
    // would show up.
    EXPECT_EQ(datatest::entriesStartingWith(work(), "data.xml"), QStringList({"data.xml"}));
}

TEST_F(AtomicSaveTest, AWriteThatFailsLeavesTheOldFile)
{
    const QString path = workFile("data.xml");
    ASSERT_TRUE(writeFileAtomically(path, "old content", false));
    QString error;
    {
        // 64 bytes is far below the 4096 written, so the write fails partway.
        readertest::FileSizeLimit fullDisk(64);
        EXPECT_FALSE(writeFileAtomically(path, QByteArray(4096, 'n'), false, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(datatest::fileBytes(path), "old content");
    EXPECT_EQ(datatest::entriesStartingWith(work(), "data.xml"), QStringList({"data.xml"}));

    // A folder that does not exist and an empty path must be reported as failures too.
    EXPECT_FALSE(writeFileAtomically(workFile("missing/data.xml"), "x", false, &error));
    EXPECT_FALSE(writeFileAtomically(QString(), "x", false, &error));
}

TEST_F(AtomicSaveTest, AShelfThatCannotBeSavedSaysSoAndKeepsItsBooks)
{
    DefaultShelf shelf;
    shelf.setFileName(workFile("book.xml"));
    shelf.addBook(makeAttributeMap({{"bookid", "1"}, {"bookname", "kept"}}), "1");
    ASSERT_EQ(shelf.save(), 0);
    const QByteArray saved = datatest::fileBytes(workFile("book.xml"));

    for (int index = 0; index < 50; ++index)
        shelf.addBook(makeAttributeMap({{"bookid", QString::number(index + 2)}, {"bookname", QString(40, 'x')}}),
                      QString::number(index + 2));
    {
        // The limit leaves room for the old file plus 100 bytes. The fifty added names alone take
        // 2000, so this save cannot fit.
        readertest::FileSizeLimit fullDisk(static_cast<rlim_t>(saved.size()) + 100);
        EXPECT_EQ(shelf.save(), -1);
    }
    EXPECT_EQ(datatest::fileBytes(workFile("book.xml")), saved);
    // The failed save must not drop anything from memory: the first book and the 50 added ones are
    // still there, and the save after this one can write them all.
    EXPECT_EQ(shelf.bookCount(), 51);
    EXPECT_TRUE(todaysLog().contains("cannot save " + workFile("book.xml")));
    ASSERT_EQ(shelf.save(), 0);
    DefaultShelf reread;
    reread.setFileName(workFile("book.xml"));
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(reread.bookCount(), 51);
}
