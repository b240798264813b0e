// Closing the forms host through the window manager (Alt+F4 as openbox binds it, which asks the window to
// close as its frame's close button does) with an unsaved edit: the window asks, 取消 keeps it open with
// the edit, 保存 stores the edit and closes.

#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace
{
using journey::DesktopJourney;

class CloseDesktopJourneyTest : public DesktopJourney
{
protected:
    // Answers the question box as soon as it shows (within a few seconds), as the user would.
    void AnswerWhenAsked(QMessageBox::StandardButton answer, QString *asked)
    {
        auto *poll = new QTimer(qApp);
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, answer, asked] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr && ++*tries < 100)
                return;
            poll->deleteLater();
            poll->stop();
            if (box == nullptr)
                return;
            *asked = box->text();
            if (QAbstractButton *button = box->button(answer))
                button->click();
        });
        poll->start(50);
    }
};

TEST_F(CloseDesktopJourneyTest, TheWindowManagersCloseAsksAboutAnUnsavedEdit)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    window->activateWindow();
    ClickElementOnScreen(*window, QStringLiteral("document.getElementById('details').rows[3].cells[1]"));
    PressKeys("ctrl+a");
    TypeText("Outlaws of the Marsh");
    QPointer<FormsHostWindow> alive(window.get());

    QString asked;
    AnswerWhenAsked(QMessageBox::Cancel, &asked);
    PressKeys("alt+F4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 8000));
    EXPECT_TRUE(asked.startsWith(QStringLiteral("有未保存的修改。关闭前"))) << asked.toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(alive && window->isVisible());
    EXPECT_EQ(Title("B03"), QStringLiteral("水浒传").toStdString());
    ShootScreen("desktop-close-cancelled");

    asked.clear();
    AnswerWhenAsked(QMessageBox::Save, &asked);
    window->activateWindow();
    QTest::qWait(200);
    PressKeys("alt+F4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_EQ(Title("B03"), "Outlaws of the Marsh");
}
} // namespace
