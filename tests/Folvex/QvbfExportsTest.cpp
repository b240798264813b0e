/*
 * Drives the book-reading exports through the library as loaded with dlopen. The fixture builds a
 * book with the qvbf-make tool; a test opens it, lays it out into a page list with Page, and asks
 * for page html or text with the book, the list, and the same styles and page size. Books and page
 * lists are separate handles, each with its own free call. Failure paths get as much room: stale
 * or foreign handles, broken headers, and a file cut short while it is open. Tests that need the
 * interface log run in a child process and return a different code for each failing step.
 */
#include "tests/Folvex/FolvexLibrary.h"

#include "Platform/CodePage.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using folvextest::FolvexLibrary;
using folvextest::RunInFreshProcess;

// Bound once by name, with the types of Folvex.h, as the reader binds them.
struct QvbfExports
{
    // A missing export leaves a null member and a recorded gtest failure; nothing is thrown, so
    // callers must check Bound before calling through the members.
    explicit QvbfExports(FolvexLibrary &library)
        : openQVBF(FOLVEX_BIND(library, OpenQVBF)), freeQVBF(FOLVEX_BIND(library, FreeQVBF)),
          page(FOLVEX_BIND(library, Page)), freePageInfo(FOLVEX_BIND(library, FreePageInfo)),
          pageHtml(FOLVEX_BIND(library, PageHtml)), pageText(FOLVEX_BIND(library, PageText)),
          paragraphData(FOLVEX_BIND(library, ParagraphData)), pageInfo(FOLVEX_BIND(library, PageInfo)),
          paragraphCount(FOLVEX_BIND(library, ParagraphCount)), paragraphText(FOLVEX_BIND(library, ParagraphText)),
          formatPageNO2Paragraph(FOLVEX_BIND(library, FormatPageNO2Paragraph)),
          imageCount(FOLVEX_BIND(library, ImageCount)), imagePosition(FOLVEX_BIND(library, ImagePosition)),
          catalog(FOLVEX_BIND(library, Catalog)), freeBuffer(FOLVEX_BIND(library, FreeBuffer)),
          createLogFile(FOLVEX_BIND(library, CreateLogFile))
    {
    }

    // In a child process this result is the only sign of a missing export that can reach the
    // parent, by way of the exit code.
    bool Bound() const
    {
        return openQVBF && freeQVBF && page && freePageInfo && pageHtml && pageText && paragraphData && pageInfo &&
               paragraphCount && paragraphText && formatPageNO2Paragraph && imageCount && imagePosition && catalog &&
               freeBuffer && createLogFile;
    }

    decltype(::OpenQVBF) *openQVBF;
    decltype(::FreeQVBF) *freeQVBF;
    decltype(::Page) *page;
    decltype(::FreePageInfo) *freePageInfo;
    decltype(::PageHtml) *pageHtml;
    decltype(::PageText) *pageText;
    decltype(::ParagraphData) *paragraphData;
    decltype(::PageInfo) *pageInfo;
    decltype(::ParagraphCount) *paragraphCount;
    decltype(::ParagraphText) *paragraphText;
    decltype(::FormatPageNO2Paragraph) *formatPageNO2Paragraph;
    decltype(::ImageCount) *imageCount;
    decltype(::ImagePosition) *imagePosition;
    decltype(::Catalog) *catalog;
    decltype(::FreeBuffer) *freeBuffer;
    decltype(::CreateLogFile) *createLogFile;
};

// Building a string from a null pointer is undefined, so null becomes a visible text that an
// expectation can print and reject.
std::u16string Wide(const char16_t *text)
{
    return text != nullptr ? std::u16string(text) : std::u16string(u"(null)");
}

// Page and the page exports take the table as a bare pointer without a length, so it must hold as
// many entries as the library reads. The entry at index 5 is smaller than the five before it.
std::vector<QvbfStyleEntry> Styles()
{
    std::vector<QvbfStyleEntry> styles(6, QvbfStyleEntry{32, 0, 16, 0, 48, 19, 19});
    styles[5] = QvbfStyleEntry{20, 0, 10, 0, 30, 19, 19};
    return styles;
}

class QvbfExportsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The isolated environment must be in place before the library is first loaded and used.
        testsupport::IsolatedTest::SetUp();
        ASSERT_TRUE(FolvexLibrary::Shared().IsLoaded()) << FolvexLibrary::Shared().Error();
    }

    // Writes the fixture book with qvbf-make; its two images hold the bytes of cover.png and inner.png.
    std::string MakeBook()
    {
        // Only the first bytes look like image files. The two contents differ in length as well as
        // in bytes, so mixed-up indexes can't go unnoticed.
        m_cover = "\x89PNG\r\n\x1a\n cover image bytes";
        m_inner = "\xFF\xD8\xFF inner image bytes, longer than the cover";
        EXPECT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "cover.png", m_cover));
        EXPECT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "inner.png", m_inner));
        // In a raw string the \t and \r\n reach the file as JSON escapes. Paragraphs count from 0:
        // the break is 3, the second chapter's headline 4, the last picture 6. The second entry of
        // pageNumbers points at paragraph 4.
        const std::string description = R"({
            "catalog": "第一章\t1\r\n第二章\t2",
            "paragraphs": [
                {"kind": "D", "style": "1", "lineStart": "0", "text": "第一章", "width": 6},
                {"kind": "D", "style": "t", "lineStart": "0", "text": "春眠不觉晓，处处闻啼鸟。", "width": 24},
                {"kind": "I", "image": 0, "width": 640, "height": 480},
                {"kind": "B", "style": "t", "lineStart": "0"},
                {"kind": "D", "style": "2", "lineStart": "0", "text": "第二章", "width": 6},
                {"kind": "S", "style": "t", "lineStart": "0", "text": "<b>bold</b> & more", "width": 18},
                {"kind": "I", "image": 1, "width": 100, "height": 80}
            ],
            "images": [{"file": "cover.png", "label": "cover"}, {"file": "inner.png", "label": "inner"}],
            "pageNumbers": [[0, 0, 0], [0, 4, 0]]
        })";
        const std::filesystem::path descriptionPath = WorkFolder() / "book.json";
        // The narrow literal is in the program's own code page, while the description file is
        // written as UTF-8.
        EXPECT_TRUE(testsupport::WriteFileBytes(descriptionPath, platform::ToUtf8(description)));
        const std::string bookPath = WorkPath("book.qvbf");
        // Single quotes keep spaces and shell characters in the paths literal, so the paths must
        // not contain a single quote themselves.
        const std::string command = "'" + std::string(PROGRAM_FOLDER) + "/qvbf-make' --out '" + bookPath +
                                    "' --from '" + descriptionPath.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return bookPath;
    }

    std::string m_cover;
    std::string m_inner;
};

} // namespace

