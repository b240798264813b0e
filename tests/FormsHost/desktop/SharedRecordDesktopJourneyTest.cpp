// Two host windows on one book, as two people at two desks have it: edits of different fields both reach the
// database, but a save of a field someone else changed since the window read it is refused, names the row and
// sends the user to 刷新, and overwrites nothing; after 刷新 the user's next save goes through.

#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

namespace
{
using journey::DesktopJourney;

class SharedRecordDesktopJourneyTest : public DesktopJourney
{
protected:
    void Bring(FormsHostWindow &window)
    {
        window.raise();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 3000));
    }
    // Types the text over what the page's element holds, through the X pointer and keyboard.
    void TypeInto(FormsHostWindow &window, const QString &element, const std::string &text)
    {
        Bring(window);
        ClickElementOnScreen(window, element);
        PressKeys("ctrl+a");
        TypeText(text);
    }
    std::pair<bool, QString> Save(FormsHostWindow &window)
    {
        Bring(window);
        QSignalSpy saved(&window, &FormsHostWindow::signal_rowSaved);
        PressTool(window, QStringLiteral("保存"));
        if (saved.count() == 0 && !saved.wait(30000))
            return {false, QStringLiteral("<no answer>")};
        return {saved.at(0).at(0).toBool(), saved.at(0).at(1).toString()};
    }
    std::string Published(const char *ruid) { return Stored(ruid, "PUBLISHED").substr(0, 10); }
};

const QString kTitle = QStringLiteral("document.getElementById('edTitle')");
const QString kDate = QStringLiteral("document.getElementById('dtPublishedText')");

TEST_F(SharedRecordDesktopJourneyTest, TheRecordFormNeverOverwritesWhatAnotherWindowSaved)
{
    hostOptions.width = 620;
    hostOptions.height = 560;
    auto first = OpenRecord(QStringLiteral("B05"));
    ASSERT_TRUE(first);
    auto second = OpenRecord(QStringLiteral("B05"));
    ASSERT_TRUE(second);

    // Different fields: both are stored.
    TypeInto(*first, kTitle, "Rulin Waishi");
    TypeInto(*second, kDate, "1804-02-29");
    auto [saved, message] = Save(*first);
    ASSERT_TRUE(saved) << message.toStdString();
    std::tie(saved, message) = Save(*second);
    ASSERT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Title("B05"), "Rulin Waishi");
    EXPECT_EQ(Published("B05"), "1804-02-29");

    // The first window read the date before the second saved it: its save of the date is refused.
    TypeInto(*first, kDate, "1805-05-05");
    std::tie(saved, message) = Save(*first);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(message.contains(QStringLiteral("已被别人修改")) && message.contains(QStringLiteral("刷新")))
        << message.toStdString();
    EXPECT_TRUE(first->ErrorShown());
    EXPECT_EQ(Published("B05"), "1804-02-29");
    ShootScreen("desktop-shared-record-refused");

    // The second window read the first one's title when it saved: its title goes through.
    TypeInto(*second, kTitle, "Rulin Waishi (Wo Xian Cao Tang)");
    std::tie(saved, message) = Save(*second);
    EXPECT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Title("B05"), "Rulin Waishi (Wo Xian Cao Tang)");

    // 刷新 in the first window (letting its edit go) shows what is stored; its next save is taken.
    Bring(*first);
    AnswerNextQuestion(QMessageBox::Yes);
    QSignalSpy shown(first.get(), &FormsHostWindow::signal_recordShown);
    PressTool(*first, QStringLiteral("刷新"));
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000));
    EXPECT_EQ(Js(*first, kDate + QStringLiteral(".value")), QStringLiteral("1804-02-29"));
    EXPECT_EQ(Js(*first, kTitle + QStringLiteral(".value")), QStringLiteral("Rulin Waishi (Wo Xian Cao Tang)"));
    TypeInto(*first, kDate, "1805-05-05");
    std::tie(saved, message) = Save(*first);
    EXPECT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Published("B05"), "1805-05-05");
    EXPECT_EQ(Title("B05"), "Rulin Waishi (Wo Xian Cao Tang)");
    EXPECT_TRUE(Requests().filter(QStringLiteral("changed since read: PUBLISHED")).size() == 1)
        << Requests().join('\n').toStdString();
}

TEST_F(SharedRecordDesktopJourneyTest, TheGridRefusesARowSomeoneElseChangedAndMergesOtherFields)
{
    hostOptions.width = 620;
    auto first = OpenGrid(620, 480);
    ASSERT_TRUE(first);
    auto second = OpenGrid(620, 480);
    ASSERT_TRUE(second);
    const auto cell = [](int row, int column) {
        return QStringLiteral("document.getElementById('details').rows[%1].cells[%2]").arg(row + 1).arg(column);
    };

    // The title in one window, the author of the same book in the other: both are stored.
    TypeInto(*first, cell(1, 1), "Journey to the West");
    TypeInto(*second, cell(1, 2), "Wu Cheng'en");
    auto [saved, message] = Save(*first);
    ASSERT_TRUE(saved) << message.toStdString();
    std::tie(saved, message) = Save(*second);
    ASSERT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Title("B02"), "Journey to the West");
    EXPECT_EQ(Stored("B02", "AUTHOR"), "Wu Cheng'en");

    // The second window still shows the title it read: its title is refused, its other row is stored.
    TypeInto(*second, cell(1, 1), "Xi You Ji");
    TypeInto(*second, cell(3, 1), "Three Kingdoms");
    std::tie(saved, message) = Save(*second);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(message.startsWith(QStringLiteral("已保存 1 行，第 2 行没有保存：")) &&
                message.contains(QStringLiteral("已被别人修改")) && message.contains(QStringLiteral("刷新")))
        << message.toStdString();
    EXPECT_EQ(Title("B02"), "Journey to the West");
    EXPECT_EQ(Title("B04"), "Three Kingdoms");
    ShootScreen("desktop-shared-grid-refused");
}
} // namespace
