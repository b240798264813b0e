#pragma once

// What every journey of the reader needs: a machine of its own (a fresh data folder) logged in by
// typing into the login dialog, the shelf tiles clicked as a person clicks them, and what the stand-in
// service holds afterwards.

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ScriptedPrompter.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/MyWebView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/ShelfEntry.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/view/ReadingBook.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

namespace readertest
{

class JourneyTest : public ShellServiceTest
{
protected:
    void TearDown() override
    {
        m_session.reset();
        QApplication::processEvents();
        ShellServiceTest::TearDown();
    }

    // A QVBF book of the test library, made from the reading view's test book.
    testsupport::ServiceBook qvbfBook(const QString &bookId, const QString &title, bool free = true)
    {
        m_book = makeReadingBook(QString::fromStdString(WorkPath(("made-" + bookId).toStdString())));
        QFile file(m_book.path);
        testsupport::ServiceBook book;
        book.bookId = bookId;
        book.title = title;
        book.fileType = 1;
        book.content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        book.free = free;
        return book;
    }

    // Starts the stand-in service with one free QVBF book, "山中夜读", under the given id.
    void startServiceWithQvbfBook(const QString &bookId)
    {
        const testsupport::ServiceBook book = qvbfBook(bookId, QStringLiteral("山中夜读"));
        ASSERT_FALSE(book.content.isEmpty());
        startService({book});
    }

    // The page script's frame of a reading view's page column, or null when the column has no page.
    static QWebFrame *frameOf(ReadWidget *view, int column = 0)
    {
        return view->columns().pageView(column) ? view->columns().pageView(column)->page()->mainFrame() : nullptr;
    }

    // The reader at a machine of its own, logged in by typing the account and password and clicking
    // the login button.
    MainWindow &enterMachine(const QString &name)
    {
        return enterMachineAt(QString::fromStdString(WorkPath(name.toStdString())));
    }

    // The same at the machine whose folder is given.
    MainWindow &enterMachineAt(const QString &root)
    {
        m_session.reset();
        QApplication::processEvents();
        DataFolder::install(DataFolder(root + "/data", root + "/state", programFolder()));
        m_session = readySession();
        QTest::keyClicks(m_session->loginDialog().accountField(), testsupport::kServiceUser);
        QTest::keyClicks(m_session->loginDialog().passwordField(), testsupport::kServicePassword);
        QTest::mouseClick(m_session->loginDialog().loginButton(), Qt::LeftButton);
        MainWindow &window = m_session->mainWindow();
        EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
        window.resize(1280, 800);
        window.requests().waitForRequests();
        QApplication::processEvents();
        return window;
    }

    // Puts the books on the user's service shelf and lets the reader fetch its shelf.
    static bool shelveBooks(MainWindow &window, const QStringList &bookIds)
    {
        window.shelfScreen().controller().requestBookEdit(
            ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), bookIds));
        window.requests().waitForRequests();
        QApplication::processEvents();
        window.readingSide().bookRequests().requestShelfSync();
        return waitUntil([&] { return window.shelf().bookCount() == bookIds.size(); });
    }

    // Where the book's entry lies in the shelf view, once the view shows it; null when it never does.
    static QRect entryRect(MainWindow &window, const QString &bookId)
    {
        QRect place;
        waitUntil([&] { return !(place = readertest::shelfEntryRect(window, bookId)).isNull(); });
        return place;
    }

    static std::optional<ShelfEntry> entryOf(MainWindow &window, const QString &bookId)
    {
        if (entryRect(window, bookId).isNull())
            return std::nullopt;
        return window.shelfScreen().list()->entryAt(window.shelfScreen().list()->rowOf(bookId, true));
    }

    static QDomNamedNodeMap recordOf(MainWindow &window, const QString &bookId)
    {
        return window.shelf().findBook("userid", window.account().userId(), "bookid", bookId);
    }

    static void clickTile(MainWindow &window, const QString &bookId)
    {
        const QRect place = entryRect(window, bookId);
        EXPECT_FALSE(place.isNull()) << bookId.toStdString();
        if (!place.isNull())
            readertest::clickShelfEntry(window, place);
    }

    // True once the download flow is idle and the shelf holds the book as downloaded, its requests answered.
    static bool waitForDownloaded(MainWindow &window, const QString &bookId)
    {
        const bool done = waitUntil(
            [&] {
                window.requests().waitForRequests();
                return window.lending().flow().state().idle &&
                       attributeValue(recordOf(window, bookId), "download") == "1";
            },
            60000);
        window.requests().waitForRequests();
        QApplication::processEvents();
        return done;
    }

    // A click on the tile downloads the book; true once the shelf holds it as downloaded.
    static bool download(MainWindow &window, const QString &bookId)
    {
        clickTile(window, bookId);
        return waitForDownloaded(window, bookId);
    }

    // A click on the downloaded tile opens the QVBF book; the reading view once its first page shows.
    static ReadWidget *openQvbf(MainWindow &window, const QString &bookId)
    {
        clickTile(window, bookId);
        ReadWidget *view = nullptr;
        const bool shown = waitUntil(
            [&] {
                view = window.readingSide().readWidget();
                return view && view->pageCount() > 0 && view->columns().pageView(0) &&
                       !view->columns().currentPageHtml().isEmpty();
            },
            30000);
        window.requests().waitForRequests();
        QApplication::processEvents();
        return shown ? view : nullptr;
    }

    template <typename Button> static Button *buttonWithText(QWidget *parent, const QString &text)
    {
        for (Button *button : parent->findChildren<Button *>())
            if (button->text() == text && button->isVisible())
                return button;
        return nullptr;
    }

    // "退出阅读" on the toolbar, then the requests it sent have their answers.
    static bool leaveBook(MainWindow &window)
    {
        QPushButton *back = window.readingSide().toolBar() ? buttonWithText<QPushButton>(window.readingSide().toolBar(),
                                                                                         QStringLiteral("退出阅读"))
                                                           : nullptr;
        if (!back)
            return false;
        QTest::mouseClick(back, Qt::LeftButton);
        window.requests().waitForRequests();
        QApplication::processEvents();
        window.requests().waitForRequests();
        return window.readingSide().readWidget() == nullptr;
    }

    // 新建分类 above the category tree, the name, Enter.
    static void makeCategory(MainWindow &window, const QString &name)
    {
        ClassifyList *tree = window.shelfScreen().categories();
        QPushButton *add = buttonWithText<QPushButton>(&window, QStringLiteral("新建分类"));
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(tree->isEditing());
        tree->lineEdit()->insert(name);
        QTest::keyClick(tree->lineEdit(), Qt::Key_Return);
        window.requests().waitForRequests();
        QApplication::processEvents();
    }

    QJsonObject serviceUser() const
    {
        return testsupport::PlatformServiceProcess::StoredState(m_dataFolder).value("users").toObject().value("u1").toObject();
    }

    ReadingBook m_book;
};

} // namespace readertest
