/*
 * Checks the wrapper that loads the Folvex library at run time and calls its functions by name.
 * The real library is used for opening, laying out and reading books and containers; a fake one
 * that lacks a function, and a path with no library, show the failures. A book is used in a fixed
 * order: set the path, open it, set the page size, paginate, then ask for pages. The fixture's
 * prompter records each message, so the tests can check both which messages appear and that none
 * do.
 */
#include "reader/engine/EbookLibrary.h"

#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

using readertest::fakeFolvexPath;
using readertest::realFolvexPath;

class EbookLibraryTest : public readertest::ReaderTest
{
protected:
    QString workFile(const char *name) const { return QString::fromStdString(WorkPath(name)); }
};

TEST_F(EbookLibraryTest, OpensPaginatesAndRendersARealBook)
{
    const QString book = workFile("book.qvbf");
    ASSERT_TRUE(readertest::makeSyntheticBook(book, 200));
    EbookLibrary library;
    ASSERT_TRUE(library.isLoaded());
    EXPECT_EQ(EbookLibrary::defaultLibraryPath(), realFolvexPath());
    // Before a book is open there is no count, which -1 tells apart from a book with no
    // paragraphs.
    EXPECT_EQ(library.paragraphCount(), -1);
    library.setFilePath(book);
    ASSERT_TRUE(library.open("1001"));
    EXPECT_EQ(library.paragraphCount(), 200);
    EXPECT_FALSE(library.paragraphText(0).isEmpty());

    library.setPageSize(600, 800);
    int pages = library.paginate();
    ASSERT_GT(pages, 1);
    // All presets were zero: every one got its default before the layout.
    EXPECT_EQ(library.metrics(0).fullWidth, 31);
    EXPECT_EQ(library.metrics(0).lineHeight, 46);
    EXPECT_EQ(library.metrics(5).fullWidth, 21);
    EXPECT_EQ(library.metrics(5).remarkWidth, 19);

    QString html = library.pageHtml(0);
    EXPECT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.contains('<'));
    QString text = library.pageText(0);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(library.paragraphText(0).left(4)));
    // Starting at 7 shows that the zeros below were written by the call and not left over.
    int paragraph = 7;
    int character = 7;
    library.pageInfo(0, paragraph, character);
    EXPECT_EQ(paragraph, 0);
    EXPECT_EQ(character, 0);
    // Past the last page both values are set to -1 instead of keeping those of the earlier call.
    library.pageInfo(pages + 5, paragraph, character);
    EXPECT_EQ(paragraph, -1);
    EXPECT_EQ(character, -1);
    EXPECT_EQ(library.pageHtml(pages + 5), "");
    // The book's images are read from its file at the places the library gives.
    EXPECT_FALSE(library.imageData(0).isEmpty());
    EXPECT_TRUE(library.imageData(100000).isEmpty());
    library.closeBook();
    EXPECT_FALSE(library.isOpen());
    EXPECT_TRUE(prompter().prompts().isEmpty()) << prompter().texts().join('|').toStdString();
}

TEST_F(EbookLibraryTest, PresetsThatWereSetAreKept)
{
    const QString book = workFile("book.qvbf");
    ASSERT_TRUE(readertest::makeSyntheticBook(book, 30));
    EbookLibrary library;
    library.setFilePath(book);
    ASSERT_TRUE(library.open("7"));
    // The last argument is the preset, 2 here and 3 in the next call. A preset with at least one
    // value set is kept as a whole: the line height of 0 in preset 2 is not filled in, whereas the
    // untouched preset 4 gets its default when the book is paginated.
    library.setMetrics(18, 20, 9, 20, 0, 2);
    library.setLayoutPreset(1, 0, 0, 0, 0, 3);
    library.setDefaultMetrics(6);
    library.setPageSize(400, 500);
    EXPECT_EQ(library.pageSize(), QSize(400, 500));
    EXPECT_GT(library.paginate(), 0);
    EXPECT_EQ(library.metrics(2).fullWidth, 18);
    EXPECT_EQ(library.metrics(2).lineHeight, 0);
    EXPECT_EQ(library.metrics(3).fullWidth, 1);
    EXPECT_EQ(library.metrics(4).fullWidth, 13);
}

TEST_F(EbookLibraryTest, OnlyBookPathsServeImages)
{
    const QString book = workFile("book.bin");
    ASSERT_TRUE(readertest::makeSyntheticBook(book, 30));
    EbookLibrary library;
    library.setFilePath(book);
    ASSERT_TRUE(library.open("5"));
    // The book opens under any name, but images are served by path: the same bytes give none as
    // book.bin and do give one as book.qvbf.prev.
    EXPECT_TRUE(library.imageData(0).isEmpty());
    ASSERT_TRUE(QFile::copy(book, workFile("book.qvbf.prev")));
    EbookLibrary preview;
    preview.setFilePath(workFile("book.qvbf.prev"));
    ASSERT_TRUE(preview.open("5"));
    EXPECT_FALSE(preview.imageData(0).isEmpty());
}

