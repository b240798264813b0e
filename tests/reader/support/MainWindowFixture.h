#pragma once

// A main window logged in as a test reader, and what such tests share: the reader's token and PDF books
// written into the work folder.

#include "reader/data/Json.h"
#include "reader/data/DefaultShelf.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/shell/ReaderSession.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfBookView.h"
#include "reader/view/ShelfEntry.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QTest>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace readertest
{

// A login token for the user, as the service hands it out: only its payload is read. extra adds claims.
inline QByteArray tokenFor(const QString &userId, const QVariantMap &extra = {})
{
    QVariantMap claims{{"uruid", userId}, {"nm", QStringLiteral("读者")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        claims.insert(it.key(), it.value());
    const QByteArray payload = serializeJson(claims);
    return "e30." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".sig";
}

// The service's answer to the shelf request (code 35) listing the books.
inline QByteArray shelfList(const QVariantList &books)
{
    return serializeJson(QVariantMap{
        {"rc", 1},
        {"out", QVariantList{QVariantMap{{"value", QVariantMap{{"rc", books.size()}, {"dolist", books}}}}}}});
}

// One book as the shelf answer lists it, not downloaded.
inline QVariantMap listedBook(const QString &id, const QString &title, int fileType = 0,
                              const QString &className = QString())
{
    return {{"bookId", id},
            {"time", "2021/03/05 10:00:00"},
            {"fileType", fileType},
            {"filesize", "1.00MB"},
            {"title", title},
            {"cover", ""},
            {"className", className},
            {"author", QStringLiteral("作者")},
            {"press", QStringLiteral("出版社")}};
}

// The shelf answer with one book, "三体", id "1".
inline QByteArray shelfWithOneBook()
{
    return shelfList({listedBook("1", QStringLiteral("三体"))});
}

// The shelf entry that shows the book at the path, if the shelf page shows it.
inline std::optional<ShelfEntry> shelfEntryOf(MainWindow &window, const QString &path)
{
    const int row = window.shelfScreen().list()->rowOf(path, false);
    if (row < 0)
        return std::nullopt;
    return window.shelfScreen().list()->entryAt(row);
}

// Where the entry of the book with the id lies in the shelf view while the view shows it; null otherwise.
inline QRect shelfEntryRect(MainWindow &window, const QString &bookId)
{
    ShelfBookView *view = window.shelfScreen().list()->bookView();
    const int row = window.shelfScreen().list()->rowOf(bookId, true);
    const QRect place = row >= 0 ? view->visualRect(view->model()->index(row, 0)) : QRect();
    return view->isVisible() && place.isValid() && view->viewport()->rect().intersects(place) ? place : QRect();
}

// Clicks the entry where it lies in the shelf view, as the user does.
inline void clickShelfEntry(MainWindow &window, const QRect &place, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(window.shelfScreen().list()->bookView()->viewport(), button, Qt::NoModifier, place.center());
}

// The entry the shelf page shows at the path; an empty entry when it shows none.
inline ShelfEntry shownEntryOf(MainWindow &window, const QString &path)
{
    return shelfEntryOf(window, path).value_or(ShelfEntry());
}

class MainWindowTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        window = std::make_unique<MainWindow>();
        // The window keeps its offline queue as in a session.
        ReaderSession::connectOfflineQueue(*window, offline);
        window->account().switchAccount(tokenFor("u1"));
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QApplication::processEvents();
        ReaderTest::TearDown();
    }

    // A PDF of the pages, each with a line of text, in the work folder; its path.
    QString writeTextPdf(const QString &name, int pages)
    {
        const QString path = QString::fromStdString(WorkPath(name.toStdString()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = testsupport::MakeTextPdf(pages);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    OfflineQueueController offline;
    std::unique_ptr<MainWindow> window;
};

} // namespace readertest
