/*
 * Feeds decoded service answers to BookOperationsController and checks the signals it emits and
 * the shelf records it changes. The host callbacks supply the user, the folders, the category and
 * the borrow mode. Signal spies see only what is emitted after they are created, so tests place
 * them before or after the setup calls on purpose. Answers reach the controller directly, so no
 * network is involved.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/ServiceAnswer.h"
#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

// Builds one element of a booklist answer, with pda beside the nested book data. The spaces around
// pda are deliberate, as the merge test expects the attribute showfreepda to be exactly "true".
// The finished flag likewise ends up as the attribute complete.
QVariantMap listEntry(const QString &bookId, bool borrowed, bool finished = false)
{
    return {{"pda", " true "},
            {"ebookdata", QVariantMap{{"bookid", bookId},
                                      {"bookname", "Book " + bookId},
                                      {"author", "A"},
                                      {"press", "P"},
                                      {"sjflag", true},
                                      {"ifBorrow", borrowed},
                                      {"ifreadfinish", finished}}}};
}

class BookOperationsControllerTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // The spies read these arguments back.
        qRegisterMetaType<QMessageBox::Icon>();
        qRegisterMetaType<QMap<QString, QString>>();
        // The folder has to exist before the shelf file or a catalogue can be written into it.
        QDir().mkpath(dataRoot());
        shelf.setFileName(dataRoot() + "/shelf.xml");
        // The callbacks are matched by position, so their order matters. They read the fixture's
        // members when called, which lets a test switch borrowMode between two answers.
        controller.setHost({[] { return QStringLiteral("u1"); }, [this] { return dataRoot(); },
                            [this](const QString &bookId) { return dataRoot() + "/" + bookId; },
                            [] { return QStringLiteral("小说"); }, [this] { return borrowMode; },
                            [] { return 0; }, [this] { ++dropped; }});
    }

    // Puts a book on the shelf through the controller's own entry point, so later steps start from
    // a record it made itself.
    void list(const QString &bookId, bool borrowed = false)
    {
        controller.addListedBook({{"booklist", QVariantList{listEntry(bookId, borrowed)}}});
    }

    DefaultShelf shelf;
    // Built from the shelf, which therefore has to be declared first.
    BookOperationsController controller{shelf};
    bool borrowMode = false;
    int dropped = 0;
};

TEST_F(BookOperationsControllerTest, AListedBookJoinsTheShelfInTheShownCategoryAndAsksForWhatCompletesIt)
{
    QSignalSpy listed(&controller, &BookOperationsController::signal_bookListed);
    QSignalSpy attributes(&controller, &BookOperationsController::signal_attribute);
    QSignalSpy buttons(&controller, &BookOperationsController::signal_bookButtonWanted);
    QSignalSpy catalogues(&controller, &BookOperationsController::signal_catalogueWanted);
    QSignalSpy moves(&controller, &BookOperationsController::signal_bookMoved);
    QSignalSpy expiry(&controller, &BookOperationsController::signal_expiryWanted);
    // The spies above are already listening, so the signals of this one call are counted in full.
    list("b1");
    ASSERT_EQ(shelf.indexOfBook("u1", "b1"), 0);
    ASSERT_EQ(listed.size(), 1);
    ASSERT_EQ(attributes.size(), 1);
    // The signal carries the book id, the attribute name and the value, in that order. The
    // category is the one the host callback reports as shown.
    EXPECT_EQ(attributes[0][1].toString(), "classify");
    EXPECT_EQ(attributes[0][2].toString(), QStringLiteral("小说"));
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_EQ(catalogues.size(), 1);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0][1].toString(), QStringLiteral("小说"));
    // The book is not borrowed and borrowMode is off, so no loan time is asked for.
    EXPECT_EQ(expiry.size(), 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(controller.serviceBooks().size(), 1);
}

TEST_F(BookOperationsControllerTest, AListedBookWhoseIdCannotNameAFileIsSkipped)
{
    QSignalSpy listed(&controller, &BookOperationsController::signal_bookListed);
    // The id becomes part of folder and file names. Joined to the data root, this one would point
    // outside it, so neither a record nor a signal may result.
    list("../b1");
    EXPECT_EQ(listed.size(), 0);
    EXPECT_EQ(shelf.bookCount(), 0);
}

TEST_F(BookOperationsControllerTest, MergingTheListRefreshesRecordsAndAsksForLoanTimesOfBorrowedBooks)
{
    // Both books are listed before the spies exist, so the counts below belong to the merges
    // alone.
    list("b1");
    list("b2");
    borrowMode = true;
    QSignalSpy expiry(&controller, &BookOperationsController::signal_expiryWanted);
    QSignalSpy merged(&controller, &BookOperationsController::signal_listMerged);
    // Three entries for three situations: b1 is borrowed and shelved, b2 is shelved but not
    // borrowed, and b9 is borrowed but has no shelf record.
    controller.mergeBookList({{"booklist", QVariantList{listEntry("b1", true, true), listEntry("b2", false), listEntry("b9", true)}}});
    ASSERT_EQ(expiry.size(), 1);
    // One signal carries the whole list of ids. b9 is left out because it is not on the shelf,
    // though it still counts among the three service books below.
    EXPECT_EQ(expiry[0][0].toStringList(), QStringList{"b1"});
    // While loan times are being asked for, the merge is not yet reported as done. The second
    // merge, with borrowMode off, asks for none and reports at once.
    EXPECT_EQ(merged.size(), 0);
    const QDomNamedNodeMap b1 = shelf.findBook("userid", "u1", "bookid", "b1");
    EXPECT_EQ(attributeValue(b1, "returned"), "false");
    EXPECT_EQ(attributeValue(b1, "showfreepda"), "true");
    EXPECT_EQ(attributeValue(b1, "complete"), "true");
    // A book that is not borrowed gets no returned attribute at all, which reads back as an empty
    // string and not as "true".
    EXPECT_EQ(attributeValue(shelf.findBook("userid", "u1", "bookid", "b2"), "returned"), "");
    EXPECT_EQ(controller.serviceBooks().size(), 3);

    borrowMode = false;
    controller.mergeBookList({{"booklist", QVariantList{listEntry("b1", true)}}});
    // Spies accumulate, so a count still at one means the second merge asked for no loan times,
    // although b1 is borrowed.
    EXPECT_EQ(expiry.size(), 1);
    EXPECT_EQ(merged.size(), 1);
}

TEST_F(BookOperationsControllerTest, SmallAnswersBecomeAttributesOfTheBookAsked)
{
    QSignalSpy attributes(&controller, &BookOperationsController::signal_attribute);
    ServiceAnswer role;
    role.values = {{"totalpage", "321"}};
    controller.roleInfoAnswered("b1", role);
    ServiceAnswer button;
    button.values = {{"detaildata", QVariantMap{{"buyoutflag", true}}}};
    controller.bookButtonAnswered("b1", button);
    ASSERT_EQ(attributes.size(), 2);
    // The service's totalpage is stored as totalpagecount, and the buyoutflag below as fullbook,
    // with its boolean turned into the text "true".
    EXPECT_EQ(attributes[0], (QList<QVariant>{"b1", "totalpagecount", "321"}));
    EXPECT_EQ(attributes[1], (QList<QVariant>{"b1", "fullbook", "true"}));
}

TEST_F(BookOperationsControllerTest, ACatalogueIsWrittenForTheBookItsRequestNamed)
{
    QDir().mkpath(dataRoot() + "/b1");
    ServiceAnswer answer;
    // The answer's values name no book, so the context kept from the request is what selects the
    // folder and the file name b1.dat.
    answer.context = "b1";
    answer.values = {{"cataloglist", QVariantList{QVariantMap{{"title", "one"}}}}};
    controller.catalogueAnswered(answer);
    EXPECT_TRUE(QFile::exists(dataRoot() + "/b1/b1.dat"));
}

TEST_F(BookOperationsControllerTest, EachAnswerToABookOperationLeadsToItsStep)
{
    // Names the expected outcome of a case. The checks in the loop derive the count of each signal
    // from it, so a signal that belongs to another step also fails the case.
    enum Step
    {
        Tip,
        Renewal,
        Offers,
        Refused,
        WholeBook,
        NoAddress,
        Listing,
        BorrowedThenDownload,
        Recommendation,
    };
    // The hours are padded with spaces, and the attribute must come out as "48".
    const QVariantMap borrowed{{"borrowsuccess", true}, {"readHour", " 48 "}, {"renew", true}};
    // The condition picks the kind of operation, then the status, the whole-book flag and
    // borrowinfo pick the step. With condition 1 and status -1, a whole-book request is refused
    // while another one leads to offers. With status 1 and a successful borrowing, the same flag
    // separates WholeBook from BorrowedThenDownload.
    const struct
    {
        int condition;
        int status;
        bool whole;
        QVariantMap values;
        Step step;
    } cases[] = {
        {2, 1, false, {}, Tip},
        {3, 1, false, {{"renewtime", "72"}}, Renewal},
        {1, -1, false, {{"borrowinfo", QVariantMap{{"reserve", true}}}}, Offers},
        {1, -1, true, {{"borrowinfo", QVariantMap{{"borrowsuccess", false}}}}, Refused},
        {1, 1, true, {{"borrowinfo", borrowed}}, WholeBook},
        {0, 1, false, {}, NoAddress},
        {0, 1, false, {{"downinfo", QVariantMap{{"bookurl", "http://127.0.0.1:1/b"}}}}, Listing},
        {1, 1, false, {{"borrowinfo", borrowed}}, BorrowedThenDownload},
        {1, 1, false, {{"borrowinfo", QVariantMap{{"borrowsuccess", false}}}}, Recommendation},
    };
    for (const auto &c : cases)
    {
        // The controller works on this very object, as the checks on it at the end of the loop
        // show. A new one is set for each case before the answer arrives.
        DownloadFlow::State state;
        state.fullDownload = c.whole;
        state.operationPending = true;
        controller.setDownloadState(state);
        // New spies for each case start from zero, although the controller is shared by them all.
        QSignalSpy tips(&controller, &BookOperationsController::signal_tip);
        QSignalSpy rearmed(&controller, &BookOperationsController::signal_offerBoxRearmed);
        QSignalSpy offers(&controller, &BookOperationsController::signal_offerWanted);
        QSignalSpy messages(&controller, &BookOperationsController::signal_message);
        QSignalSpy attributes(&controller, &BookOperationsController::signal_bookAttributes);
        QSignalSpy whole(&controller, &BookOperationsController::signal_wholeBookWanted);
        QSignalSpy listing(&controller, &BookOperationsController::signal_downloadAddressKnown);
        QSignalSpy operations(&controller, &BookOperationsController::signal_bookOperation);
        QSignalSpy back(&controller, &BookOperationsController::signal_backToShelf);
        ServiceAnswer reply;
        reply.status = c.status;
        reply.message = QStringLiteral("消息");
        reply.values = c.values;
        controller.operationAnswered(reply, c.condition, "b1");
        const int step = c.step;
        // A tip comes together with the rearming of the offer box, one signal each, hence two.
        EXPECT_EQ(tips.size() + rearmed.size(), c.step == Tip ? 2 : 0) << step;
        EXPECT_EQ(offers.size(), c.step == Offers || c.step == Recommendation ? 1 : 0) << step;
        if (!offers.isEmpty())
        {
            EXPECT_EQ(offers[0][1].toInt(), c.step == Offers ? 6 : 4) << step;
        }
        // The renewal ends as a message here: the text is just 消息 and the shelf has no b1. The
        // renewal test below, with a listed book and 续借成功, gets a tip instead.
        EXPECT_EQ(messages.size(), c.step == Refused || c.step == NoAddress || c.step == Renewal ? 1 : 0) << step;
        EXPECT_EQ(whole.size(), c.step == WholeBook ? 1 : 0) << step;
        EXPECT_EQ(listing.size(), c.step == Listing ? 1 : 0) << step;
        // One Download-type step is made of two signals, the book operation and the return to the
        // shelf.
        EXPECT_EQ(operations.size() + back.size(), c.step == BorrowedThenDownload ? 2 : 0) << step;
        EXPECT_EQ(attributes.size(), c.step == WholeBook || c.step == BorrowedThenDownload ? 1 : 0) << step;
        if (!attributes.isEmpty())
        {
            const auto values = attributes[0][0].value<QMap<QString, QString>>();
            EXPECT_EQ(values.value("readEnableHour"), "48") << step;
        }
        EXPECT_EQ(state.requested, c.step == WholeBook) << step;
        // BorrowedThenDownload starts with the flag false and must end with it true. Refused
        // starts with it true and must end with it false.
        EXPECT_EQ(state.fullDownload, c.step == WholeBook || c.step == BorrowedThenDownload) << step;
        // Starts as true in all cases, and only a refusal clears it.
        EXPECT_EQ(state.operationPending, c.step != Refused) << step;
    }
}

TEST_F(BookOperationsControllerTest, ARenewedLoanGetsItsNewHoursOnTheShelf)
{
    // The new hours are written to an existing record, so the book is listed first, and before the
    // spies so that its own signals are not counted.
    list("b1");
    QSignalSpy changed(&controller, &BookOperationsController::signal_recordChanged);
    QSignalSpy tips(&controller, &BookOperationsController::signal_tip);
    ServiceAnswer reply;
    reply.status = 1;
    reply.message = QStringLiteral("续借成功");
    reply.values = {{"renewtime", " 72 "}};
    controller.operationAnswered(reply, 3, "b1");
    const QDomNamedNodeMap record = shelf.findBook("userid", "u1", "bookid", "b1");
    EXPECT_EQ(attributeValue(record, "readEnableHour"), "72");
    // A renewed loan is marked as no longer renewable, along with its new hours.
    EXPECT_EQ(attributeValue(record, "renewenable"), "false");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(tips.size(), 1);
}

} // namespace
