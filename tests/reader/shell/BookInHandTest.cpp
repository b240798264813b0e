/*
 * Checks how BookInHand keeps its own record of the current book in step with the shelf saved on
 * disk. The fixture stores the same book for two users, sets changes through BookInHand, and reads
 * the shelf file back to see which user's entry changed. The last test follows the separate state
 * of a book being opened.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookInHand.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class BookInHandTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        shelf.setFileName(QString::fromStdString(WorkPath("book.xml")));
        // With b1 on both shelves, a write that looked up the book without its user would show in
        // the entry of u2.
        for (const char *user : {"u1", "u2"})
            shelf.addBook(makeAttributeMap({{"bookid", "b1"}, {"userid", user}, {"complete", "false"}}), "b1");
        ASSERT_EQ(shelf.save(), 0);
    }

    // Loads the file into a fresh shelf, so a value that was changed in memory but not saved does
    // not count.
    QString savedAttribute(const QString &userId, const QString &name)
    {
        DefaultShelf saved;
        saved.setFileName(QString::fromStdString(WorkPath("book.xml")));
        EXPECT_EQ(saved.load(), 0);
        return attributeValue(saved.findBook("userid", userId, "bookid", "b1"), name);
    }

    // Must stay above the next member: members are built in the order of their declaration, and
    // book takes the shelf in its constructor.
    DefaultShelf shelf;
    BookInHand book{shelf, [] { return QStringLiteral("u1"); }};
};

// An attribute goes to the user's shelf record; the record in hand takes it only when it is that book's.
TEST_F(BookInHandTest, AnAttributeIsSavedForTheUserAndKeptWhenTheBookIsInHand)
{
    const struct
    {
        const char *name;
        QString inHand;
        bool kept;
    } cases[] = {{"the book in hand", "b1", true}, {"another book in hand", "b9", false}};
    for (const auto &c : cases)
    {
        // Both cases begin with "false" in the record; with b9 in hand it has to stay that way
        // while the shelf entry of b1 changes.
        book.setRecord(readertest::bookRecord({{"bookid", c.inHand}, {"complete", "false"}}));
        // Made anew in each case, so the count of one applies to a single call. The signal comes
        // even when the record in hand is a different book.
        QSignalSpy written(&book, &BookInHand::attributeSet);
        book.setAttribute("b1", "complete", "true");
        EXPECT_EQ(book.record().complete == "true", c.kept) << c.name;
        EXPECT_EQ(savedAttribute("u1", "complete"), "true") << c.name;
        EXPECT_EQ(savedAttribute("u2", "complete"), "false") << c.name;
        EXPECT_EQ(written.count(), 1) << c.name;
        // Puts the shelf entry back, so that the next case has a value to change again.
        shelf.setAttribute(shelf.findBook("userid", "u1", "bookid", "b1"), "complete", "false");
    }
}

TEST_F(BookInHandTest, AttributesOfTheBookInHandGoToItsRecordAndTheShelf)
{
    book.setRecord(readertest::bookRecord({{"bookid", "b1"}}));
    book.setAttributes({{"download", "-1"}, {"downprogress", "40"}});
    EXPECT_EQ(book.record().download, "-1");
    EXPECT_EQ(book.record().downProgress, "40");
    EXPECT_EQ(savedAttribute("u1", "downprogress"), "40");
    // The other user's entry was created without this attribute, so an empty text shows that it
    // was not touched.
    EXPECT_EQ(savedAttribute("u2", "downprogress"), "");

    // A book not on the user's shelf keeps them in its record only.
    book.setRecord(readertest::bookRecord({{"bookid", "b7"}}));
    book.setAttributes({{"download", "1"}});
    EXPECT_EQ(book.record().download, "1");
}

TEST_F(BookInHandTest, AnOpeningEndsOnceAndTheShelfShowsAtFirst)
{
    EXPECT_TRUE(book.isOnShelf());
    EXPECT_FALSE(book.isOpening());
    book.setOpening(QStringLiteral("b1"));
    EXPECT_EQ(book.openingBookId(), std::optional<QString>("b1"));
    // An empty id is still an opening, so whether one is under way must be asked with isOpening
    // and not judged by the id's text.
    book.setOpening(QString());
    EXPECT_TRUE(book.isOpening()) << "an imported file is being opened too";
    book.endOpening();
    EXPECT_FALSE(book.isOpening());
}

} // namespace