TEST_F(QvbfExportsTest, ReadsABookThroughTheExports)
{
    QvbfExports folvex(FolvexLibrary::Shared());
    ASSERT_TRUE(folvex.Bound());
    const std::string path = MakeBook();

    // With a null prefix the pictures get the built-in local address, which carries the second
    // argument as its bookid.
    QVBFHandle book = folvex.openQVBF(path.c_str(), "b7", nullptr);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(folvex.paragraphCount(book), 7);
    EXPECT_EQ(folvex.imageCount(book), 2);
    EXPECT_EQ(Wide(folvex.paragraphText(book, 4)), u"第二章");
    // The break has an empty text, whereas index 7, one past the last paragraph, gives null.
    EXPECT_EQ(Wide(folvex.paragraphText(book, 3)), u"");
    EXPECT_EQ(folvex.paragraphText(book, 7), nullptr);
    // Printed page 1 maps to paragraph 4 by the second pageNumbers entry; there is no third entry,
    // so 2 gives -1.
    EXPECT_EQ(folvex.formatPageNO2Paragraph(book, 1), 4);
    EXPECT_EQ(folvex.formatPageNO2Paragraph(book, 2), -1);

    const std::vector<QvbfStyleEntry> styles = Styles();
    // No layout can give -7, so a count that was not written would show.
    int pageCount = -7;
    QVBFPageList pages = folvex.page(book, styles.data(), 400, 600, &pageCount);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pageCount, 2);
    int paragraph = 0;
    int character = 0;
    // Page 1 starts with paragraph 4, right after the break at paragraph 3.
    folvex.pageInfo(pages, 1, &paragraph, &character);
    EXPECT_EQ(paragraph, 4);
    EXPECT_EQ(character, 0);
    // An index outside the list overwrites both variables with -1, unlike imagePosition, which
    // leaves its variables untouched.
    folvex.pageInfo(pages, 2, &paragraph, &character);
    EXPECT_EQ(paragraph, -1);
    EXPECT_EQ(character, -1);
    folvex.pageInfo(pages, -1, &paragraph, &character);
    EXPECT_EQ(paragraph, -1);

    const char16_t *html = folvex.pageHtml(book, pages, styles.data(), 400, 600, 1);
    ASSERT_NE(html, nullptr);
    // A copy, so that the text behind the pointer can be compared again after further calls.
    const std::u16string page1 = html;
    // Tags inside a paragraph's text are shown as characters and do not become markup; the & in
    // the picture's address is escaped as well.
    EXPECT_NE(page1.find(u"&lt;b&gt;bold&lt;/b&gt;"), std::u16string::npos);
    EXPECT_NE(page1.find(u"<img src=\"http://127.0.0.1:8080/onlineimg?bookid=b7&amp;imgix=1\""), std::u16string::npos);
    // This compares pointers, not contents: asking again must hand out the very same buffer.
    EXPECT_EQ(folvex.pageHtml(book, pages, styles.data(), 400, 600, 1), html) << "the same page is the same text";
    EXPECT_EQ(folvex.pageHtml(book, pages, styles.data(), 400, 600, 2), nullptr);
    // Only the two text paragraphs of page 0 appear; its picture and its break add nothing.
    EXPECT_EQ(Wide(folvex.pageText(book, pages, styles.data(), 400, 600, 0)),
              u"\r\n  第一章\r\n  春眠不觉晓，处处闻啼鸟。");
    EXPECT_EQ(std::u16string(html), page1) << "texts stay valid until the book is freed";

    const char16_t *json = folvex.paragraphData(book, 4, 6);
    EXPECT_EQ(Wide(json), u"[{\"id\":\"4\",\"type\":\"headline\",\"data\":{\"level\":\"2\",\"text\":\"第二章\"}},"
                          u"{\"id\":\"5\",\"type\":\"paragraph\",\"data\":{\"text\":\"\\u003cb\\u003ebold\\u003c/b\\u003e "
                          u"\\u0026 more\"}}]");
    // On Linux this is a plain file name in the current folder, so a debug dump under that name
    // would be found here.
    EXPECT_FALSE(std::filesystem::exists("d:\\page.txt"));

    const char *catalog = folvex.catalog(book);
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(catalog, "第一章1第二章2");

    // The reader reads image bytes itself, at the offset and length the book reports.
    const std::string bytes = testsupport::ReadFileBytes(path);
    for (const auto &[index, expected] : {std::pair<int, std::string>{0, m_cover}, {1, m_inner}})
    {
        int64_t offset = -1;
        int length = -1;
        folvex.imagePosition(book, index, &offset, &length);
        // These checks must stop the test before substr gets a negative value turned into a huge
        // one.
        ASSERT_GT(offset, 0);
        ASSERT_EQ(length, static_cast<int>(expected.size()));
        ASSERT_LE(static_cast<size_t>(offset) + static_cast<size_t>(length), bytes.size());
        EXPECT_EQ(bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(length)), expected);
    }
    int64_t offset = 99;
    int length = 98;
    // Indexes on either side of the valid 0 and 1 must leave both variables as they were.
    folvex.imagePosition(book, 2, &offset, &length);
    folvex.imagePosition(book, -1, &offset, &length);
    EXPECT_EQ(offset, 99);
    EXPECT_EQ(length, 98);

    folvex.freePageInfo(pages);
    folvex.freeQVBF(book);
}

