#include "reader/shell/MainWindow.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/view/ClassifyList.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{

class ShelfServiceTest : public readertest::ShellServiceTest
{
protected:
    void startWithBooks()
    {
        m_dataFolder = QString::fromStdString(WorkPath("service"));
        QList<testsupport::ServiceBook> books;
        books.append({"b1", QStringLiteral("三体"), 0, "container", {}, true, true, {}});
        books.append({"b2", QStringLiteral("活着"), 1, "qvbf", {}, true, true, {}});
        books.append({"b3", QStringLiteral("围城"), 0, "container", {}, true, true, {}});
        ASSERT_TRUE(testsupport::WriteServiceLibrary(m_dataFolder, books));
        QString output;
        ASSERT_TRUE(m_service.Start({m_dataFolder, QString(), -1}, &output)) << output.toStdString();
        pointAt(m_service.BaseUrl());
    }
};

TEST_F(ShelfServiceTest, TheServicesShelfMergesIntoTheLocalShelf)
{
    startWithBooks();
    auto dialog = readyDialog();
    login(*dialog, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return dialog->mainWindow().isVisible(); }));
    MainWindow &window = dialog->mainWindow();
    // Two books reach the service's shelf, one in a category of its own.
    QVariantList moves = ShelfRequests::bookMoves(QString(), QStringLiteral("文学"), {"b1"});
    moves += ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"b2"});
    window.requestBookEdit(moves);
    window.waitForRequests();
    QApplication::processEvents();

    window.requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 2; }));
    const QDomNamedNodeMap first = window.shelf().findBook("userid", "u1", "bookid", "b1");
    const QDomNamedNodeMap second = window.shelf().findBook("userid", "u1", "bookid", "b2");
    EXPECT_EQ(attributeValue(first, "classify"), QStringLiteral("文学"));
    EXPECT_EQ(attributeValue(second, "classify"), QStringLiteral("未分类"));
    EXPECT_TRUE(attributeValue(second, "filepath").endsWith("/books/u1/b2/b2.qvbf.prev"));
    EXPECT_EQ(attributeValue(first, "booknameori"), QStringLiteral("三体"));
    EXPECT_EQ(window.classifyList()->root()->childCount(), 1);

    // The merged shelf is in the file.
    DefaultShelf stored;
    stored.setFileName(window.shelf().fileName());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_EQ(stored.bookCount(), 2);
}

} // namespace
