/*
 * Exercises moving, deleting and importing books, and the texts of the requests that go with such
 * changes. The fixture saves a shelf of three service books and one local book and shows it in a
 * page over a list; the actions work on that same shelf and page, so a test can check their return
 * value, the shelf in memory and the list's rows. What reached the disk is checked by loading the
 * shelf file into a second shelf. Import tests write real files into a work folder and watch which
 * of them survive a deletion.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/shell/OfflineQueueFile.h"
#include "reader/shell/ShelfActions.h"
#include "reader/view/ShelfBookMenu.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/engine/PdfFixtures.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/HostilePdf.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Category A holds service book 1 and the local l.pdf, category B holds service books 2 and 3, and
// all four belong to user u1. The tests count on this split, for example when a move to B must
// skip book 2.
class ShelfActionsTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_shelf.setFileName(DataFolder::current().bookShelfFile());
        m_shelf.createClassify("A");
        m_shelf.createClassify("B");
        add("1", "A", "/x/1.ebk");
        add("2", "B", "/x/2.ebk");
        add("3", "B", "/x/3.ebk");
        // The local book has no bookid and is added under an empty id, so an action that reports
        // ids has nothing to report for it.
        m_shelf.addBook(makeAttributeMap({{"userid", "u1"}, {"local", "true"}, {"classify", "A"}, {"filepath", "/x/l.pdf"}}), "");
        m_shelf.save();
        m_list.initUi(0, nullptr);
        m_page = std::make_unique<ShelfPage>(m_shelf, &m_list);
        m_page->setUserId("u1");
        m_page->reload(QStringLiteral("全部分类"));
    }
    // Adds a service book: local is false, and the same id goes into the bookid attribute and the
    // key argument.
    void add(const QString &id, const QString &category, const QString &path)
    {
        m_shelf.addBook(makeAttributeMap({{"bookid", id}, {"userid", "u1"}, {"local", "false"}, {"classify", category},
                                          {"filepath", path}, {"readenable", "true"}}),
                        id);
    }
    // Writes a one-page PDF under the work folder's docs and returns its path. The file is closed
    // when the function returns, so callers can read, copy or overwrite it at once. A file of that
    // name is replaced.
    QString pdfFile(const QString &name)
    {
        const QString path = QString::fromStdString(WorkPath("docs/" + name.toStdString()));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = pdffixtures::onePage("BT /F1 24 Tf 100 700 Td (Cover) Tj ET", pdffixtures::standardFonts());
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    DefaultShelf m_shelf;
    ShelfList m_list;
    // Declared last so that it is destroyed first: the page is built on m_shelf and m_list.
    std::unique_ptr<ShelfPage> m_page;
};

TEST_F(ShelfActionsTest, MovingSkipsBooksAlreadyThereAndReportsOnlyServiceBooks)
{
    ShelfActions actions(m_shelf, *m_page, dataRoot());
    int b = -1;
    ASSERT_TRUE(m_shelf.indexOfClassify("B", b));
    // Book 1 moves from A and is reported. Book 2 is in B already and is skipped. The local l.pdf
    // moves too, as the stored shelf shows below, but has no service id to report.
    EXPECT_EQ(actions.moveBooks({"/x/1.ebk", "/x/2.ebk", "/x/l.pdf"}, b), QStringList({"1"}));
    // A second shelf read from the same file shows that the move reached the disk without a save
    // by the test.
    DefaultShelf stored;
    stored.setFileName(DataFolder::current().bookShelfFile());
    stored.load();
    EXPECT_EQ(attributeValue(stored.findBook("userid", "u1", "bookid", "1"), "classify"), "B");
    EXPECT_EQ(attributeValue(stored.findBook("userid", "u1", "filepath", "/x/l.pdf"), "classify"), "B");
    EXPECT_TRUE(actions.moveBooks({"/x/2.ebk"}, b).isEmpty());
    const QVariantList moves = ShelfRequests::bookMoves(QString(), "B", {"1"});
    // The old category is the empty first argument of bookMoves, so it stands as an empty string
    // in the body instead of being left out.
    EXPECT_EQ(ShelfRequests::bookEditBody(moves), "lists=[{\"bookId\":\"1\",\"newBookShelfClassName\":\"B\",\"oldBookShelfClassName\":\"\"}]");
}

TEST_F(ShelfActionsTest, MovingToTheUnclassifiedEntryTakesBooksOutOfTheirCategory)
{
    ShelfActions actions(m_shelf, *m_page, dataRoot());
    int b = -1;
    ASSERT_TRUE(m_shelf.indexOfClassify("B", b));
    actions.moveBooks({"/x/1.ebk"}, b);
    // This index is no position among the categories but the entry for books without one. The move
    // is still reported, since the service has to learn of it as well.
    EXPECT_EQ(actions.moveBooks({"/x/1.ebk"}, kUnclassifiedIndex), QStringList({"1"}));
    DefaultShelf stored;
    stored.setFileName(DataFolder::current().bookShelfFile());
    stored.load();
    EXPECT_EQ(attributeValue(stored.findBook("userid", "u1", "bookid", "1"), "classify"), DefaultShelf::kUnclassified);
}

TEST_F(ShelfActionsTest, DeletionSplitsReleaseAndReturnAndSparesGuests)
{
    ShelfActions actions(m_shelf, *m_page, dataRoot());
    // After the paths, the first flag asks for the files to go too, the third marks a guest, and
    // the fourth sends service books to giveBack instead of release. The second is true in every
    // call here. A guest's deletion fills neither list.
    ShelfActions::Deletion guest = actions.deleteBooks({"/x/3.ebk"}, false, true, true, false);
    EXPECT_TRUE(guest.release.isEmpty() && guest.giveBack.isEmpty());
    // The local l.pdf is deleted along with book 2 but appears in neither list, since the service
    // holds nothing for it.
    ShelfActions::Deletion borrow = actions.deleteBooks({"/x/2.ebk", "/x/l.pdf"}, false, true, false, true);
    EXPECT_EQ(borrow.giveBack, QStringList({"/x/2.ebk"}));
    EXPECT_TRUE(borrow.release.isEmpty());
    ShelfActions::Deletion release = actions.deleteBooks({"/x/1.ebk"}, false, true, false, false);
    EXPECT_EQ(release.release, QStringList({"/x/1.ebk"}));
    // The three calls named all four books, 3, then 2 and l.pdf, then 1, so the guest's book has
    // left the shelf too. The list's model must have followed.
    EXPECT_EQ(m_shelf.bookCount(), 0);
    EXPECT_EQ(m_list.model()->rowCount(), 0);
}

TEST_F(ShelfActionsTest, ImportNamesTheChosenFileMakesACoverAndRefusesOtherFiles)
{
    ShelfActions actions(m_shelf, *m_page, dataRoot());
    const QString paper = pdfFile(QStringLiteral("论文.pdf"));
    // An index of -1 files the book under "未分类", as the classify check below shows. The title
    // returned is the file name without its suffix.
    EXPECT_EQ(actions.importPdfs({paper}, -1), QStringList({QStringLiteral("论文")}));
    const QDomNamedNodeMap book = m_shelf.findBook("userid", "u1", "booknameori", QStringLiteral("论文"));
    ASSERT_FALSE(book.isEmpty());
    // The record names the file where it lies; no second copy is made anywhere in the data folder.
    EXPECT_EQ(attributeValue(book, "filepath"), QFileInfo(paper).absoluteFilePath());
    QDirIterator pdfs(dataRoot(), {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    // The message calls next(), which gtest evaluates only when the expectation fails, and so only
    // when there is an entry to name.
    EXPECT_FALSE(pdfs.hasNext()) << pdfs.next().toStdString();
    EXPECT_TRUE(QFileInfo::exists(attributeValue(book, "bookcover")));
    // A file of the same name from another folder gets a cover of its own.
    const QString other = QString::fromStdString(WorkPath("other"));
    QDir().mkpath(other);
    ASSERT_TRUE(QFile::copy(paper, other + QStringLiteral("/论文.pdf")));
    // Title and content equal those of the first import and only the path differs, yet the book is
    // added: a duplicate is recognised by its path.
    EXPECT_EQ(actions.importPdfs({other + QStringLiteral("/论文.pdf")}, -1).size(), 1);
    const QString otherCover =
        attributeValue(m_shelf.findBook("userid", "u1", "filepath", other + QStringLiteral("/论文.pdf")), "bookcover");
    EXPECT_TRUE(QFileInfo::exists(otherCover));
    EXPECT_NE(otherCover, attributeValue(book, "bookcover"));
    EXPECT_EQ(attributeValue(book, "classify"), QStringLiteral("未分类"));
    EXPECT_EQ(attributeValue(book, "local"), "true");

    // Again into "未分类": already there. Into A: moved.
    EXPECT_TRUE(actions.importPdfs({paper}, -1).isEmpty());
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("《论文》已在书架中。"));
    int a = -1;
    ASSERT_TRUE(m_shelf.indexOfClassify("A", a));
    // The suffix says PDF but the content is plain text, so the refusal must come from looking
    // into the file. The docs folder exists already because pdfFile made it above.
    const QString notes = QString::fromStdString(WorkPath("docs/notes.pdf"));
    QFile text(notes);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text");
    // Closed before the import, so that the text is on disk when the file is read.
    text.close();
    EXPECT_TRUE(actions.importPdfs({notes}, a).isEmpty());
    EXPECT_TRUE(prompter().texts().last().contains("notes.pdf"));
}

// A PDF whose cover would crash the reader (a calculator function nested 100000 deep) or hold it for hours
// (Type 3 glyphs nested thirty deep) is imported all the same, and the window goes on answering its
// timers while the cover is drawn.
TEST_F(ShelfActionsTest, ImportingAHostilePdfNeitherEndsTheReaderNorHoldsItsWindow)
{
    ShelfActions actions(m_shelf, *m_page, dataRoot());
    const std::pair<QString, std::string> files[] = {
        {QStringLiteral("函数"), testsupport::MakeNestedCalculatorPdf(100000)},
        {QStringLiteral("字形"), testsupport::MakeNestedType3Pdf(30, 3)},
    };
    for (const auto &[name, bytes] : files)
    {
        const QString path = QString::fromStdString(WorkPath("docs/" + name.toStdString() + ".pdf"));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        // An interval of 0 makes the timer fire whenever events are processed. The test runs no
        // event loop of its own, so a tick can only come from importPdfs processing events before
        // it returns.
        tick.start(0);
        EXPECT_EQ(actions.importPdfs({path}, -1), QStringList({name}));
        tick.stop();
        EXPECT_GT(ticks, 0) << name.toStdString();
    }
}

// "同时删除源文件": an imported book goes with its file only when the person asks so; without the option the
// file stays. A file that is no PDF any more is left alone, and so is one the shelf never named.
TEST_F(ShelfActionsTest, DeletingAnImportRemovesItsFileOnlyWhenAsked)
{
    ShelfActions actions(m_shelf, *m_page, dataRoot());
    const QString kept = pdfFile(QStringLiteral("kept.pdf"));
    const QString gone = pdfFile(QStringLiteral("gone.pdf"));
    const QString replaced = pdfFile(QStringLiteral("replaced.pdf"));
    const QString beside = pdfFile(QStringLiteral("beside.pdf"));
    // The fourth file, beside, is left out on purpose: it lies in the same folder but no record
    // names it.
    ASSERT_EQ(actions.importPdfs({kept, gone, replaced}, -1).size(), 3);
    const auto pathOf = [this](const QString &title) {
        return attributeValue(m_shelf.findBook("userid", "u1", "booknameori", title), "filepath");
    };
    // The deletions below go by path, so the recorded path must equal the chosen one; otherwise
    // they would match no book and a file that stays would prove nothing.
    ASSERT_EQ(pathOf("kept"), kept);
    ASSERT_EQ(pathOf("gone"), gone);

    actions.deleteBooks({kept}, false, true, false, false);
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(m_shelf.findBook("userid", "u1", "booknameori", "kept").isEmpty());

    actions.deleteBooks({gone}, true, true, false, false);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(m_shelf.findBook("userid", "u1", "booknameori", "gone").isEmpty());

    // Opening with WriteOnly empties the file, so the path the shelf recorded now leads to plain
    // text.
    QFile text(replaced);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text now");
    text.close();
    actions.deleteBooks({replaced}, true, true, false, false);
    EXPECT_TRUE(QFileInfo::exists(replaced));
    // A service book deleted with its files takes only its own folder.
    actions.deleteBooks({"/x/1.ebk", beside}, true, true, false, false);
    EXPECT_TRUE(QFileInfo::exists(beside));
}

// A book imported as a copy by an earlier version: deleted with its files, the copy and the file it was
// made from go; without, both stay.
TEST_F(ShelfActionsTest, DeletingAnEarlierCopiedImportRemovesTheCopyAndItsSourceOnlyWhenAsked)
{
    ShelfActions actions(m_shelf, *m_page, dataRoot());
    for (const bool withFiles : {false, true})
    {
        SCOPED_TRACE(withFiles);
        // The bool becomes 0 or 1 in the names, source0.pdf and source1.pdf, so the files of the
        // first round, which stay, do not get in the way of the second.
        const QString source = pdfFile(QStringLiteral("source%1.pdf").arg(withFiles));
        const QString copy = dataRoot() + QStringLiteral("/imports/0123456789abcdef/source%1.pdf").arg(withFiles);
        QDir().mkpath(QFileInfo(copy).path());
        ASSERT_TRUE(QFile::copy(source, copy));
        // importPdfs makes no copy, so the record is built by hand: filepath names the copy inside
        // the data folder and sourcepath the file it was made from.
        m_shelf.addBook(
            makeAttributeMap({{"userid", "u1"}, {"filepath", copy}, {"local", "true"}, {"sourcepath", source}}), "");
        actions.deleteBooks({copy}, withFiles, true, false, false);
        // Copy and source share one fate, decided by withFiles alone, while the record goes in
        // both rounds.
        EXPECT_EQ(QFileInfo::exists(copy), !withFiles);
        EXPECT_EQ(QFileInfo::exists(source), !withFiles);
        EXPECT_TRUE(m_shelf.findBook("userid", "u1", "filepath", copy).isEmpty());
    }
}

TEST_F(ShelfActionsTest, OfflineCategoryChangesAreQueued)
{
    const QString queue = dataRoot() + "/books/u1/offline.dat";
    QDir().mkpath(dataRoot() + "/books/u1");
    ASSERT_TRUE(appendOfflineEntry(queue, "classopr", ShelfRequests::classifyOperation(1, "A", "C")));
    QFile file(queue);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The queue file is a JSON object with one list for each kind of entry, here "classopr". The
    // first append to a file that does not exist yet must give a list of one.
    const QVariantList entries = parseJson(file.readAll()).toMap().value("classopr").toList();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toMap(), (QVariantMap{{"operateType", 1}, {"newBookShelfClassName", "C"}, {"oldBookShelfClassName", "A"}}));
}

TEST(ShelfRequestsTest, BodiesAsTheServiceReadsThem)
{
    EXPECT_EQ(ShelfRequests::deleteHistoryBody({"12", "57"}), "id=12,57");
    // The page size comes before the page number in the arguments: 5 becomes ps and 2 becomes pn.
    EXPECT_EQ(ShelfRequests::readHistoryBody(0, 5, 2, QString()), "finishflag=0&ps=5&pn=2&getcount=1&word=");
    // The whole body is encoded as GBK and the category names stand in it raw, without percent
    // encoding.
    EXPECT_EQ(ShelfRequests::classifyEditBody(1, QStringLiteral("文学"), "B"),
              QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("oldBookShelfClassName=文学&newBookShelfClassName=B&operateType=1")));
    // Compared after parsing, so the order of the keys in the JSON text does not matter.
    EXPECT_EQ(parseJson(ShelfRequests::bookListBody("t", {"1", "2"})).toMap(),
              (QVariantMap{{"SessionId", "t"}, {"BookIDList", QVariantList{"1", "2"}}}));
    // The spelling of the keys differs from request to request (BookId, bookruid, bookid;
    // SessionId, SessionID, sessionid), so these bodies are compared letter by letter.
    EXPECT_EQ(ShelfRequests::catalogueBody("9"), "Streamingreadflag=false&BookId=9");
    EXPECT_EQ(ShelfRequests::roleInfoBody("9"), "bookruid=9&sessionid=&obj=0");
    EXPECT_EQ(ShelfRequests::readRuleBody("9", "t"), "bookruid=9&SessionID=t");
    EXPECT_EQ(ShelfRequests::syncBookBody("9"), "bookid=9");
    EXPECT_EQ(ShelfRequests::bookButtonBody("9", "1.0", "wifi", "t"), "BookId=9&version=1.0&networktype=wifi&SessionId=t");
}

} // namespace