TEST_F(QvbfExportsTest, StaleAndForeignHandlesGiveTheFailureResult)
{
    QvbfExports folvex(FolvexLibrary::Shared());
    ASSERT_TRUE(folvex.Bound());
    const std::string path = MakeBook();
    const std::vector<QvbfStyleEntry> styles = Styles();
    QVBFHandle book = folvex.openQVBF(path.c_str(), "b1", "");
    ASSERT_NE(book, nullptr);
    int pageCount = 0;
    QVBFPageList pages = folvex.page(book, styles.data(), 400, 600, &pageCount);
    ASSERT_NE(pages, nullptr);
    // The book goes first on purpose, while its page list is still in use.
    folvex.freeQVBF(book);

    // A page list holds only numbers: it outlives its book.
    int paragraph = 0;
    int character = 0;
    folvex.pageInfo(pages, 1, &paragraph, &character);
    EXPECT_EQ(paragraph, 4);

    QVBFHandle foreign = reinterpret_cast<QVBFHandle>(pages); // a handle of the other table
    // Three kinds of bad handle: one already freed, one that is live but belongs to the page
    // lists, and a number that no export handed out.
    for (QVBFHandle stale : {book, foreign, reinterpret_cast<QVBFHandle>(static_cast<intptr_t>(0x5a5a5a))})
    {
        // The failure result follows the return type: 0 for counts, null for pointers and -1 for a
        // paragraph index.
        EXPECT_EQ(folvex.paragraphCount(stale), 0);
        EXPECT_EQ(folvex.imageCount(stale), 0);
        EXPECT_EQ(folvex.paragraphText(stale, 0), nullptr);
        EXPECT_EQ(folvex.formatPageNO2Paragraph(stale, 0), -1);
        EXPECT_EQ(folvex.catalog(stale), nullptr);
        EXPECT_EQ(folvex.paragraphData(stale, 0, 3), nullptr);
        EXPECT_EQ(folvex.pageHtml(stale, pages, styles.data(), 400, 600, 0), nullptr);
        EXPECT_EQ(folvex.pageText(stale, pages, styles.data(), 400, 600, 0), nullptr);
        // Set to 5 so that the reset to 0 is visible; a caller that loops over the count after a
        // failed Page then does nothing.
        pageCount = 5;
        EXPECT_EQ(folvex.page(stale, styles.data(), 400, 600, &pageCount), nullptr);
        EXPECT_EQ(pageCount, 0);
        int64_t offset = 11;
        int length = 12;
        folvex.imagePosition(stale, 0, &offset, &length);
        EXPECT_EQ(offset, 11);
        EXPECT_EQ(length, 12);
        // Freeing a handle that is not a live book must do nothing, which makes a second free of
        // the same book harmless.
        folvex.freeQVBF(stale);
    }

    folvex.freePageInfo(pages);
    folvex.pageInfo(pages, 0, &paragraph, &character);
    EXPECT_EQ(paragraph, -1);
    EXPECT_EQ(character, -1);
    // Second free of the same list, followed by null for both kinds of handle; the test passes if
    // the process survives them.
    folvex.freePageInfo(pages);
    folvex.freePageInfo(nullptr);
    folvex.freeQVBF(nullptr);

    // A live book with a stale page list, and without a style table.
    book = folvex.openQVBF(path.c_str(), "b1", nullptr);
    ASSERT_NE(book, nullptr);
    // The book is valid this time, so the null comes from the page list freed above.
    EXPECT_EQ(folvex.pageHtml(book, pages, styles.data(), 400, 600, 0), nullptr);
    EXPECT_EQ(folvex.page(book, nullptr, 400, 600, &pageCount), nullptr);
    folvex.freeQVBF(book);

    // FreeBuffer releases only buffers handed out by an export.
    int local = 0;
    folvex.freeBuffer(nullptr);
    // The address of a local variable would crash a plain free, so the export has to recognise its
    // own buffers first.
    folvex.freeBuffer(&local);
}

