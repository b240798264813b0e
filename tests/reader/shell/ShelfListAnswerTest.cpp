/*
 * Feeds ShelfListAnswer raw JSON bytes and checks what it makes of them, with no service or window
 * involved. An answer is judged in stages: whether the text parses, whether its form is one the
 * shelf can read, whether it has a list at all. After that its entries come one by one through
 * forEachBook, which hands each book to a callback together with an offset that bookAt takes to
 * read the same entry again. The tests cover accepted and refused forms, values of mixed JSON
 * types, and keys spelled with escapes or nearly right.
 */
#include "reader/shell/ShelfListAnswer.h"

#include <gtest/gtest.h>

namespace
{

// The ids come in the order forEachBook delivers them, and the callback returns true for each. The
// default limit lies far above the three entries of the longest list read here.
QStringList ids(const ShelfListAnswer &answer, int most = 1000)
{
    QStringList found;
    answer.forEachBook(most, [&found](const ListedBook &book, int) {
        found.append(book.bookId);
        return true;
    });
    return found;
}

} // namespace

TEST(ShelfListAnswerTest, FormsTheShelfReadsAndFormsItRefuses)
{
    struct Case
    {
        const char *text;
        bool parses;
        bool readable;
        bool hasList;
    };
    // Having a list and being readable are separate answers: an out of [1] counts as a list but
    // cannot be read, while an empty out is readable and has none. A value with rc 0 and no dolist
    // is both readable and a list.
    const Case cases[] = {
        {R"({"rc":1,"out":[{"value":{"rc":2,"dolist":[{"bookId":"a"},{"bookId":"b"}]}}]})", true, true, true},
        {R"({"rc":1})", true, true, false},
        {R"({"rc":1,"out":[]})", true, true, false},
        {R"({"rc":1,"out":[{"value":{"rc":0}}]})", true, true, true},
        {R"({"rc":1,"out":{"value":1}})", true, false, false},
        {R"({"rc":1,"out":[1]})", true, false, true},
        {R"({"rc":1,"out":[{"other":1}]})", true, false, true},
        {R"({"rc":1,"out":[{"value":{"rc":3,"dolist":"a,b,c"}}]})", true, false, true},
        {R"({"rc":1,"out":[{"value":{"rc":2,"dolist":[1,2]}}]})", true, false, true},
        {R"({"rc":1,"out":[{"value":)", false, false, true},
        {R"({"rc":1,"out":[]} x)", false, false, false},
        {R"({"rc":1,"out":[],})", false, false, false},
        {R"([1,2])", false, false, false},
        {R"({"rc":1,"out":[{"value":{"dolist":[{"bookId":"a"},]}}]})", false, false, true},
        {"", false, false, false},
    };
    for (const Case &one : cases)
    {
        const ShelfListAnswer answer{QByteArray(one.text)};
        EXPECT_EQ(answer.parses(), one.parses) << one.text;
        EXPECT_EQ(answer.readableForm(), one.readable) << one.text;
        // For text that does not parse, hasList is left unchecked, so that column has no effect in
        // those rows.
        if (one.parses)
        {
            EXPECT_EQ(answer.hasList(), one.hasList) << one.text;
        }
    }
    // The brackets are balanced, so the nesting of 100000 arrays is the only ground for refusing
    // this text.
    const QByteArray deep = "{\"rc\":1,\"out\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    EXPECT_FALSE(ShelfListAnswer(deep).parses());
}

