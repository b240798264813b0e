/*
 * Checks where the data folder places its files, that the folders it creates are private to their
 * owner, and that names from outside cannot lead out of it. The paths are compared with the roots
 * the shared test fixture sets up.
 */
#include "reader/data/DataFolder.h"

#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

class DataFolderTest : public readertest::ReaderTest
{
};

// Gives the nine permission bits, or -1 when the path cannot be read, so a missing folder never
// passes for one with the right mode.
int modeOf(const QString &path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 0777);
}

TEST_F(DataFolderTest, FilesLieUnderTheRoot)
{
    const DataFolder &folder = DataFolder::current();
    EXPECT_EQ(folder.bookShelfFile(), dataRoot() + "/book.xml");
    EXPECT_EQ(folder.bookmarkFile(), dataRoot() + "/bookmark.xml");
    EXPECT_EQ(folder.bookNoteFile(), dataRoot() + "/booknote.xml");
    EXPECT_EQ(folder.userInfoFile(), dataRoot() + "/info.dat");
    EXPECT_EQ(folder.booksFolder(), dataRoot() + "/books");
    EXPECT_EQ(folder.contentFolder(), dataRoot() + "/content");
    EXPECT_EQ(folder.coverFile("123"), dataRoot() + "/content/123.jpg");
    EXPECT_EQ(folder.bookFolder("u1", "b2"), dataRoot() + "/books/u1/b2");
    // The log lies under the state root, unlike the other files, which share the data root.
    EXPECT_EQ(folder.logFolder(), stateRoot() + "/log");
    EXPECT_EQ(folder.programFile("libFolvex.so"), readertest::programFolder() + "/libFolvex.so");
}

TEST_F(DataFolderTest, FoldersAreCreatedPrivate)
{
    const DataFolder &folder = DataFolder::current();
    // Asking for the path creates the folder and its parents, so the modes of the parents are
    // checked too.
    QString book = folder.bookFolder("public", "42");
    EXPECT_TRUE(QFileInfo(book).isDir());
    EXPECT_EQ(modeOf(dataRoot()), 0700);
    EXPECT_EQ(modeOf(dataRoot() + "/books/public"), 0700);
    EXPECT_EQ(modeOf(book), 0700);
    EXPECT_EQ(modeOf(folder.logFolder()), 0700);
}

TEST_F(DataFolderTest, NamesFromOutsideAreChecked)
{
    const DataFolder &folder = DataFolder::current();
    // The zero character is joined in as a QChar, as a literal would end there. The last name is
    // one longer than the 255 characters allowed.
    const QString unsafe[] = {"", ".", "..", "../x", "a/b", "a\\b", QString("a") + QChar(0) + "b",
                              QString(256, 'x')};
    for (const QString &name : unsafe)
    {
        EXPECT_FALSE(DataFolder::isSafeName(name)) << name.toStdString();
        // A refused name gives an empty path, whichever of the two places it is used in.
        EXPECT_EQ(folder.bookFolder("user", name), QString());
        EXPECT_EQ(folder.bookFolder(name, "book"), QString());
        EXPECT_EQ(folder.userFolder(name), QString());
        EXPECT_EQ(folder.coverFile(name), QString());
        EXPECT_EQ(DataFolder::child("/x", name), QString());
    }
    for (const QString &name : {QString("123"), QString("..a"), QString("书名 1.pdf"), QString(255, 'y')})
        EXPECT_TRUE(DataFolder::isSafeName(name)) << name.toStdString();
    // Nothing was created outside the books folder.
    EXPECT_FALSE(QFileInfo(dataRoot() + "/x").exists());
}

} // namespace
