// The grid's header menu on a real desktop with an unsaved edit: 刷新, 排序 and 列设置 each reload the page,
// so each asks first (保存 / 不保存 / 取消) as paging and the tool bar's 刷新 do; what the user answers
// decides what the database holds.

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"
#include "tests/support/XDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWebView>

namespace
{
using journey::DesktopJourney;
using testsupport::XDesktop;

class GridMenuDesktopJourneyTest : public DesktopJourney
{
protected:
    // Moves the X pointer to the point of the widget and presses the button there; no waiting, so that it
    // can run inside the loop of a menu or a dialog.
    static bool PressOnScreen(QWidget *widget, const QPoint &point, const char *button = "1")
    {
        const QPoint screen = widget->mapToGlobal(point);
        return XDesktop::Xdotool({"mousemove", "--sync", std::to_string(screen.x()), std::to_string(screen.y())}) &&
               XDesktop::Xdotool({"click", button});
    }
    static bool PressInPage(CHtmlWnd &window, const QString &element)
    {
        const QVariantList box =
            RunIn(window, QStringLiteral("(function(){var e=%1;if(!e)return [];var r=e.getBoundingClientRect();"
                                         "return [r.left+r.width/2,r.top+r.height/2];})()")
                              .arg(element))
                .toList();
        QWebView *view = window.findChild<QWebView *>();
        return box.size() == 2 && view != nullptr && PressOnScreen(view, QPoint(box[0].toInt(), box[1].toInt()));
    }
    // The shown menu's entry with the caption, pressed on the screen; false while there is none.
    static bool PressMenuEntry(const QString &caption)
    {
        CHtmlWnd *menu = ShownPage(QStringLiteral("ContextMenu.htm"), false);
        if (menu == nullptr)
            return false;
        const QString row = QStringLiteral("(function(){var r=document.querySelectorAll('#MainTable tr.menuItemRow');"
                                           "for(var i=0;i<r.length;i++)if(r[i].innerText.indexOf('%1')>=0)return r[i];"
                                           "return null;})()")
                                .arg(caption);
        return RunIn(*menu, row + QStringLiteral("!==null")).toBool() && PressInPage(*menu, row);
    }
    // The shown question's text; its button of the role pressed on the screen.
    static bool AnswerQuestion(QMessageBox::StandardButton answer, QString &asked)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QAbstractButton *button = box != nullptr ? box->button(answer) : nullptr;
        if (button == nullptr || !button->isVisible())
            return false;
        asked = box->text();
        return PressOnScreen(button, button->rect().center());
    }
    QString CellText(FormsHostWindow &window, int row, int column)
    {
        return Js(
            window,
            QStringLiteral("document.getElementById('details').rows[%1].cells[%2].innerText").arg(row + 1).arg(column));
    }
};

TEST_F(GridMenuDesktopJourneyTest, EveryReloadOfTheHeaderMenuAsksAboutUnsavedEdits)
{
    struct Case
    {
        QString entry;
        QMessageBox::StandardButton answer;
        int row;
        const char *ruid;
        // Typed over the row's title first; null to keep the edit of the case before.
        const char *typed;
        // The dialog the entry opens after the question, closed with 取消; empty for none.
        QString dialog;
        // What the title cell shows after the answer, and the database holds.
        QString shown;
        QString stored;
    };
    const Case cases[] = {
        // 取消 keeps the page with its edit; 不保存 reloads it without; 保存 stores it before the dialog opens.
        {QStringLiteral("刷新"), QMessageBox::Cancel, 0, "B01", "Dream of the Red Chamber", QString(),
         QStringLiteral("Dream of the Red Chamber"), QStringLiteral("红楼梦")},
        {QStringLiteral("刷新"), QMessageBox::Discard, 0, "B01", nullptr, QString(), QStringLiteral("红楼梦"),
         QStringLiteral("红楼梦")},
        {QStringLiteral("排序"), QMessageBox::Save, 1, "B02", "Journey to the West",
         QStringLiteral("system_order_wnd.htm"), QStringLiteral("Journey to the West"),
         QStringLiteral("Journey to the West")},
        {QStringLiteral("列设置"), QMessageBox::Save, 2, "B03", "Water Margin",
         QStringLiteral("SYSTEM_DDCOLUMNSETUP_WND.htm"), QStringLiteral("Water Margin"),
         QStringLiteral("Water Margin")},
    };
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    window->activateWindow();
    for (const Case &each : cases)
    {
        SCOPED_TRACE(each.entry.toStdString() + " " + std::to_string(each.answer));
        if (each.typed != nullptr)
        {
            ClickElementOnScreen(
                *window, QStringLiteral("document.getElementById('details').rows[%1].cells[1]").arg(each.row + 1));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return Js(*window, QStringLiteral("document.activeElement && document.activeElement.id")) ==
                           "edTitle";
                },
                3000));
            PressKeys("ctrl+a");
            TypeText(each.typed);
        }

        // The user right-clicks the header, picks the entry and answers the question. A press that reached
        // the menu before the desktop had put it in place closes it unpicked: the user opens it again.
        Js(*window, QStringLiteral("document.getElementById('details').rows[%1].setAttribute('data-before', '1')")
                        .arg(each.row + 1));
        const QPoint header = CenterOf(*window, QStringLiteral("document.getElementById('colTitle')"), false);
        QString asked;
        bool pickedEntry = false;
        bool answered = false;
        bool dialogClosed = each.dialog.isEmpty();
        int looks = 0;
        int looksSincePick = 0;
        Every20ms([&] {
            if (++looks > 1500)
                return true;
            if (!pickedEntry)
            {
                pickedEntry = PressMenuEntry(each.entry);
                looksSincePick = 0;
            }
            else if (!answered)
            {
                answered = AnswerQuestion(each.answer, asked);
                if (!answered && ++looksSincePick > 100 && QApplication::activeModalWidget() == nullptr &&
                    ShownPage(QStringLiteral("ContextMenu.htm"), false) == nullptr)
                {
                    pickedEntry = false;
                    PressOnScreen(View(*window), header, "3");
                }
            }
            else if (!dialogClosed)
                if (CHtmlWnd *dialog = ShownPage(each.dialog, true);
                    dialog != nullptr && RunIn(*dialog, QStringLiteral("document.readyState")).toString() == "complete")
                    dialogClosed = PressInPage(*dialog, QStringLiteral("document.getElementById('btnCancel')"));
            return pickedEntry && answered && dialogClosed;
        });
        ASSERT_TRUE(PressOnScreen(View(*window), header, "3"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pickedEntry && answered && dialogClosed; }, 30000))
            << "entry " << pickedEntry << " question " << answered << " dialog " << dialogClosed;
        EXPECT_EQ(asked, QStringLiteral("有未保存的修改。%1前要保存它们吗？").arg(each.entry));
        const bool reloads = each.answer == QMessageBox::Discard;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->GridPageShown() && CellText(*window, each.row, 1) == each.shown &&
                       (!reloads ||
                        Js(*window, QStringLiteral("String(!document.querySelector('#details tr[data-before]'))")) ==
                            "true");
            },
            30000))
            << CellText(*window, each.row, 1).toStdString();
        EXPECT_EQ(Title(each.ruid), each.stored.toStdString());
    }
    ShootScreen("desktop-grid-menu-asked");
}
} // namespace
