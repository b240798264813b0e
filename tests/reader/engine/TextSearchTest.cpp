/*
 * Tests keyword search from the plain matcher up to the background thread. The page searches turn
 * matches into hits with a page number, an index, an offset and a framed snippet, and the part and
 * book searches gather them over many pages. The thread tests compare what the signal delivers
 * with the result of the direct search functions, so the two ways must agree. QVBF text is
 * searched with its blanks removed, while PDF text is searched as it stands, with a box for each
 * character.
 */
#include "reader/engine/TextSearch.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/engine/FindTextThread.h"
#include "reader/engine/PdfPage.h"
#include "tests/reader/engine/PdfFixtures.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"

#include <QRegularExpression>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pdffixtures;

namespace
{

const QString frame = QStringLiteral("……");

QString framed(const QString &text)
{
    return frame + text + frame;
}

// 62 different characters, so a position can be read off the text: a stands at 10 and A at 36. A
// short piece of it occurs only once.
const QString body = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

TEST(TextSearch, MatchesAreTakenOneAfterAnother)
{
    EXPECT_EQ(findMatches("aaa", "aa"), QList<int>({0}));
    // The search goes on behind the match just found: after 0 it resumes at 2, so the overlapping
    // match at 1 is not reported.
    EXPECT_EQ(findMatches("aaaa", "aa"), QList<int>({0, 2}));
    EXPECT_EQ(findMatches("xaaax aa", "aa"), QList<int>({1, 6}));
    EXPECT_TRUE(findMatches("pdf PDF", "Pdf").isEmpty());
    EXPECT_EQ(findMatches("pdf PDF", "PDF"), QList<int>({4}));
    // An empty keyword gives no match at all rather than one at each position.
    EXPECT_TRUE(findMatches("abc", "").isEmpty());
}

struct SnippetCase
{
    const char *name;
    bool pdf;
    QString text;
    QString keyword;
    // For QVBF this counts in the text without blanks: "01 2\r\n34 5678" becomes "012345678",
    // where "345" stands at 3. For PDF the line feeds count, so "key" in "xy\nkey\nz" is at 3.
    int index;
    // With a QVBF hit at 10 the snippet opens four characters earlier, at 6, and the offset is 4;
    // a hit at 2 or 3 opens the snippet itself and has its index as offset. A PDF snippet opens
    // one character before the hit, which gives 1, or 0 at the start of the text.
    int offset;
    QString snippet;
};

class SearchSnippet : public ::testing::TestWithParam<SnippetCase>
{
};

TEST_P(SearchSnippet, FollowsTheKeywordAndPosition)
{
    const SnippetCase &c = GetParam();
    // The PDF search takes a box for each character, so the list must be as long as the text.
    QList<QRectF> boxes;
    for (int i = 0; i < c.text.size(); ++i)
        boxes.append(QRectF(i * 10, 0, 10, 12));
    const QList<SEARCHINFO> hits =
        c.pdf ? searchPdfPage(c.text, boxes, c.keyword, 7) : searchQvbfPage(c.text, c.keyword, 7);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].index, c.index);
    EXPECT_EQ(hits[0].page, 7);
    EXPECT_EQ(hits[0].offset, c.offset);
    EXPECT_EQ(hits[0].text, framed(c.snippet));
}

