/*
 * Runs two kinds of book through the same document interface: fixed pages joined from PDF parts,
 * and text that the library lays out into pages. The PDF fixture holds three parts of four pages
 * whose text and width name the part they belong to, so a page or a search hit can be traced to
 * its origin. The Qvbf tests compare the document's answers with those of the library behind it.
 * Searching in a thread and rendering deliver their results later through signals, so those tests
 * wait in an event loop.
 */
#include "reader/engine/BookDocument.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/engine/FindTextThread.h"
#include "reader/engine/PdfBookDocument.h"
#include "reader/engine/PdfPage.h"
#include "reader/engine/QvbfBookDocument.h"
#include "tests/reader/engine/PdfFixtures.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace pdffixtures;

namespace
{

// A PDF part of pageCount pages; page j of part p shows "part<p>page<j>".
std::string partPdf(int part, int pageCount)
{
    // The first entry becomes object 2, the page tree that each page names as its parent. Page i
    // is then object 3 + 2i and its content 4 + 2i, so page 1 is object 5 with content 6. The loop
    // below must add them in just this order, or the references point at the wrong objects.
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pageCount; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    for (int i = 0; i < pageCount; ++i)
    {
        // The width tells the parts apart: pages of part 2 are 302 wide.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(300 + part) +
                          " 400] /Resources " + standardFonts() + " /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back(PdfStream("", "BT /F1 12 Tf 20 200 Td (part" + std::to_string(part) + "page" +
                                            std::to_string(i) + ") Tj ET"));
    }
    return pdfOf(objects);
}

// The source points into the string and copies nothing, so the string must outlive it and stay
// unchanged.
PdfSource memorySource(const std::string &bytes)
{
    PdfSource source;
    source.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    source.length = bytes.size();
    return source;
}

class PdfBookDocumentTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        // Three parts of four pages make twelve book pages, 0 to 11.
        for (int part = 0; part < 3; ++part)
            m_parts.push_back(partPdf(part, 4));
    }
    // The sources point into m_parts, which the fixture keeps for the whole test.
    QList<PdfSource> sources() const
    {
        QList<PdfSource> list;
        for (const std::string &bytes : m_parts)
            list.append(memorySource(bytes));
        return list;
    }
    std::vector<std::string> m_parts;
};

} // namespace

TEST_F(PdfBookDocumentTest, PartsAreOneBookInPartOrderUpToTheLimit)
{
    // The limit of 10 cuts the twelve pages short: the last part still counts as a part but gives
    // only pages 8 and 9.
    auto book = PdfBookDocument::openParts(sources(), 10, QString());
    ASSERT_NE(book, nullptr);
    EXPECT_FALSE(book->reflows());
    EXPECT_EQ(book->partCount(), 3);
    EXPECT_EQ(book->pageCount(), 10);
    struct Case
    {
        int page;
        int part;
        int index;
    };
    // Covers both sides of a part boundary and of the range. Page 9 is 9 - 2 * 4 = 1 within part
    // 2, while 10 lies just past the limit and -1 before the start.
    for (const Case &c : {Case{0, 0, 0}, Case{3, 0, 3}, Case{4, 1, 0}, Case{9, 2, 1}, Case{10, -1, -1}, Case{-1, -1, -1}})
    {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(book->partOfPage(c.page), qMakePair(c.part, c.index));
        if (c.part >= 0)
        {
            EXPECT_EQ(book->pageText(c.page).trimmed(),
                      QStringLiteral("part%1page%2").arg(c.part).arg(c.index));
            EXPECT_EQ(book->pageSize(c.page).width(), 300 + c.part);
            EXPECT_NE(book->page(c.page), nullptr);
            // A place made from a page has to lead back to that same page.
            EXPECT_EQ(book->pageOfPlace(book->placeOfPage(c.page)), c.page);
        }
        else
        {
            // Outside the range each call gives an empty answer instead of reaching into a part.
            EXPECT_TRUE(book->pageText(c.page).isEmpty());
            EXPECT_TRUE(book->pageSize(c.page).isEmpty());
            EXPECT_EQ(book->page(c.page), nullptr);
            EXPECT_EQ(book->placeOfPage(c.page).page, -1);
        }
    }
}

// Every part is searched with its own text, and hits carry the book's page numbers.
TEST_F(PdfBookDocumentTest, SearchFindsTheTextOfEveryPartAtItsOwnPage)
{
    // A limit of 0 leaves the book at its full length, so hits can reach page 11.
    auto book = PdfBookDocument::openParts(sources(), 0, QString());
    ASSERT_NE(book, nullptr);
    for (int part = 0; part < 3; ++part)
    {
        const QList<SEARCHINFO> hits = book->search(QStringLiteral("part%1page").arg(part));
        ASSERT_EQ(hits.size(), 4) << part;
        for (int i = 0; i < 4; ++i)
        {
            // Hits carry book pages, not pages of the part: the four hits of part 1 are pages 4 to
            // 7.
            EXPECT_EQ(hits[i].page, part * 4 + i);
            EXPECT_FALSE(hits[i].rects.isEmpty());
        }
    }
    auto copy = book->searchCopy();
    ASSERT_NE(copy, nullptr);
    // The copy numbers pages as the book does: page 3 of part 2 is 2 * 4 + 3 = 11.
    EXPECT_EQ(copy->search(QStringLiteral("part2page3")).value(0).page, 11);
}

