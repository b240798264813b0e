/*
 * Checks the rules for what kind of book a path names, whether its files are complete, and whether
 * a page is its last. The kind follows from the path and the book id. Completeness of a container
 * depends on its page count and on the files .part1 to .part9 beside it, so the fixture makes
 * containers with an exact number of pages. The remaining functions work on plain values and need
 * no files.
 */
#include "reader/engine/BookFileState.h"

#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/TestPdf.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace bookfiles;

namespace
{

class BookFileStateTest : public readertest::ReaderTest
{
protected:
    QString workFile(const QString &name) const { return QString::fromStdString(WorkPath(name.toStdString())); }

    // A container of the page count made from a PDF of that many pages.
    QString container(int pages)
    {
        // The page count is part of both file names, so containers of different sizes can stand
        // side by side in one test.
        const QString pdf = workFile(QStringLiteral("source%1.pdf").arg(pages));
        QFile file(pdf);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = testsupport::MakeSizedPdf(std::vector<std::pair<int, int>>(pages, {300, 400}));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        const QString path = workFile(QStringLiteral("book%1.ebk").arg(pages));
        EXPECT_EQ(readertest::convertPdfToContainer(pdf, path), 1);
        return path;
    }
};

TEST_F(BookFileStateTest, KindsByPath)
{
    // An .epub path is an online book only together with an id; without one it counts as Qvbf.
    EXPECT_EQ(bookKind("/b/1/book.epub", "1"), BookKind::OnlineEpub);
    EXPECT_EQ(bookKind("/b/1/book.epub", ""), BookKind::Qvbf);
    EXPECT_EQ(bookKind("/b/a.PDF", ""), BookKind::PdfFile);
    EXPECT_EQ(bookKind("/b/a.Ebk", "2"), BookKind::Container);
    EXPECT_EQ(bookKind("/b/a.qvbf", "2"), BookKind::Qvbf);
}

TEST_F(BookFileStateTest, NineteenPagesNeedNoPartsTwentyNeedAllNine)
{
    const QString small = container(19);
    EXPECT_TRUE(isSingleFileBook(small));
    EXPECT_TRUE(filesComplete(small));

    const QString large = container(20);
    EXPECT_FALSE(isSingleFileBook(large));
    EXPECT_FALSE(filesComplete(large));
    for (int part = 1; part <= 9; ++part)
    {
        // Checked before each part is made, so even eight of the nine are not enough. The files
        // stay empty: their presence is what counts.
        EXPECT_FALSE(filesComplete(large)) << part;
        QFile file(large + ".part" + QString::number(part));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(filesComplete(large));
    QFile::remove(large + ".part5");
    EXPECT_FALSE(filesComplete(large));
}

TEST_F(BookFileStateTest, MissingContainersAndOtherBooks)
{
    EXPECT_FALSE(isSingleFileBook(workFile("none.ebk")));
    EXPECT_FALSE(filesComplete(workFile("none.ebk")));
    // Only containers are looked at on disk; the other two kinds count as complete even when the
    // file does not exist.
    EXPECT_TRUE(filesComplete(workFile("none.pdf")));
    EXPECT_TRUE(filesComplete(workFile("none.qvbf")));
}

TEST_F(BookFileStateTest, DownloadAllFollowsCompleteness)
{
    // The result is the value the flag should change to, or empty when it already agrees.
    EXPECT_EQ(downloadAllCorrection(true, "false"), "true");
    EXPECT_EQ(downloadAllCorrection(true, ""), "true");
    EXPECT_EQ(downloadAllCorrection(true, "true"), "");
    EXPECT_EQ(downloadAllCorrection(false, "true"), "false");
    EXPECT_EQ(downloadAllCorrection(false, "false"), "");
}

TEST_F(BookFileStateTest, LastPageOfACompletePlatformBook)
{
    // The page counts from 0, so 29 is the last of 30. When the count in text form is empty, the
    // number after it is used: page 9 of 10.
    EXPECT_TRUE(isLastPageOfBook(29, "30", 0, true, "true", "/b/1.ebk"));
    EXPECT_FALSE(isLastPageOfBook(28, "30", 0, true, "true", "/b/1.ebk"));
    EXPECT_TRUE(isLastPageOfBook(9, "", 10, true, "true", "/b/1.ebk"));
    EXPECT_FALSE(isLastPageOfBook(29, "30", 0, false, "true", "/b/1.ebk"));
    EXPECT_FALSE(isLastPageOfBook(29, "30", 0, true, "false", "/b/1.ebk"));
    EXPECT_FALSE(isLastPageOfBook(29, "30", 0, true, "true", "/b/1.Pdf"));
}

} // namespace
