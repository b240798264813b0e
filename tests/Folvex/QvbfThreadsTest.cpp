// Books used from several threads at once, through the exports: calls on one book are serialised,
// calls on different books run side by side. Run under the address sanitizer, a call that touched the
// book while another thread changed it shows as a use after free.
#include "tests/Folvex/FolvexLibrary.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QvbfTestBook.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

using folvextest::FolvexLibrary;

struct ThreadExports
{
    explicit ThreadExports(FolvexLibrary &library)
        : openQVBF(FOLVEX_BIND(library, OpenQVBF)), freeQVBF(FOLVEX_BIND(library, FreeQVBF)),
          page(FOLVEX_BIND(library, Page)), freePageInfo(FOLVEX_BIND(library, FreePageInfo)),
          pageHtml(FOLVEX_BIND(library, PageHtml)), pageText(FOLVEX_BIND(library, PageText)),
          paragraphText(FOLVEX_BIND(library, ParagraphText)), paragraphData(FOLVEX_BIND(library, ParagraphData))
    {
    }

    decltype(::OpenQVBF) *openQVBF;
    decltype(::FreeQVBF) *freeQVBF;
    decltype(::Page) *page;
    decltype(::FreePageInfo) *freePageInfo;
    decltype(::PageHtml) *pageHtml;
    decltype(::PageText) *pageText;
    decltype(::ParagraphText) *paragraphText;
    decltype(::ParagraphData) *paragraphData;
};

// A book of many pages whose paragraphs can be told apart.
QvbfBookContent ManyPages()
{
    QvbfBookContent book;
    book.catalog = "catalog";
    for (int i = 0; i < 300; ++i)
        book.paragraphs.push_back(
            qvbftest::Text(kQvbfFullWidthBlock, u"第" + std::u16string(1, u'0' + i % 10) +
                                                    u"段，春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"));
    return book;
}

// A text handed out, with a copy of what it said then.
struct HandedOut
{
    const char16_t *text;
    std::u16string copy;
};

void Keep(std::vector<HandedOut> &kept, const char16_t *text)
{
    ASSERT_NE(text, nullptr);
    kept.push_back({text, text});
}

// Each thread paginates with its own page width (so every Page call makes a new layout) and reads
// pages and paragraphs of its layout. Every text handed out must still say the same at the end, however
// many layouts the other threads made meanwhile.
void UseBook(const ThreadExports &folvex, QVBFHandle book, int width, int rounds)
{
    std::vector<QvbfStyleEntry> styles(6, QvbfStyleEntry{20, 0, 10, 0, 30, 19, 19});
    std::vector<HandedOut> kept;
    for (int round = 0; round < rounds; ++round)
    {
        int pageCount = 0;
        QVBFPageList pages = folvex.page(book, styles.data(), width + round, 300, &pageCount);
        ASSERT_NE(pages, nullptr);
        ASSERT_GT(pageCount, 1);
        for (int n = 0; n < pageCount; n += 7)
        {
            Keep(kept, folvex.pageHtml(book, pages, styles.data(), width + round, 300, n));
            Keep(kept, folvex.pageText(book, pages, styles.data(), width + round, 300, n));
        }
        const char16_t *text = folvex.paragraphText(book, round % 300);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text[1], u'0' + round % 10);
        Keep(kept, folvex.paragraphData(book, round % 300, round % 300 + 3));
        folvex.freePageInfo(pages);
    }
    for (const HandedOut &handedOut : kept)
        ASSERT_EQ(std::u16string(handedOut.text), handedOut.copy);
}

class QvbfThreadsTest : public testsupport::IsolatedTest
{
};

TEST_F(QvbfThreadsTest, ThreadsShareOneBookAndUseSeveralBooksSideBySide)
{
    ASSERT_TRUE(FolvexLibrary::Shared().IsLoaded()) << FolvexLibrary::Shared().Error();
    const ThreadExports folvex(FolvexLibrary::Shared());
    const std::string path = WorkPath("threads.qvbf");
    ASSERT_TRUE(qvbftest::WriteBook(path, ManyPages()));

    QVBFHandle shared = folvex.openQVBF(path.c_str(), "shared", nullptr);
    ASSERT_NE(shared, nullptr);
    std::vector<QVBFHandle> own;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&folvex, shared, t] { UseBook(folvex, shared, 300 + 20 * t, 6); });
    for (int t = 0; t < 3; ++t)
    {
        own.push_back(folvex.openQVBF(path.c_str(), "own", nullptr));
        ASSERT_NE(own.back(), nullptr);
        threads.emplace_back([&folvex, book = own.back(), t] { UseBook(folvex, book, 400 + 20 * t, 6); });
    }
    for (std::thread &thread : threads)
        thread.join();
    folvex.freeQVBF(shared);
    for (QVBFHandle book : own)
        folvex.freeQVBF(book);
}

} // namespace

namespace
{

TEST_F(QvbfThreadsTest, PageTextsStayUntilTheBookIsFreedAndEachPageIsRenderedOnce)
{
    const ThreadExports folvex(FolvexLibrary::Shared());
    const std::string path = WorkPath("pages.qvbf");
    ASSERT_TRUE(qvbftest::WriteBook(path, ManyPages()));
    QVBFHandle book = folvex.openQVBF(path.c_str(), "pages", nullptr);
    ASSERT_NE(book, nullptr);
    std::vector<QvbfStyleEntry> styles(6, QvbfStyleEntry{20, 0, 10, 0, 30, 19, 19});

    int count = 0;
    QVBFPageList first = folvex.page(book, styles.data(), 300, 300, &count);
    const char16_t *html = folvex.pageHtml(book, first, styles.data(), 300, 300, 2);
    const char16_t *text = folvex.pageText(book, first, styles.data(), 300, 300, 2);
    ASSERT_NE(html, nullptr);
    ASSERT_NE(text, nullptr);
    const std::u16string htmlCopy = html;
    const std::u16string textCopy = text;

    // Other layouts, and the same one again, leave the texts handed out as they were.
    QVBFPageList other = folvex.page(book, styles.data(), 500, 200, &count);
    EXPECT_NE(folvex.pageHtml(book, other, styles.data(), 500, 200, 2), nullptr);
    QVBFPageList again = folvex.page(book, styles.data(), 300, 300, &count);
    EXPECT_EQ(std::u16string(html), htmlCopy);
    EXPECT_EQ(std::u16string(text), textCopy);
    EXPECT_EQ(folvex.pageHtml(book, again, styles.data(), 300, 300, 2), html);
    EXPECT_EQ(folvex.pageText(book, first, styles.data(), 300, 300, 2), text);

    folvex.freePageInfo(first);
    folvex.freePageInfo(other);
    folvex.freePageInfo(again);
    folvex.freeQVBF(book);
}

} // namespace
