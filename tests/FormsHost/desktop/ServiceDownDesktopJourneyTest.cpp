// The forms host started while the service is down: the page says so in Chinese (not the engine's English
// page), and once the service is back, 刷新 opens the form for real: the grid and the record form come,
// and an edit saved there reaches the database.

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

namespace
{
using journey::DesktopJourney;

// Both tests take one path: OpenWhileDown opens the window with the service already down,
// ExpectToldInChinese checks what it shows, then the test brings the service back and presses 刷新
// in that same window.
class ServiceDownDesktopJourneyTest : public DesktopJourney
{
protected:
    // A host window opened while the service is down; it says that the page did not come.
    std::unique_ptr<FormsHostWindow> OpenWhileDown(const QString &record)
    {
        // An empty record stands for the grid form; the page and format are changed only when a
        // RUID is given.
        hostOptions.record = record;
        if (!record.isEmpty())
        {
            hostOptions.page = formsservice::kRecordPage;
            hostOptions.format = formsservice::kRecordFormatID;
        }
        auto window = std::make_unique<FormsHostWindow>(hostOptions);
        // Both spies exist before the window is shown and opened, so a failure reported from
        // inside Open() is still counted.
        QSignalSpy failed(window.get(), &FormsHostWindow::signal_gridLoadFailed);
        QSignalSpy shown(window.get(), &FormsHostWindow::signal_recordShown);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->Open();
        // The two forms report failure differently: the grid emits signal_gridLoadFailed, the
        // record form emits signal_recordShown with false as its first argument. count() is looked
        // at first because wait() answers only to a signal that comes after it starts, and at(0)
        // is reached only once a signal is there.
        const bool told = record.isEmpty() ? failed.count() > 0 || failed.wait(30000)
                                           : (shown.count() > 0 || shown.wait(30000)) && !shown.at(0).at(0).toBool();
        EXPECT_TRUE(told) << "no word that the page did not come";
        return window;
    }
    QString PageText(FormsHostWindow &window) { return window.HtmlWindow()->GetPage()->mainFrame()->toPlainText(); }
    void ExpectToldInChinese(FormsHostWindow &window)
    {
        // The text is polled because it may reach the page later than the signal that
        // OpenWhileDown waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return PageText(window).contains(QStringLiteral("没有打开网页")); }, 10000))
            << PageText(window).toStdString();
        EXPECT_FALSE(PageText(window).contains(QStringLiteral("Failed"))) << PageText(window).toStdString();
        EXPECT_FALSE(PageText(window).contains(QStringLiteral("Error"))) << PageText(window).toStdString();
        EXPECT_TRUE(Status(window).startsWith(QStringLiteral("打开失败："))) << Status(window).toStdString();
        EXPECT_TRUE(window.ErrorShown());
    }
};

TEST_F(ServiceDownDesktopJourneyTest, TheGridOpensOnRefreshOnceTheServiceIsBack)
{
    SetServiceDown(true);
    auto window = OpenWhileDown(QString());
    ExpectToldInChinese(*window);
    ShootScreen("desktop-grid-service-down");
    EXPECT_TRUE(Requests().isEmpty()) << Requests().join('\n').toStdString();

    SetServiceDown(false);
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000)) << Status(*window).toStdString();
    // Column's text is split at commas; value(0) gives an empty string, not a failed assertion,
    // when there is no such entry.
    EXPECT_EQ(Column(*window, 1).split(',').value(0), QStringLiteral("红楼梦"));
    EXPECT_FALSE(window->ErrorShown());
    EXPECT_TRUE(Requests().join('\n').contains(QStringLiteral("F_BOOKS.xml"))) << "the format was not asked for again";

    // Rows count from 0: 红楼梦 is row 0, so row 1 is the book B02, whose title is read from the
    // database below.
    ASSERT_TRUE(ClickCell(*window, 1, 1));
    TypeOver(*window, QStringLiteral("西游记（重刷后）"));
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    // There is no wait here: signal_rowSaved has to come before PressTool returns, and at(0) below
    // needs that entry.
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记（重刷后）").toStdString());
    ShootScreen("desktop-grid-service-back");
}

TEST_F(ServiceDownDesktopJourneyTest, TheRecordFormOpensOnRefreshOnceTheServiceIsBack)
{
    SetServiceDown(true);
    auto window = OpenWhileDown(QStringLiteral("B05"));
    ExpectToldInChinese(*window);
    ShootScreen("desktop-record-service-down");

    SetServiceDown(false);
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_recordShown);
    PressTool(*window, QStringLiteral("刷新"));
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000));
    // The newest report decides, should the form have reported more than once since the press.
    ASSERT_TRUE(shown.last().at(0).toBool()) << shown.last().at(1).toString().toStdString();
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('edTitle').value")), QStringLiteral("儒林外史"));

    Click(*window, QStringLiteral("document.getElementById('edTitle')"));
    TypeOver(*window, QStringLiteral("儒林外史（重刷后）"));
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    EXPECT_EQ(Stored("B05", "TITLE"), QStringLiteral("儒林外史（重刷后）").toStdString());
    ShootScreen("desktop-record-service-back");
}
} // namespace
