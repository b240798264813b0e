// Maximising and restoring the window: the reading-history page is made again for the new width, and
// an open PDF book's view closes its panels and shows its side bar only in a window that fills the screen.

#include "reader/shell/BookOpener.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/Catalog.h"
#include "reader/view/ReadedWidget.h"
#include "tests/reader/shell/PdfAreaFixture.h"
#include "tests/reader/support/JourneyPdf.h"
#include "tests/reader/support/Screenshot.h"

#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace
{

class MainWindowMaximiseTest : public readertest::PdfAreaTest
{
protected:
    QString journeyPdf()
    {
        const QString path = QString::fromStdString(WorkPath("journey.pdf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = readertest::MakeJourneyPdf();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    bool sideBarShown() const { return readWidget()->sideBar()->isVisibleTo(readWidget()); }
    ReadWidget *readWidget() const { return window->readingSide().readWidget(); }
};

TEST_F(MainWindowMaximiseTest, TheHistoryPageIsMadeAgainForTheNewWidth)
{
    window->resize(1400, 700);
    QApplication::processEvents();
    emit window->titleBar()->signal_readed();
    auto *history = qobject_cast<CReadedWidget *>(window->stackedWidget()->currentWidget());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->lineWidth(), 1340);

    window->chrome().toggleMaximised();
    QApplication::processEvents();
    EXPECT_EQ(history->lineWidth(), window->width() - 60);
    EXPECT_NE(window->width(), 1400);
    EXPECT_EQ(window->stackedWidget()->currentWidget(), history);
    EXPECT_FALSE(readertest::saveScreenshot(*window, "maximise-history-after").isEmpty());
}

TEST_F(MainWindowMaximiseTest, AnOpenPdfShowsItsSideBarOnlyWhileTheWindowFillsTheScreen)
{
    ASSERT_TRUE(openPdf(journeyPdf()));
    ASSERT_NE(readWidget(), nullptr);
    ASSERT_NE(readWidget()->sideToggle(), nullptr);
    // Opened in a window smaller than the screen: no side bar.
    EXPECT_FALSE(sideBarShown());
    readWidget()->on_catalog_slot();
    ASSERT_TRUE(readWidget()->catalog() && readWidget()->catalog()->isVisible());

    // The window's own button: from a window that did not fill the screen to one that does.
    window->chrome().toggleMaximised();
    QApplication::processEvents();
    EXPECT_FALSE(readWidget()->catalog()->isVisible());
    EXPECT_TRUE(sideBarShown());
    EXPECT_FALSE(readWidget()->sideToggle()->isChecked());
    EXPECT_TRUE(readWidget()->windowNormal());
    EXPECT_FALSE(readertest::saveScreenshot(*window, "maximise-pdf-filled").isEmpty());

    window->readingSide().opener().followWindowFill(false);
    QApplication::processEvents();
    EXPECT_FALSE(sideBarShown());
    EXPECT_TRUE(readWidget()->sideToggle()->isChecked());
    EXPECT_FALSE(readWidget()->windowNormal());
    EXPECT_FALSE(readertest::saveScreenshot(*window, "maximise-pdf-restored").isEmpty());

    // A side bar the user closed stays closed when the window fills the screen again.
    window->readingSide().opener().followWindowFill(true);
    ASSERT_TRUE(sideBarShown());
    readWidget()->on_showClicked_slot();
    ASSERT_FALSE(sideBarShown());
    window->readingSide().opener().followWindowFill(false);
    window->readingSide().opener().followWindowFill(true);
    EXPECT_FALSE(sideBarShown());
    EXPECT_TRUE(readWidget()->sideToggle()->isChecked());
}

} // namespace