// Five characters longer than the 40 that both searches show of it, which tests the cut. It is
// built from body, so body has to be defined above it.
const QString longKeyword = body.left(45);

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchSnippet,
    ::testing::Values(SnippetCase{"qvbfLongKeyword", false, body, longKeyword, 0, 0, body.left(40)},
                      SnippetCase{"qvbfAtTwo", false, body, "23", 2, 2, body.mid(2, 38)},
                      SnippetCase{"qvbfAtTen", false, body, "ab", 10, 4, body.mid(6, 40)},
                      SnippetCase{"qvbfWithoutBlanks", false, "01 2\r\n34 5678", "345", 3, 3, "345678"},
                      SnippetCase{"qvbfLatinWordsRunTogether", false, "On the quay\r\n  The river flows on.", "river",
                                  12, 4, "yTheriverflowson."},
                      SnippetCase{"pdfLongKeyword", true, body, longKeyword, 0, 0, body.left(40)},
                      SnippetCase{"pdfAtZero", true, body, "01", 0, 0, body.left(42)},
                      SnippetCase{"pdfAtTen", true, body, "ab", 10, 1, body.mid(9, 42)},
                      SnippetCase{"pdfLineFeedsRemoved", true, "xy\nkey\nz", "key", 3, 1, "keyz"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextSearch, QvbfKeywordWithASpaceFindsNothing)
{
    // Blanks are removed from the text but not from the keyword: "one two" is searched as
    // "onetwo", which holds "et" at 2 but never "e t".
    EXPECT_TRUE(searchQvbfPage("one two", "e t", 0).isEmpty());
    EXPECT_EQ(searchQvbfPage("one two", "et", 0).size(), 1);
}

TEST(TextSearch, PdfHitsCarryTheBoxesOfTheirVisibleCharacters)
{
    // The boxes belong to a, b, the line feed, the space and c. The empty box and the one of zero
    // width are dropped from the hit, which leaves 0, 1 and 4.
    const QList<QRectF> boxes{QRectF(0, 0, 10, 10), QRectF(10, 0, 10, 10), QRectF(), QRectF(30, 0, 0, 10),
                              QRectF(40, 0, 10, 10)};
    const QList<SEARCHINFO> hits = searchPdfPage("ab\n c", boxes, "ab\n c", 0);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].rects, QList<QRectF>({boxes[0], boxes[1], boxes[4]}));
}

// A PDF of pageCount pages, each showing "hit" and its page number.
std::string pagesWithHits(int pageCount)
{
    // The page tree is object 2, and page i is object 3 + 2 * i with its content in 4 + 2 * i; the
    // second page is thus 5 and its content 6. The objects must be added in just this order, since
    // the references are worked out before the objects exist.
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pageCount; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    for (int i = 0; i < pageCount; ++i)
    {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources " + standardFonts() +
                          " /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back(PdfStream("", "BT /F1 12 Tf 20 200 Td (hit " + std::to_string(i) + ") Tj ET"));
    }
    return pdfOf(objects);
}

TEST(TextSearch, PartsAreNumberedByTheFirstPartsPageCountUpToTheTotal)
{
    const std::string pdf = pagesWithHits(10);
    // Owns the documents, while the list beside it holds bare pointers to them, so this vector has
    // to live until the search is done.
    std::vector<std::unique_ptr<PdfDocument>> parts;
    QList<PdfDocument *> documents;
    for (int i = 0; i < 3; ++i)
    {
        parts.push_back(open(pdf));
        ASSERT_NE(parts.back(), nullptr);
        documents.append(parts.back().get());
    }
    // Three parts of ten pages offer 30 hits, but the total of 25 ends the search inside the third
    // part. Page 24 is 2 * 10 + 4, so its text is "hit 4".
    const QList<SEARCHINFO> hits = searchPdfParts(documents, "hit", 25);
    ASSERT_EQ(hits.size(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(hits[i].page, i);
    EXPECT_EQ(hits[24].text, framed("hit 4"));
    EXPECT_EQ(hits[24].rects.size(), 3);
}

class FindTextThreadQvbf : public readertest::ReaderTest
{
};

TEST_F(FindTextThreadQvbf, SearchesEveryPageOfTheLayoutWithoutLineFeedsInTheKeyword)
{
    const QString book = QString::fromStdString(WorkPath("book.qvbf"));
    ASSERT_TRUE(readertest::makeSyntheticBook(book, 60));
    EbookLibrary library;
    library.setFilePath(book);
    ASSERT_TRUE(library.open("1001"));
    // The page size has to be set before paginate, because the page count and the page texts
    // depend on the layout.
    library.setPageSize(600, 800);
    const int pages = library.paginate();
    ASSERT_GT(pages, 2);
    // A keyword from the middle of the book, away from any page start.
    int page = pages / 2;
    QString text;
    // Gathers a page with at least 40 characters so that the six from position 20 exist. The step
    // runs once more after the page is found, so page ends one past it, and the last check uses
    // page - 1.
    for (; page < pages && text.size() < 40; ++page)
    {
        text = library.pageText(page);
        text.remove(QRegularExpression("[ \\r\\n]"));
    }
    const QString keyword = text.mid(20, 6);
    const QList<SEARCHINFO> expected = searchQvbfBook([&](int page) { return library.pageText(page); }, pages, keyword);
    ASSERT_FALSE(expected.isEmpty());

    CFindTextThread thread;
    // The spy must be connected before the thread starts, or a quick search could send its signal
    // unheard.
    QSignalSpy spy(&thread, &CFindTextThread::signal_searchList);
    // The line feed put into the middle of the keyword has to be removed by the search, or nothing
    // would match and the counts would differ.
    thread.setQvbfSearch(&library, keyword.left(3) + "\n" + keyword.mid(3), pages);
    thread.start();
    ASSERT_TRUE(spy.wait(30000));
    const auto hits = spy.at(0).at(0).value<QList<SEARCHINFO>>();
    ASSERT_EQ(hits.size(), expected.size());
    for (int i = 0; i < hits.size(); ++i)
    {
        EXPECT_EQ(hits[i].page, expected[i].page);
        EXPECT_EQ(hits[i].index, expected[i].index);
        EXPECT_EQ(hits[i].text, expected[i].text);
        // QVBF hits carry no boxes, unlike PDF hits.
        EXPECT_TRUE(hits[i].rects.isEmpty());
    }
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](const SEARCHINFO &hit) { return hit.page == page - 1; }));
}

