#include "EBookLib/Qvbf.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QvbfTestBook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using qvbftest::Illustration;
using qvbftest::PageBreak;
using qvbftest::Text;

namespace
{

std::u16string Wide(const char16_t *text)
{
    return text != nullptr ? std::u16string(text) : std::u16string(u"(null)");
}

const std::vector<QvbfStyle> &Styles()
{
    static const std::vector<QvbfStyle> styles(kQvbfStyleCount, QvbfStyle{32, 0, 16, 0, 48, 19, 19});
    return styles;
}

// A text of up to longest units drawn from characters that HTML escapes, spaces, full-width ones and
// now and then a zero unit (where the stored text ends).
std::u16string RandomText(std::mt19937 &random, int longest)
{
    static const std::u16string characters = u"字文书页ab <&\"'x";
    std::u16string text(static_cast<size_t>(std::uniform_int_distribution<int>(0, longest)(random)), u' ');
    for (char16_t &c : text)
        c = characters[std::uniform_int_distribution<size_t>(0, characters.size() - 1)(random)];
    if (!text.empty() && random() % 16 == 0)
        text[random() % text.size()] = 0;
    return text;
}

// Paragraphs of every kind with texts of 0 to longest units, some stored with an odd byte count.
std::vector<QvbfWriterParagraph> MixedParagraphs(int count, int longest, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<QvbfWriterParagraph> paragraphs;
    for (int k = 0; k < count; ++k)
    {
        const uint32_t draw = random() % 20;
        if (draw == 0)
            paragraphs.push_back(Illustration(0, 300, 200));
        else if (draw == 1)
            paragraphs.push_back(PageBreak());
        else if (draw == 2)
            paragraphs.push_back(Text('D', u""));
        else if (draw <= 4)
            paragraphs.push_back(Text('P', 't', '1', RandomText(random, 8)));
        else if (draw == 5)
            paragraphs.push_back(Text('R', '2', '1', RandomText(random, longest)));
        else
            paragraphs.push_back(Text(draw <= 8 ? 'S' : 'D', RandomText(random, longest)));
        QvbfParagraphRecord &record = paragraphs.back().record;
        if (record.textLength > 0 && random() % 8 == 0)
            --record.textLength;
    }
    return paragraphs;
}

class QvbfPageTextsTest : public testsupport::IsolatedTest
{
protected:
    std::string WriteMixedBook(const std::string &name, int count, int longest)
    {
        QvbfBookContent content;
        content.paragraphs = MixedParagraphs(count, longest, 17);
        content.images = qvbftest::Images({qvbftest::PngBytes(1)});
        const std::string path = WorkPath(name);
        EXPECT_TRUE(qvbftest::WriteBook(path, content));
        return path;
    }

    // Every page's HTML and text of book, in the order given, against the reference book whose
    // paragraph texts were each read on their own.
    static void ExpectPagesOf(QVBF &book, QVBF &reference, int32_t width, int32_t height,
                              const std::vector<int32_t> &order)
    {
        QvbfPageList pages;
        QvbfPageList referencePages;
        book.Paginate(pages, Styles().data(), width, height);
        reference.Paginate(referencePages, Styles().data(), width, height);
        ASSERT_EQ(pages, referencePages);
        for (const int32_t n : order)
        {
            if (n >= static_cast<int32_t>(pages.size()))
                continue;
            SCOPED_TRACE(n);
            EXPECT_EQ(Wide(book.PageHtml(pages, Styles().data(), width, height, n)),
                      Wide(reference.PageHtml(referencePages, Styles().data(), width, height, n)));
            EXPECT_EQ(Wide(book.PageText(pages, Styles().data(), width, height, n)),
                      Wide(reference.PageText(referencePages, Styles().data(), width, height, n)));
        }
    }

    static std::vector<int32_t> PagesInOrder(int32_t count)
    {
        std::vector<int32_t> order(static_cast<size_t>(count));
        for (int32_t n = 0; n < count; ++n)
            order[static_cast<size_t>(n)] = n;
        return order;
    }
};

} // namespace