// The reading view hands the search thread the book behind the pages, not one document per page.
TEST_F(PdfBookDocumentTest, SearchThreadFindsHitsInEveryPart)
{
    auto book = PdfBookDocument::openParts(sources(), 0, QString());
    ASSERT_NE(book, nullptr);
    CFindTextThread thread;
    // The spy is attached before the thread starts, so a quick search cannot emit its result
    // unseen.
    QSignalSpy spy(&thread, &CFindTextThread::signal_searchList);
    thread.setBookSearch(*book, QStringLiteral("part1page2"));
    thread.start();
    ASSERT_TRUE(spy.wait(10000));
    const auto hits = spy.at(0).at(0).value<QList<SEARCHINFO>>();
    ASSERT_EQ(hits.size(), 1);
    // Page 2 of part 1 is 4 + 2 = 6 in the book.
    EXPECT_EQ(hits[0].page, 6);
}

TEST_F(PdfBookDocumentTest, APlainFileAndItsTableOfContents)
{
    const QString path = QString::fromStdString(WorkPath("book.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(m_parts[1]));
    file.close();
    // The table of contents lies beside the PDF under the same base name with the suffix .dat, and
    // outline() returns its bytes unchanged.
    QFile contents(QString::fromStdString(WorkPath("book.dat")));
    ASSERT_TRUE(contents.open(QIODevice::WriteOnly));
    contents.write("{\"catalog\":[]}");
    contents.close();
    auto book = PdfBookDocument::openFile(path);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->pageCount(), 4);
    EXPECT_EQ(book->outline(), QByteArray("{\"catalog\":[]}"));
    EXPECT_EQ(book->bookPath(), path);

    QString error;
    EXPECT_EQ(PdfBookDocument::openFile(QString::fromStdString(WorkPath("missing.pdf")), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // An empty list of parts gives no book rather than a book without pages.
    EXPECT_EQ(PdfBookDocument::openParts({}, 0, QString()), nullptr);
}

TEST_F(PdfBookDocumentTest, FixedPagesKeepTheirCountThroughALayoutAndHaveNoMarkup)
{
    std::unique_ptr<BookDocument> book = PdfBookDocument::openParts(sources(), 0, QString());
    ASSERT_NE(book, nullptr);
    const int pages = book->pageCount();
    // Neither the size nor the text measures change fixed pages, so the layout just returns the
    // count the book already had.
    EXPECT_EQ(book->layOut(QStringLiteral("any"), 200, 100, {BookDocument::TextMeasures()}), pages);
    EXPECT_EQ(book->pageCount(), pages);
    // -1 says that the book has no paragraphs to count, and the other calls for laid-out text
    // answer empty in the same way.
    EXPECT_EQ(book->paragraphCount(), -1);
    EXPECT_TRUE(book->pageStarts().isEmpty());
    EXPECT_TRUE(book->pageHtml(0).isEmpty());
    EXPECT_TRUE(book->imageData(0).isEmpty());
    EXPECT_FALSE(book->laidOutSize().isValid());
}

// The renderer takes book page numbers: each arrives as the page of its part that the book holds there,
// and a page past the book's limit arrives undrawn though its part has it.
TEST_F(PdfBookDocumentTest, ItsRendererDrawsBookPagesFromTheirParts)
{
    std::unique_ptr<BookDocument> book = PdfBookDocument::openParts(sources(), 10, QString());
    ASSERT_NE(book, nullptr);
    std::unique_ptr<PageRenderer> renderer = book->pageRenderer();
    ASSERT_NE(renderer, nullptr);
    // Keyed by slot, since the images may be told apart only by the number given with the request.
    QHash<int, QImage> delivered;
    QObject::connect(renderer.get(), &PageRenderer::signal_pageImage,
                     [&delivered](int slot, QImage image) { delivered.insert(slot, image); });
    const QList<int> pages{0, 5, 9, 10, -1};
    // Slots are the page plus 100, giving 100, 105, 109, 110 and 99, so a slot mistaken for a page
    // number would show up.
    for (int page : pages)
        renderer->request(page + 100, page, 1.0f, page == 9);
    // The two pages that cannot be drawn are pending as well. They must be answered like the
    // others, or the wait below would run out.
    EXPECT_EQ(renderer->pendingCount(), pages.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == pages.size(); }, 20000));
    EXPECT_EQ(renderer->pendingCount(), 0);
    for (int page : pages)
    {
        SCOPED_TRACE(page);
        const std::unique_ptr<BookPage> loaded = book->page(page);
        // Pages 10 and -1 end up here. Their slots were answered, but with a null image.
        if (!loaded)
        {
            EXPECT_TRUE(delivered.value(page + 100).isNull());
            continue;
        }
        // The expected picture is drawn straight from the book's own page at the same scale, and
        // the delivered one must equal it pixel for pixel.
        QImage expected;
        loaded->draw(expected, 1.0f);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(delivered.value(page + 100), expected);
    }
    // Pages 0 and 5 must differ, or the comparisons above could not tell one page from another.
    EXPECT_NE(delivered.value(105), delivered.value(100));
}

class QvbfBookDocumentTest : public readertest::ReaderTest
{
};

TEST_F(QvbfBookDocumentTest, LaysOutSearchesAndPlacesPagesByParagraph)
{
    const QString path = QString::fromStdString(WorkPath("book.qvbf"));
    ASSERT_TRUE(readertest::makeSyntheticBook(path, 400));
    EbookLibrary library;
    library.setFilePath(path);
    QvbfBookDocument book(&library);
    EXPECT_TRUE(book.reflows());
    const int pages = book.layOut(QStringLiteral("1001"), 600, 800);
    ASSERT_GT(pages, 2);
    EXPECT_EQ(book.pageCount(), pages);
    EXPECT_GT(book.paragraphCount(), 0);
    EXPECT_EQ(book.pageText(1), library.pageText(1));
    EXPECT_FALSE(book.pageHtml(1).isEmpty());
    // Pages count from 0, so the page count itself is the first index past the end.
    EXPECT_TRUE(book.pageText(pages).isEmpty());
    // The view draws these pages from their markup.
    EXPECT_EQ(book.page(1), nullptr);
    EXPECT_EQ(book.pageRenderer(), nullptr);

    // A place is the paragraph and character at which the library starts the page, and looking it
    // up must give the page back. The first, second, middle and last pages are tried.
    for (int page : {0, 1, pages / 2, pages - 1})
    {
        const BookPlace place = book.placeOfPage(page);
        int paragraph = 0;
        int character = 0;
        library.pageInfo(page, paragraph, character);
        EXPECT_EQ(place.paragraph, paragraph);
        EXPECT_EQ(place.character, character);
        EXPECT_EQ(book.pageOfPlace(place), page);
    }
    // A default place belongs to no page.
    EXPECT_EQ(book.pageOfPlace(BookPlace()), -1);

    // The keyword comes from the middle page itself, six characters from offset 10, with blanks
    // and line breaks taken out first.
    QString text = book.pageText(pages / 2);
    text.remove(QRegularExpression("[ \\r\\n]"));
    const QString keyword = text.mid(10, 6);
    // A line break is put after the second character, and the search has to match in spite of it.
    const QList<SEARCHINFO> hits = book.search(keyword.left(2) + "\n" + keyword.mid(2));
    ASSERT_FALSE(hits.isEmpty());
    // The same words may occur on other pages too, so one hit on the middle page is enough.
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](const SEARCHINFO &hit) { return hit.page == pages / 2; }));
    auto copy = book.searchCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->search(keyword).size(), hits.size());
}

