#pragma once

// A main window with a PDF book open in its reading area: the book is imported onto the shelf and
// opened from its tile, as a reader would. Waiting is for conditions the window reaches, never for time.

#include "reader/data/Json.h"
#include "reader/shell/MainWindow.h"
#include "reader/view/IconCover.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>

namespace readertest
{

inline QByteArray pdfAreaToken(const QString &userId)
{
    const QByteArray payload = serializeJson(QVariantMap{{"uruid", userId}, {"nm", QStringLiteral("读者")}});
    return "e30." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".sig";
}

class PdfAreaTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->switchAccount(pdfAreaToken("u1"), nullptr, false);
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

    QString writeTextPdf(const QString &name, int pages)
    {
        const QString path = QString::fromStdString(WorkPath(name.toStdString()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = testsupport::MakeTextPdf(pages);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Imports the PDF and opens it; true once its pages exist and the first one shows its content.
    bool openPdf(const QString &source)
    {
        prompter().answerFile(source);
        window->on_importFile_slot();
        QApplication::processEvents();
        const QString path = window->shelf().bookAt(0).namedItem("filepath").nodeValue();
        QListWidget *list = window->shelfList()->listWidget();
        for (int i = 0; i < list->count(); ++i)
        {
            IconCover *tile = window->shelfList()->tileOf(list->item(i));
            if (tile && tile->filePath() == path)
            {
                window->openBook(list->item(i));
                break;
            }
        }
        return waitFor([&] {
            return !window->pdfPages().isEmpty() && window->pdfPages()[0]->hasContent() &&
                   window->pdfScrollArea()->isVisible();
        });
    }

    // Runs the event loop until the condition holds; false when it never does within a generous bound.
    static bool waitFor(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(condition, 20000);
    }

    // Whether every page the area lists as rendered shows its picture.
    bool renderedPagesShown() const
    {
        for (int index : window->renderedPages().pages())
            if (!window->pdfPages()[index]->hasContent())
                return false;
        return true;
    }

    QScrollBar *scrollBar() const { return window->pdfScrollArea()->verticalScrollBar(); }

    std::unique_ptr<MainWindow> window;
};

} // namespace readertest