TEST_F(QvbfPageTextsTest, PagesAreTheSameAsFromTextsReadOneByOne)
{
    struct Case
    {
        const char *name;
        int paragraphs;
        int longest;    // units of the longest text
        int32_t height; // of the second page size (the first is 600 by 800)
    };
    // Tiny texts lie close together and are read a page at a time; texts longer than one read, and
    // texts that would reach past the end of one, are read apart; a book of many pages scatters each
    // page's texts over its file.
    const Case cases[] = {{"tiny", 150, 12, 200}, {"long", 6, 36000, 800}, {"many", 400, 700, 200}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteMixedBook(std::string(c.name) + ".qvbf", c.paragraphs, c.longest);
        QVBF reference;
        ASSERT_TRUE(reference.Open(path, "b"));
        for (int32_t i = 0; i < reference.ParagraphCount(); ++i)
            ASSERT_NE(reference.GetParagraphText(i), nullptr);
        for (const auto &[width, height] : {std::pair{600, 800}, std::pair{300, c.height}})
        {
            // Pages turned forward, which go on in the paragraph the last one ended in, and the same
            // pages in a jumbled order, each shown twice.
            QVBF forward;
            ASSERT_TRUE(forward.Open(path, "b"));
            const std::vector<int32_t> inOrder = PagesInOrder(4000);
            ExpectPagesOf(forward, reference, width, height, inOrder);
            QVBF jumbled;
            ASSERT_TRUE(jumbled.Open(path, "b"));
            std::vector<int32_t> order = inOrder;
            std::shuffle(order.begin(), order.end(), std::mt19937(5));
            order.insert(order.end(), order.begin(), order.end());
            ExpectPagesOf(jumbled, reference, width, height, order);
        }
    }
}

TEST_F(QvbfPageTextsTest, ABookObjectOpeningAnotherBookCarriesNoTextOver)
{
    const std::string first = WriteMixedBook("first.qvbf", 60, 300);
    QvbfBookContent other;
    for (int k = 0; k < 60; ++k)
        other.paragraphs.push_back(
            Text('D', u"另一本书的第" + std::u16string(1, static_cast<char16_t>(u'0' + k % 10))));
    const std::string second = WorkPath("second.qvbf");
    ASSERT_TRUE(qvbftest::WriteBook(second, other));

    QVBF book;
    ASSERT_TRUE(book.Open(first, "b"));
    QvbfPageList pages;
    book.Paginate(pages, Styles().data(), 300, 200);
    ASSERT_GT(pages.size(), 1U);
    ASSERT_NE(book.PageHtml(pages, Styles().data(), 300, 200, 0), nullptr);
    ASSERT_TRUE(book.Open(second, "b"));
    QVBF reference;
    ASSERT_TRUE(reference.Open(second, "b"));
    for (int32_t i = 0; i < reference.ParagraphCount(); ++i)
        ASSERT_NE(reference.GetParagraphText(i), nullptr);
    ExpectPagesOf(book, reference, 300, 200, PagesInOrder(4000));
}

TEST_F(QvbfPageTextsTest, ABookCutShortWhileOpenGivesTheTextsUpToTheCutAndSaysWhy)
{
    const std::string path = WriteMixedBook("cut.qvbf", 300, 200);
    QVBF book;
    QVBF reference;
    ASSERT_TRUE(book.Open(path, "b"));
    ASSERT_TRUE(reference.Open(path, "b"));
    QvbfPageList pages;
    book.Paginate(pages, Styles().data(), 600, 800);
    ASSERT_GT(pages.size(), 2U);
    EXPECT_EQ(book.GetLastError(), "");

    // The texts follow the paragraph entries; half of them are cut off.
    const QvbfSectionDescriptor &section = book.GetSection(QvbfSectionParagraphContent);
    const int64_t textsBegin =
        QvbfFilePosition(section.offset) + static_cast<int64_t>(book.ParagraphCount()) * kQvbfParagraphEntrySize;
    const int64_t textsEnd = QvbfFilePosition(section.offset) + section.length;
    ASSERT_LT(textsBegin, textsEnd);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(textsBegin + (textsEnd - textsBegin) / 2)), 0);

    for (int32_t i = 0; i < reference.ParagraphCount(); ++i)
        ASSERT_NE(reference.GetParagraphText(i), nullptr);
    ExpectPagesOf(book, reference, 600, 800, PagesInOrder(static_cast<int32_t>(pages.size())));
    EXPECT_EQ(book.GetLastError(), "读取段落内容失败，文件已被截断或损坏");
    int32_t emptied = 0;
    for (int32_t i = 0; i < reference.ParagraphCount(); ++i)
        emptied += reference.GetParagraphRecord(i)->HasText() && *reference.GetParagraphText(i) == 0 ? 1 : 0;
    EXPECT_GT(emptied, 50);
}