TEST(FindTextThread, EmptyResultIsStillReported)
{
    CFindTextThread thread;
    QSignalSpy spy(&thread, &CFindTextThread::signal_searchList);
    const std::string pdf = pagesWithHits(2);
    auto document = open(pdf);
    thread.setPdfSearch({document.get()}, "absent", 2, 1.0f);
    thread.start();
    ASSERT_TRUE(spy.wait(10000));
    // The signal comes even without a hit, so whoever waits for it learns that the search has
    // ended.
    EXPECT_TRUE(spy.at(0).at(0).value<QList<SEARCHINFO>>().isEmpty());
}

TEST(FindTextThread, PdfSearchRunsWhileTheGuiThreadRendersTheSameBook)
{
    const std::string pdf = exampleBook(40);
    // Declared before the thread, so the document is destroyed after it.
    auto document = open(pdf);
    ASSERT_NE(document, nullptr);
    CFindTextThread thread;
    QSignalSpy spy(&thread, &CFindTextThread::signal_searchList);
    thread.setPdfSearch({document.get()}, "lighthouse", document->pageCount(), 1.0f);
    thread.start();
    int rendered = 0;
    // Rendering and text extraction run here while the thread may be reading the same document, so
    // the two have to get along without spoiling each other's results.
    for (int i = 0; i < 20; ++i)
    {
        auto page = document->page(i);
        ASSERT_NE(page, nullptr);
        QImage image;
        page->renderPage(image, 0.5f, 0.5f, 0);
        QList<QRectF> boxes;
        page->extractText(boxes);
        rendered += image.isNull() ? 0 : 1;
    }
    EXPECT_EQ(rendered, 20);
    // A short book may be searched before the pages are drawn.
    ASSERT_TRUE(!spy.isEmpty() || spy.wait(60000));
    const auto hits = spy.at(0).at(0).value<QList<SEARCHINFO>>();
    // The same search repeated on this thread after the signal gives the number of hits to expect.
    EXPECT_EQ(hits.size(), searchPdfParts({document.get()}, "lighthouse", document->pageCount()).size());
    EXPECT_GT(hits.size(), 10);
    // Hits come in page order; several on one page are allowed, hence less or equal.
    for (int i = 1; i < hits.size(); ++i)
        EXPECT_LE(hits[i - 1].page, hits[i].page);
}

} // namespace
