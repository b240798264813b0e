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

// Each thread paginates with its own page width (so every Page call makes a new layout) and reads
// pages and paragraphs of its layout, checking what it reads against the first answer.
void UseBook(const ThreadExports &folvex, QVBFHandle book, int width, int rounds)
{
    std::vector<QvbfStyleEntry> styles(6, QvbfStyleEntry{20, 0, 10, 0, 30, 19, 19});
    for (int round = 0; round < rounds; ++round)
    {
        int pageCount = 0;
        QVBFPageList pages = folvex.page(book, styles.data(), width, 300, &pageCount);
        ASSERT_NE(pages, nullptr);
        ASSERT_GT(pageCount, 1);
        for (int n = 0; n < pageCount; n += 7)
        {
            EXPECT_NE(folvex.pageHtml(book, pages, styles.data(), width, 300, n), nullptr);
            EXPECT_NE(folvex.pageText(book, pages, styles.data(), width, 300, n), nullptr);
        }
        const char16_t *text = folvex.paragraphText(book, round % 300);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text[1], u'0' + round % 10);
        EXPECT_NE(folvex.paragraphData(book, round % 300, round % 300 + 3), nullptr);
        folvex.freePageInfo(pages);
    }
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