TEST(ShelfListAnswerTest, BooksAreReadInTheListsOrderWithTheirValuesAsTexts)
{
    // The keys stand out of their usual order, with both rc fields after the data they belong to.
    // The first bookId is above the largest signed 64-bit number and has more digits than a double
    // holds, so it comes out whole only if its digits are kept as text.
    const QByteArray text = R"({"out":[{"value":{"dolist":[
        {"bookId":12345678901234567890,"time":"2021/03/05 10:00:00","fileType":"1","extra":{"a":[1,{"b":[]}]},
         "title":"\u4e09\u4f53 \"A\"\\\/","cover":null,"className":true,"author":"作者","press":"出版社","filesize":2.5},
        {"fileType":1.0,"bookId":" 7 "},
        {"fileType":"x"}],"rc":"3"}},{"ignored":[]}],"text":"成功","rc":"1"})";
    const ShelfListAnswer answer(text);
    ASSERT_TRUE(answer.readableForm());
    int status = 0;
    ASSERT_TRUE(answer.status(status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(answer.head().value("text").toString(), QStringLiteral("成功"));
    EXPECT_EQ(answer.statedCount(), 3);
    EXPECT_EQ(answer.listedCount(), 3);
    EXPECT_EQ(ids(answer), QStringList({"12345678901234567890", " 7 ", ""}));
    EXPECT_EQ(ids(answer, 2).size(), 2);

    QList<ListedBook> books;
    QList<int> offsets;
    answer.forEachBook(3, [&](const ListedBook &book, int offset) {
        books.append(book);
        offsets.append(offset);
        return true;
    });
    ASSERT_EQ(books.size(), 3);
    const ListedBook &first = books[0];
    EXPECT_EQ(first.time, "2021/03/05 10:00:00");
    EXPECT_EQ(first.title, QStringLiteral("三体 \"A\"\\/"));
    EXPECT_TRUE(first.cover.isEmpty());
    EXPECT_EQ(first.className, "true");
    EXPECT_EQ(first.author, QStringLiteral("作者"));
    EXPECT_EQ(first.fileSize, "2.5");
    // The text "1" and the number 1.0 both give 1; "x" is no number and is refused.
    int fileType = -1;
    EXPECT_TRUE(first.fileTypeNumber(fileType));
    EXPECT_EQ(fileType, 1);
    EXPECT_TRUE(books[1].fileTypeNumber(fileType));
    EXPECT_EQ(fileType, 1);
    EXPECT_FALSE(books[2].fileTypeNumber(fileType));

    ListedBook again;
    ASSERT_TRUE(answer.bookAt(offsets[1], again));
    EXPECT_EQ(again.bookId, " 7 ");
}

TEST(ShelfListAnswerTest, KeysAreMatchedWholeAndAsTheirEscapesSpellThemInEveryRead)
{
    struct Case
    {
        const char *book;
        const char *id;
        const char *time;
        const char *title;
    };
    const Case cases[] = {
        {R"({"bookId":"1","time":"2021/01/01 00:00:00","title":"t"})", "1", "2021/01/01 00:00:00", "t"},
        {R"({"book\u0049d":"2","\u0074ime":"2021/02/02 00:00:00","titl\u0065":"t"})", "2", "2021/02/02 00:00:00", "t"},
        {R"({"bookIdx":"3","bookid":"4","time ":"x","Title":"y","":"z"})", "", "", ""},
        {R"({"time":"2021/03/03 00:00:00","bookId":"5","bookId":"6"})", "6", "2021/03/03 00:00:00", ""},
    };
    for (const Case &one : cases)
    {
        const ShelfListAnswer answer(QByteArray(R"({"rc":1,"out":[{"value":{"rc":1,"dolist":[)") + one.book + "]}}]}");
        ASSERT_TRUE(answer.readableForm()) << one.book;
        // A read of the keys alone must find the same bookId and time as a full read, but leaves
        // the title empty.
        for (const bool keysOnly : {false, true})
        {
            ListedBook read;
            answer.forEachBook(
                1,
                [&read](const ListedBook &book, int) {
                    read = book;
                    return true;
                },
                keysOnly);
            EXPECT_EQ(read.bookId, one.id) << one.book;
            EXPECT_EQ(read.time, one.time) << one.book;
            EXPECT_EQ(read.title, keysOnly ? "" : one.title) << one.book;
        }
    }
}