TEST_F(QvbfExportsTest, FilesThatAreNotBooksDoNotOpen)
{
    QvbfExports folvex(FolvexLibrary::Shared());
    ASSERT_TRUE(folvex.Bound());
    EXPECT_EQ(folvex.openQVBF(WorkPath("missing.qvbf").c_str(), "b", nullptr), nullptr);
    // A file that exists and can be read, so it is the content that must be refused.
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "plain.txt", "not a book at all"));
    EXPECT_EQ(folvex.openQVBF(WorkPath("plain.txt").c_str(), "b", nullptr), nullptr);
    EXPECT_EQ(folvex.openQVBF(nullptr, "b", nullptr), nullptr);
}

TEST_F(QvbfExportsTest, AHeaderWithANegativeCountDoesNotOpen)
{
    QvbfExports folvex(FolvexLibrary::Shared());
    ASSERT_TRUE(folvex.Bound());
    // The header alone: "ebk", version 5, no printed pages, then the paragraph and picture counts.
    auto header = [](uint32_t paragraphs, uint32_t images) {
        // The length is given because the text contains zero bytes; without it the string would
        // end after four characters instead of six.
        std::string bytes("ebk\x05\0\0", 6);
        // Writes each count with its low byte first: 512 becomes 00 02 00 00. The whole header is
        // 6 + 8 = 14 bytes.
        for (const uint32_t value : {paragraphs, images})
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        return bytes;
    };
    // Read as signed 32-bit numbers, 0x80000000 is -2147483648 and 0xFFFFFFFF is -1. Each case
    // pairs one such count with one that is not negative.
    for (const auto &[paragraphs, images] :
         {std::pair<uint32_t, uint32_t>{512, 0x80000000u}, {512, 0xFFFFFFFFu}, {0x80000000u, 0}})
    {
        ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "header.qvbf", header(paragraphs, images)));
        QVBFHandle book = folvex.openQVBF(WorkPath("header.qvbf").c_str(), "b", nullptr);
        EXPECT_EQ(book, nullptr) << paragraphs << " paragraphs, " << images << " pictures";
        // Reached only when the check above has failed; it adds the count the caller would see and
        // releases the book.
        if (book != nullptr)
        {
            EXPECT_GE(folvex.imageCount(book), 0);
            folvex.freeQVBF(book);
        }
    }
}

TEST_F(QvbfExportsTest, ImagePrefixAndInterfaceLog)
{
    const std::string path = MakeBook();
    const std::string logPath = WorkPath("interface.log");
    const int code = RunInFreshProcess([&](FolvexLibrary &library) {
        QvbfExports folvex(library);
        if (!folvex.Bound() || folvex.createLogFile(logPath.c_str()) != 0)
            return 1;
        QVBFHandle book = folvex.openQVBF(path.c_str(), "b9", "https://cdn.example/img?id=9");
        if (book == nullptr)
            return 2;
        const std::vector<QvbfStyleEntry> styles = Styles();
        int pageCount = 0;
        // With a height of 2000 the count is still 2, the same as at 600 in the first test.
        QVBFPageList pages = folvex.page(book, styles.data(), 400, 2000, &pageCount);
        if (pageCount != 2)
            return 3;
        const std::u16string html = Wide(folvex.pageHtml(book, pages, styles.data(), 400, 2000, 0));
        // The given prefix is used as it stands, with only the picture index appended; the "b9"
        // from the open call does not appear.
        if (html.find(u"<img src=\"https://cdn.example/img?id=9&amp;imgix=0\"") == std::u16string::npos)
            return 4;
        int paragraph = 0;
        int character = 0;
        // Page 7 does not exist: the call is made for the log line about a page number out of
        // range.
        folvex.pageInfo(pages, 7, &paragraph, &character);
        folvex.freePageInfo(pages);
        folvex.freeQVBF(book);
        return 0;
    });
    ASSERT_EQ(code, 0);
    const std::string log = testsupport::ReadFileBytes(logPath);
    // Each text is searched for on its own, so their order is not checked. "1:4" followed by 0
    // says that page 1 starts at paragraph 4, character 0.
    for (const char *entry : {"\tOpenQVBF：返回值=", "\t页数:2", "\t0:0\t0", "\t1:4\t0", "\t段落数：7,页数:2",
                              "\tPageInfo，pageNO=7", "\t流式页数=2", "\t页码超出范围", "\t释放分页对象",
                              "\t释放电子书对象", "\t获取页html，pageNO=0，pageWidth=400，pageHeight=2000"})
        EXPECT_NE(log.find(entry), std::string::npos) << entry;
}

