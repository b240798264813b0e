#pragma once

// A main window with a PDF book open in its reading area: the book is imported onto the shelf and
// opened from its tile, as a reader would. Waiting is for conditions the window reaches, never for time.

#include "reader/data/Json.h"
#include "reader/data/DefaultShelf.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>

namespace readertest
{

class PdfAreaTest : public MainWindowTest
{
protected:
    // Imports the PDF and opens it; true once its pages exist and the first one shows its content.
    bool openPdf(const QString &source)
    {
        prompter().answerFile(source);
        window->shelfScreen().importFile();
        QApplication::processEvents();
        const QString path = window->shelf().bookAt(0).namedItem("filepath").nodeValue();
        window->readingSide().openBook(readertest::shownEntryOf(*window, path));
        return waitFor([&] {
            return !window->readingSide().pdfView()->pages().isEmpty() && window->readingSide().pdfView()->pages()[0]->hasContent() &&
                   window->readingSide().pdfView()->scrollArea()->isVisible();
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
        for (int index : window->readingSide().pdfView()->renderedPages().pages())
            if (!window->readingSide().pdfView()->pages()[index]->hasContent())
                return false;
        return true;
    }

    QScrollBar *scrollBar() const { return window->readingSide().pdfView()->scrollArea()->verticalScrollBar(); }

};

} // namespace readertest