TEST_F(QvbfBookDocumentTest, LaysOutWithTheTextMeasuresOfEachPresetGiven)
{
    const QString path = QString::fromStdString(WorkPath("measured.qvbf"));
    ASSERT_TRUE(readertest::makeSyntheticBook(path, 400));
    EbookLibrary library;
    library.setFilePath(path);
    QvbfBookDocument book(&library);

    // The measures reach the library preset by preset, each field where the layout reads it.
    QList<QvbfBookDocument::TextMeasures> small;
    // Within a preset each field has a different value, so two fields swapped on the way to the
    // library would be noticed.
    for (int preset = 0; preset < EbookLibrary::kPresetCount; ++preset)
        small.append({12 + preset, 13 + preset, 6 + preset, 11 + preset, 18 + preset});
    const int smallPages = book.layOut(QStringLiteral("1001"), 600, 800, small);
    ASSERT_GT(smallPages, 0);
    for (int preset = 0; preset < EbookLibrary::kPresetCount; ++preset)
    {
        const QvbfStyleEntry &entry = library.metrics(preset);
        EXPECT_EQ(entry.fullWidth, 12 + preset);
        EXPECT_EQ(entry.unused1, 13 + preset);
        EXPECT_EQ(entry.halfWidth, 6 + preset);
        EXPECT_EQ(entry.unused3, 11 + preset);
        EXPECT_EQ(entry.lineHeight, 18 + preset);
    }

    // Larger body text on the same page size takes more pages; presets not given keep their measures.
    QList<QvbfBookDocument::TextMeasures> large = small;
    // Only preset 5 changes, its line height going from 18 + 5 = 23 to 48, so the extra pages come
    // from that preset alone.
    large[5] = {32, 34, 16, 30, 48};
    const int largePages = book.layOut(QStringLiteral("1001"), 600, 800, large);
    EXPECT_GT(largePages, smallPages);
    EXPECT_EQ(book.pageCount(), largePages);
    // Only presets 0 and 1 are passed, with the values they already had. Preset 5 keeps its line
    // height of 48 from the call before, which is why the page count stays the same.
    EXPECT_EQ(book.layOut(QStringLiteral("1001"), 600, 800, large.mid(0, 2)), largePages);
    EXPECT_EQ(library.metrics(5).lineHeight, 48);
    EXPECT_EQ(book.laidOutSize(), QSize(600, 800));
}