TEST_F(QvbfExportsTest, ABookCutShortWhileOpenGivesNoMorePagesAndNoSignal)
{
    // Large enough that its paragraph entries span many pages of the file, small enough that they are
    // read where the file lies rather than copied.
    const std::string path = WorkPath("cut.qvbf");
    const std::string make =
        "'" + std::string(PROGRAM_FOLDER) + "/qvbf-make' --out '" + path + "' --synthetic 20000 --seed 3 > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // The file is cut to a quarter, to its header, to nothing at all, and rewritten in place.
    const std::string whole = testsupport::ReadFileBytes(path);
    // Selects the entry of sizes below: 0 for a quarter, 1 for 400 bytes, 2 for empty, and 3 for
    // empty and then rewritten.
    for (const int cut : {0, 1, 2, 3})
    {
        SCOPED_TRACE(cut);
        // Each round damages a copy of its own, so the book made once above stays whole for the
        // next round.
        const std::string copy = WorkPath("cut-" + std::to_string(cut) + ".qvbf");
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        const std::string logPath = WorkPath("interface-" + std::to_string(cut) + ".log");
        const int code = RunInFreshProcess([&](FolvexLibrary &library) {
            QvbfExports folvex(library);
            if (!folvex.Bound() || folvex.createLogFile(logPath.c_str()) != 0)
                return 2;
            QVBFHandle book = folvex.openQVBF(copy.c_str(), "b", nullptr);
            if (book == nullptr)
                return 3;
            const std::vector<QvbfStyleEntry> styles = Styles();
            int pageCount = 0;
            QVBFPageList pages = folvex.page(book, styles.data(), 400, 600, &pageCount);
            // Guarantees enough pages for the sampling below: with 100 pages the loop visits 99,
            // 92 and so on down to 1, which is 15 pages.
            if (pages == nullptr || pageCount < 100)
                return 4;
            // Proves that pages can be made before the cut, so a null afterwards is due to the
            // damage.
            if (folvex.pageHtml(book, pages, styles.data(), 400, 600, 0) == nullptr)
                return 5;
            const off_t sizes[] = {static_cast<off_t>(whole.size() / 4), 400, 0, 0};
            // Truncating by path changes the very file the library has open; replacing it with a
            // new file would leave the open one intact.
            if (::truncate(copy.c_str(), sizes[cut]) != 0)
                return 6;
            // The same length as before, with a correct first half and a second half of 'x'. A
            // check of the file size alone would accept it, yet no page may be given.
            const std::string rewritten =
                whole.substr(0, whole.size() / 2) + std::string(whole.size() - whole.size() / 2, 'x');
            if (cut == 3 && !testsupport::WriteFileBytes(copy, rewritten))
                return 6;
            // Pages whose paragraphs were never asked for read the entries the file no longer has.
            int given = 0;
            // Runs from the last page downwards and leaves out page 0, whose html was already made
            // before the cut.
            for (int n = pageCount - 1; n > 0; n -= 7)
                given += folvex.pageHtml(book, pages, styles.data(), 400, 600, n) != nullptr ? 1 : 0;
            given += folvex.pageText(book, pages, styles.data(), 400, 600, pageCount / 2) != nullptr ? 1 : 0;
            // Both handles must still be released in the normal way after the failed reads.
            folvex.freePageInfo(pages);
            folvex.freeQVBF(book);
            return given == 0 ? 0 : 7;
        });
        // A bus error ends the child (-1; 1 when the address sanitizer reports it).
        EXPECT_EQ(code, 0);
        // Each of the four kinds of damage must also leave the line about a failed paragraph read
        // in the log, not just null results.
        EXPECT_NE(testsupport::ReadFileBytes(logPath).find("\t读取段落内容失败，文件已被截断或损坏"),
                  std::string::npos);
    }
}