TEST_F(EbookLibraryTest, AFileThatIsNoBookDoesNotOpen)
{
    const QString path = workFile("not-a-book.qvbf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, no book");
    file.close();
    EbookLibrary library;
    library.setFilePath(path);
    EXPECT_FALSE(library.open("1"));
    EXPECT_FALSE(library.isOpen());
    library.setFilePath(workFile("missing.qvbf"));
    EXPECT_FALSE(library.open("1"));
    // A file that cannot be opened is told by the return value alone; messages are kept for
    // trouble with the library itself.
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

TEST_F(EbookLibraryTest, MissingLibraryIsReportedOnceAndEveryCallIsMissing)
{
    const QString path = workFile("nowhere/libFolvex.so");
    EbookLibrary library(path);
    EXPECT_FALSE(library.isLoaded());
    // The constructor reports the failed load once. After that, a call to a function that cannot
    // be found adds a message with its name.
    ASSERT_EQ(prompter().prompts().size(), 1);
    const Prompt &prompt = prompter().prompts()[0];
    EXPECT_EQ(prompt.title, "错误");
    EXPECT_EQ(prompt.icon, QMessageBox::Critical);
    EXPECT_TRUE(prompt.text.startsWith(path + "\n无法打开\n错误码：")) << prompt.text.toStdString();
    EXPECT_TRUE(prompt.text.contains("错误信息：")) << prompt.text.toStdString();

    library.setFilePath(workFile("book.qvbf"));
    EXPECT_FALSE(library.open("1"));
    EXPECT_EQ(prompter().prompts().last().text, "函数OpenQVBF无法打开");
    EXPECT_EQ(library.ebkPageCount(), -1);
    EXPECT_EQ(prompter().prompts().last().text, "函数GetEBKPageCount无法打开");
}

TEST_F(EbookLibraryTest, ALibraryLackingAnExportIsLetGo)
{
    const QString container = workFile("book.ebk");
    QFile file(container);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 fake");
    file.close();
    EbookLibrary library(fakeFolvexPath("lacking"));
    ASSERT_TRUE(library.isLoaded());
    library.setFilePath(container);
    // The container holds only a few bytes of text, so the 7 is the fake library's own answer.
    EXPECT_EQ(library.ebkPageCount(), 7);
    EXPECT_EQ(library.partNumber(7, 3), 3);
    EXPECT_TRUE(prompter().prompts().isEmpty());

    // The missing function is noticed only when it is first called. That call fails, shows one
    // message and releases the library.
    EbkBuffer buffer = library.ebkBuffer(0);
    EXPECT_EQ(buffer.status(), EbkBuffer::Status::Failed);
    EXPECT_EQ(prompter().texts(), QStringList{"函数GetEBKBuffer无法打开"});
    EXPECT_FALSE(library.isLoaded());
    // Released: even the functions it has are no longer used.
    EXPECT_EQ(library.ebkPageCount(), -1);
    // This call returns -1 without a message, while the calls before and after it each add one,
    // which makes three in the list below.
    EXPECT_EQ(library.paragraphCount(), -1);
    EXPECT_EQ(library.pageHtml(0), "");
    EXPECT_EQ(prompter().texts(),
              (QStringList{"函数GetEBKBuffer无法打开", "函数GetEBKPageCount无法打开", "函数PageHtml无法打开"}));
}

TEST_F(EbookLibraryTest, DestroyingALetGoLibraryAsksNothing)
{
    {
        EbookLibrary library(fakeFolvexPath("lacking"));
        library.setFilePath(workFile("book.ebk"));
        library.ebkBuffer(0);
    }
    {
        EbookLibrary library(workFile("nowhere/libFolvex.so"));
    }
    EXPECT_EQ(prompter().prompts().size(), 2);
}

TEST_F(EbookLibraryTest, TheMessageOfAWorkerIsShownOnTheGuiThread)
{
    EbookLibrary library(fakeFolvexPath("lacking"));
    library.setFilePath(workFile("book.ebk"));
    // The worker only queues its message. After wait() nothing has been shown yet, and it appears
    // once the GUI thread handles its events.
    QThread *worker = QThread::create([&library] { library.ebkBuffer(0); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(prompter().prompts().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter().texts(), QStringList{"函数GetEBKBuffer无法打开"});
}

TEST_F(EbookLibraryTest, ContainerPartsComeBackAsOwnedBuffers)
{
    const QString container = workFile("sample.ebk");
    // Four pages are few enough to fit in one part, so part 0 is loaded and asking for part 1
    // answers NoPart, which is not a failure.
    ASSERT_EQ(readertest::convertPdfToContainer(readertest::writeExamplePdf(workFile("four.pdf"), 4), container), 1);
    EbookLibrary library;
    library.setFilePath(container);
    EXPECT_EQ(library.ebkPageCount(), 4);
    EbkBuffer part = library.ebkBuffer(0);
    ASSERT_EQ(part.status(), EbkBuffer::Status::Loaded);
    EXPECT_TRUE(part.bytes().startsWith("%PDF"));
    EXPECT_EQ(library.ebkBuffer(1).status(), EbkBuffer::Status::NoPart);
    // The buffer goes back through the library it came from, and its pointer is cleared so that
    // the freed bytes cannot be reached through it.
    library.freeBuffer(part);
    EXPECT_EQ(part.data(), nullptr);
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

} // namespace
