/*
 * Tests the file work behind the shelf on real files in a test folder: deleting a book's files,
 * checking and naming imported PDFs, finding a book's folder, and storing catalogues and offline
 * entries. Deletion gets the most attention, since it removes whole folders: each refusal is
 * checked by its result and also by the files that must still exist. Symbolic links are made with
 * the POSIX call, so the tests need a Unix-like system.
 */
#include "reader/data/Json.h"
#include "reader/shell/BookFiles.h"
#include "reader/shell/OfflineQueueFile.h"
#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

class BookFilesTest : public readertest::ReaderTest
{
protected:
    // Creates missing parent folders first, because QFile does not. The content matters just for
    // the PDF checks, so one byte is the default.
    static void write(const QString &path, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(BookFilesTest, ServiceBookFolderGoesWithSubFoldersButLinksAreNotFollowed)
{
    const QString outside = QString::fromStdString(WorkPath("outside"));
    write(outside + "/keep.txt");
    const QString folder = dataRoot() + "/books/u1/42";
    write(folder + "/42.ebk");
    write(folder + "/parts/1.part");
    // Hidden files are left out of a plain QDir listing; one left behind would keep the folder
    // from being removed.
    write(folder + "/.hidden");
    ASSERT_EQ(symlink(outside.toUtf8().constData(), (folder + "/link").toUtf8().constData()), 0);
    // The path names the book file, yet its whole folder goes. The link inside is removed as a
    // link, and the file behind it stays.
    EXPECT_EQ(deleteBookFiles(folder + "/42.ebk", dataRoot()), BookFilesRemoval::Removed);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    // A second deletion reports Missing and not Refused: the path is still a permitted one, there
    // is just nothing left.
    EXPECT_EQ(deleteBookFiles(folder + "/42.ebk", dataRoot()), BookFilesRemoval::Missing);
}

TEST_F(BookFilesTest, PathsOutsideTheBooksAreRefused)
{
    const QString outside = QString::fromStdString(WorkPath("outside"));
    // Has the same shape as a book folder, a directory with an .ebk in it, so just its place
    // outside the data folder can be the reason for the refusal.
    write(outside + "/book/1.ebk");
    write(outside + "/mine.pdf");
    EXPECT_EQ(deleteBookFiles(outside + "/book/1.ebk", dataRoot()), BookFilesRemoval::Refused);
    EXPECT_EQ(deleteBookFiles(outside + "/mine.pdf", dataRoot()), BookFilesRemoval::Refused);
    EXPECT_TRUE(QFileInfo::exists(outside + "/book/1.ebk"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/mine.pdf"));
    // The user's own folder is no book folder.
    write(dataRoot() + "/books/u1/offline.dat");
    EXPECT_EQ(deleteBookFiles(dataRoot() + "/books/u1/offline.dat", dataRoot()), BookFilesRemoval::Refused);
    // A book folder that is a link is not followed.
    QDir().mkpath(dataRoot() + "/books/u1");
    ASSERT_EQ(symlink((outside + "/book").toUtf8().constData(), (dataRoot() + "/books/u1/9").toUtf8().constData()), 0);
    EXPECT_EQ(deleteBookFiles(dataRoot() + "/books/u1/9/9.ebk", dataRoot()), BookFilesRemoval::Refused);
    EXPECT_TRUE(QFileInfo::exists(outside + "/book/1.ebk"));
}

TEST_F(BookFilesTest, OnlyPdfsImportAndTheirFilesStayOutOfReachOfABookDeletion)
{
    const QString source = QString::fromStdString(WorkPath("docs/Paper.pdf"));
    write(source, "%PDF-1.4\n...");
    // The content decides and not the name: this file begins with "%PDF", while notes.pdf below
    // holds "hello" and is turned down.
    EXPECT_EQ(checkImportablePdf(source), PdfImport::Pdf);
    const QString cover = importCoverPath(source, dataRoot());
    EXPECT_TRUE(cover.startsWith(dataRoot() + "/content/"));
    EXPECT_TRUE(cover.endsWith("_Paper.png"));
    // Two files named Paper.pdf in different folders get different covers, so one import does not
    // overwrite the other's picture. The second file does not exist; the path alone is enough.
    EXPECT_NE(cover, importCoverPath(QString::fromStdString(WorkPath("other/Paper.pdf")), dataRoot()));
    // The deletion of a book's files never reaches a file outside the data folder.
    EXPECT_EQ(deleteBookFiles(source, dataRoot()), BookFilesRemoval::Refused);
    EXPECT_TRUE(QFileInfo::exists(source));

    const QString text = QString::fromStdString(WorkPath("docs/notes.pdf"));
    write(text, "hello");
    EXPECT_EQ(checkImportablePdf(text), PdfImport::NotPdf);
    // A file that cannot be opened is told apart from one that opens but is no PDF.
    EXPECT_EQ(checkImportablePdf(text + ".missing"), PdfImport::Unreadable);
}

TEST_F(BookFilesTest, BookFolderAndCatalogue)
{
    // The false stands for having no session, which leads to the public folder although a user is
    // named. The folder is created on the way.
    const QString folder = bookFolder(dataRoot(), "u1", false, "42");
    EXPECT_EQ(folder, dataRoot() + "/books/public/42");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // An id with a path in it is refused by an empty result, even with a session.
    EXPECT_EQ(bookFolder(dataRoot(), "u1", true, "../42"), "");
    EXPECT_TRUE(writeCatalogueFile(folder, "42", "[{\"t\":1}]"));
    // The catalogue lies in the book's folder under the book's id, with its bytes unchanged.
    QFile file(folder + "/42.dat");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[{\"t\":1}]");
}

TEST_F(BookFilesTest, OfflineCategoryEntriesAppendInTheQueueForm)
{
    const QString queue = dataRoot() + "/books/u1/offline.dat";
    QDir().mkpath(dataRoot() + "/books/u1");
    const QVariantMap rename{{"operateType", 1}, {"newBookShelfClassName", "B"}, {"oldBookShelfClassName", "A"}};
    // The first entry starts the file. The next one under the same key must join it in one list,
    // in order, and not replace it.
    ASSERT_TRUE(appendOfflineEntry(queue, "classopr", rename));
    ASSERT_TRUE(appendOfflineEntry(queue, "classopr", QVariantMap{{"operateType", 0}, {"newBookShelfClassName", "C"}, {"oldBookShelfClassName", ""}}));
    // A list is taken apart: its two moves become two entries under "bookmove" and not one nested
    // list.
    ASSERT_TRUE(appendOfflineEntry(queue, "bookmove", QVariantList{QVariantMap{{"bookId", "1"}}, QVariantMap{{"bookId", "2"}}}));
    QFile file(queue);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVariantMap stored = parseJson(file.readAll()).toMap();
    ASSERT_EQ(stored.value("classopr").toList().size(), 2);
    EXPECT_EQ(stored.value("classopr").toList()[0].toMap().value("operateType").toInt(), 1);
    EXPECT_EQ(stored.value("classopr").toList()[0].toMap().value("oldBookShelfClassName").toString(), "A");
    EXPECT_EQ(stored.value("bookmove").toList().size(), 2);
}

} // namespace
