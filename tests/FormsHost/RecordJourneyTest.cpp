// The record form of the forms host as its user meets it: values the form's data dictionary forbids are
// refused with a message in sight and nothing is written; a category chosen from the list and a valid
// date are saved; the refresh asks before it drops typed changes.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

namespace
{
using journey::HostJourney;

class RecordJourneyTest : public HostJourney
{
protected:
    // Clicks the element and waits until the page reports it as the active one, since keys typed
    // earlier could land in another field. Answers false if the focus does not arrive in time.
    bool Focus(FormsHostWindow &window, const char *id)
    {
        Click(window, QStringLiteral("document.getElementById('%1')").arg(id));
        return QTest::qWaitFor([&] {
            return Js(window, QStringLiteral("document.activeElement && document.activeElement.id")) == id;
        });
    }
    // Presses 保存 and answers whether it saved, with the message.
    std::pair<bool, QString> Save(FormsHostWindow &window)
    {
        // The spy has to be in place before the button is pressed. The count is read straight
        // afterwards without waiting, so the form must answer before PressTool returns; no answer,
        // or more than one, counts as a failed save.
        QSignalSpy saved(&window, &FormsHostWindow::signal_rowSaved);
        PressTool(window, QStringLiteral("保存"));
        if (saved.count() != 1)
            return {false, QStringLiteral("<no answer>")};
        return {saved.at(0).at(0).toBool(), saved.at(0).at(1).toString()};
    }
    std::string Stored(const char *column)
    {
        return database->Scalar(std::string("SELECT ") + column + " FROM BOOKS WHERE RUID='B05'").value_or("<none>");
    }
};

TEST_F(RecordJourneyTest, WhatTheDictionaryForbidsIsRefusedInSightAndNothingIsWritten)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    struct Case
    {
        const char *control;
        QString typed;
        QString message;
    };
    // The title is refused for its length (151 characters against 100) and for being empty, where
    // blanks alone count as empty. The dates separate two faults: 1803-02-30 and 2023-13-45 have
    // the right form but name no real day, while 1803/01/01 already fails on its form.
    const Case cases[] = {
        {"edTitle", QString(151, QChar(0x4E66)), QStringLiteral("书名最多 100 个字，现在有 151 个字")},
        {"edTitle", QString(), QStringLiteral("书名不能为空")},
        {"edTitle", QStringLiteral("   "), QStringLiteral("书名不能为空")},
        {"dtPublishedText", QStringLiteral("1803-02-30"), QStringLiteral("出版日期没有这一天：1803-02-30")},
        {"dtPublishedText", QStringLiteral("2023-13-45"), QStringLiteral("出版日期没有这一天：2023-13-45")},
        {"dtPublishedText", QStringLiteral("1803/01/01"), QStringLiteral("出版日期应写成 yyyy-MM-dd：1803/01/01")},
    };
    for (const Case &refused : cases)
    {
        ASSERT_TRUE(Focus(*window, refused.control)) << refused.control;
        TypeOver(*window, refused.typed);
        // An empty text offers no key to type, so the Delete key does the emptying.
        if (refused.typed.isEmpty())
            QTest::keyClick(View(*window), Qt::Key_Delete);
        const auto [saved, message] = Save(*window);
        EXPECT_FALSE(saved) << refused.control;
        EXPECT_TRUE(message.contains(refused.message)) << message.toStdString();
        EXPECT_TRUE(window->ErrorShown());
        // Both columns are checked after each case, so a refused date cannot let the title through
        // or the other way round.
        EXPECT_EQ(Stored("TITLE"), QStringLiteral("儒林外史").toStdString());
        // Only the first ten characters, the yyyy-MM-dd part, are compared, so a time stored after
        // the date does not matter.
        EXPECT_EQ(Stored("PUBLISHED").substr(0, 10), "1803-01-01");
        // Put right again for the next case.
        ASSERT_TRUE(Focus(*window, refused.control));
        // Wrapping the name in std::string compares the text; two char pointers would compare
        // addresses. Without the old value back in the field, the next case could be refused for
        // this case's fault.
        TypeOver(*window, refused.control == std::string("edTitle") ? QStringLiteral("儒林外史")
                                                                     : QStringLiteral("1803-01-01"));
    }
    Shoot(*window, "journey-record-refused");
}

TEST_F(RecordJourneyTest, AChosenCategoryAndAValidDateAreSaved)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    // The button drops the list down (its entries come from the server) and Escape closes it; typed
    // text narrows it to the names beginning so; the arrow key and Enter choose.
    CHtmlComboBoxCtrl *combo = CategoryBoxReady(*window);
    ASSERT_NE(combo, nullptr);
    TypeOver(*window, QStringLiteral("当"));
    ASSERT_TRUE(combo->IsPopupVisible());
    // Reads the drop-down's own page and joins the first cells of the rows not hidden by style.
    // Equality with a single name therefore proves that all other rows are filtered out. The
    // result is empty while the list or its page does not exist, so it can be polled.
    const auto shownChoices = [&] {
        CPopupHtmlDataGrid *list = combo->GetGrid();
        return list == nullptr || list->GetPage() == nullptr
                   ? QString()
                   : list->GetPage()
                         ->mainFrame()
                         ->evaluateJavaScript(QStringLiteral("(function(){var r=document.getElementById('MainTable').rows,o=[];"
                                                             "for(var i=0;i<r.length;i++)if(r[i].style.display!='none')"
                                                             "o.push(r[i].cells[0].innerText);return o.join(',');})()"))
                         .toString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownChoices() == QStringLiteral("当代小说"); }, 5000));
    QTest::keyClick(View(*window), Qt::Key_Down);
    QTest::keyClick(View(*window), Qt::Key_Return);
    ASSERT_EQ(Js(*window, QStringLiteral("document.querySelector('#cbCategory input').value")),
              QStringLiteral("当代小说"));
    ASSERT_TRUE(Focus(*window, "dtPublishedText"));
    // 1804 is a leap year (divisible by 4, not by 100), so this 29 February exists, unlike the
    // 30th in the refusal test.
    TypeOver(*window, "1804-02-29");
    const auto [saved, message] = Save(*window);
    EXPECT_TRUE(saved) << message.toStdString();
    EXPECT_FALSE(window->ErrorShown());
    EXPECT_EQ(Stored("CATEGORY"), QStringLiteral("当代小说").toStdString());
    EXPECT_EQ(Stored("PUBLISHED").substr(0, 10), "1804-02-29");
    Shoot(*window, "journey-record-saved");
}

TEST_F(RecordJourneyTest, RefreshAsksBeforeDroppingTypedChanges)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    ASSERT_TRUE(Focus(*window, "edTitle"));
    TypeOver(*window, QStringLiteral("儒林外史（卧闲草堂本）"));
    QString asked;
    // The question box is modal and holds up PressTool, so its answer is queued first. If no box
    // is up when the timer fires, asked stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        {
            asked = box->text();
            box->button(QMessageBox::Yes)->click();
        }
    });
    // Created after the record has opened, so it counts only showings caused by the refresh.
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_recordShown);
    PressTool(*window, QStringLiteral("刷新"));
    EXPECT_FALSE(asked.isEmpty());
    // The signal may already have come during PressTool, and wait() would only notice a further
    // one; hence the count is looked at first.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(10000));
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('edTitle').value")), QStringLiteral("儒林外史"));
    EXPECT_EQ(Stored("TITLE"), QStringLiteral("儒林外史").toStdString());
}
} // namespace

namespace
{
// Blanks around a value are not part of it, and a text is as long as the characters it has.
TEST_F(RecordJourneyTest, ValuesAreStoredAsTheCheckAcceptedThem)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    const QString emoji = QString::fromUcs4(U"\U0001F4D6");
    // 99 characters plus the emoji make exactly the 100 allowed. The emoji takes two UTF-16 units,
    // so QString's size is 101, and a check counting units would refuse this title.
    const QString title = QString(99, QChar(0x4E66)) + emoji;
    ASSERT_TRUE(Focus(*window, "edTitle"));
    TypeOver(*window, QStringLiteral("  ") + QString(99, QChar(0x4E66)));
    // The emoji goes in as the text of one key event, which keeps its two UTF-16 halves together.
    // The blank after it must be gone from the stored title, like the two in front.
    QTest::sendKeyEvent(QTest::Click, View(*window), Qt::Key_unknown, emoji + QStringLiteral(" "), Qt::NoModifier);
    ASSERT_TRUE(Focus(*window, "dtPublishedText"));
    TypeOver(*window, QStringLiteral(" 1986-12-03 "));
    const auto [saved, message] = Save(*window);
    EXPECT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Stored("TITLE"), title.toStdString());
    // The whole value is compared here, so neither the blanks nor a time may be stored with the
    // date.
    EXPECT_EQ(Stored("PUBLISHED"), "1986-12-03");
}
} // namespace

namespace
{
class RecordEditsKeptJourneyTest : public RecordJourneyTest
{
};

TEST_F(RecordEditsKeptJourneyTest, ClosingTheFormWithTypedChangesAsksWhatToDo)
{
    struct Case
    {
        QMessageBox::StandardButton answer;
        bool closes;
        const char *stored;
    };
    // Save comes last because it changes the stored title, while the two cases before it expect
    // the old one.
    const Case cases[] = {
        {QMessageBox::Cancel, false, "儒林外史"},
        {QMessageBox::Discard, true, "儒林外史"},
        {QMessageBox::Save, true, "儒林外史（卧闲草堂本）"},
    };
    for (const Case &each : cases)
    {
        auto window = OpenRecord("B05");
        ASSERT_TRUE(window);
        ASSERT_TRUE(Focus(*window, "edTitle"));
        TypeOver(*window, QStringLiteral("儒林外史（卧闲草堂本）"));
        QString asked;
        // Set up before close(), which does not return until the question is answered. The text in
        // asked holds the question followed by the button labels, each after a bar.
        AnswerNextQuestion(each.answer, &asked);
        // QWidget::close() answers false when the window refuses to close, as it must after
        // Cancel.
        EXPECT_EQ(window->close(), each.closes) << each.answer;
        EXPECT_TRUE(asked.startsWith(QStringLiteral("有未保存的修改。关闭前要保存它们吗？|"))) << asked.toStdString();
        for (const QString &button : {QStringLiteral("|保存"), QStringLiteral("|不保存"), QStringLiteral("|取消")})
            EXPECT_TRUE(asked.contains(button)) << asked.toStdString();
        EXPECT_EQ(Stored("TITLE"), QString::fromUtf8(each.stored).toStdString()) << each.answer;
        if (!each.closes)
        {
            // A cancelled close must leave the typed title in the field, not only keep the window
            // open.
            EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('edTitle').value")),
                      QStringLiteral("儒林外史（卧闲草堂本）"));
        }
    }
}

TEST_F(RecordEditsKeptJourneyTest, ClosingWithAnEditedIntroductionAsksAndSaveStoresIt)
{
    const QString content = QStringLiteral("document.getElementById('_ctrlPart_rtIntro_Content_0')");
    const auto storedIntro = [this] {
        return database
            ->Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=(SELECT INTRORUID FROM BOOKS WHERE RUID='B05')")
            .value_or("<none>");
    };
    struct Case
    {
        const char *typed;  // null: the introduction is left as shown
        QMessageBox::StandardButton answer;
    };
    // Discard runs before Save because it expects no introduction to be stored at all, and Save
    // leaves one behind.
    for (const Case &each : {Case{nullptr, QMessageBox::Cancel}, Case{"Wu Jingzi", QMessageBox::Discard},
                             Case{"Wu Jingzi", QMessageBox::Save}})
    {
        auto window = OpenRecord("B05");
        ASSERT_TRUE(window);
        // The introduction's box may appear later than the record's fields, so the test waits for
        // its element before touching it or closing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, content + QStringLiteral(" !== null")) == "true"; }));
        if (each.typed != nullptr)
        {
            Click(*window, content);
            QTest::keyClicks(View(*window), QString::fromLatin1(each.typed));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Js(*window, content + QStringLiteral(".textContent")).contains(each.typed); }));
        }
        QString asked;
        AnswerNextQuestion(each.answer, &asked);
        // An untouched introduction closes without a question; the answer stays for nobody.
        EXPECT_TRUE(window->close()) << each.answer;
        if (each.typed == nullptr)
        {
            EXPECT_TRUE(asked.isEmpty()) << asked.toStdString();
            // Lets the event loop run while asked still exists, so that an answer nobody took does
            // not reach into the next case.
            QTest::qWait(300);
            continue;
        }
        EXPECT_TRUE(asked.startsWith(QStringLiteral("有未保存的修改。关闭前要保存它们吗？|"))) << asked.toStdString();
        if (each.answer == QMessageBox::Discard)
            EXPECT_EQ(storedIntro(), "<none>");
        else
            EXPECT_NE(storedIntro().find(each.typed), std::string::npos) << storedIntro();
    }
}

TEST_F(RecordEditsKeptJourneyTest, EscapeGivesTitleAndDateBackTheirValues)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    const std::pair<const char *, QString> fields[] = {{"edTitle", QStringLiteral("儒林外史")},
                                                       {"dtPublishedText", QStringLiteral("1803-01-01")}};
    // Escape is tried twice on each field: first with the text merely selected, where nothing may
    // change, then after "2" has replaced it, where the loaded value must return.
    for (const auto &[control, value] : fields)
    {
        ASSERT_TRUE(Focus(*window, control));
        QTest::keyClick(View(*window), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(View(*window), Qt::Key_Escape);
        EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('%1').value").arg(control)), value) << control;
        TypeOver(*window, "2");
        QTest::keyClick(View(*window), Qt::Key_Escape);
        EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('%1').value").arg(control)), value) << control;
    }
    // Saving afterwards shows that the form itself holds the old values too, not just the text on
    // the screen.
    const auto [saved, message] = Save(*window);
    EXPECT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Stored("TITLE"), QStringLiteral("儒林外史").toStdString());
    EXPECT_EQ(Stored("PUBLISHED").substr(0, 10), "1803-01-01");
}

TEST_F(RecordEditsKeptJourneyTest, AnEmptiedDateIsNeverSavedByAccident)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    ASSERT_TRUE(Focus(*window, "dtPublishedText"));
    QTest::keyClick(View(*window), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(View(*window), Qt::Key_Delete);
    // Emptied, the date is asked about before it goes: 否 keeps the stored date and the emptied field.
    QString asked;
    AnswerNextQuestion(QMessageBox::No, &asked);
    const auto [saved, message] = Save(*window);
    // Answering No calls off the whole save, so it is reported as not saved.
    EXPECT_FALSE(saved) << message.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("出版日期"))) << asked.toStdString();
    // Qt's own buttons speak Chinese too.
    EXPECT_FALSE(asked.contains("Yes") || asked.contains("No")) << asked.toStdString();
    EXPECT_EQ(Stored("PUBLISHED").substr(0, 10), "1803-01-01");
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('dtPublishedText').value")), QString());

    // Said so, the date goes, and the status line says it went.
    AnswerNextQuestion(QMessageBox::Yes);
    const auto [cleared, clearedMessage] = Save(*window);
    EXPECT_TRUE(cleared) << clearedMessage.toStdString();
    EXPECT_EQ(Status(*window), QStringLiteral("已保存，出版日期已清空"));
    EXPECT_EQ(Stored("PUBLISHED"), "");
    EXPECT_EQ(Stored("TITLE"), QStringLiteral("儒林外史").toStdString());
}

TEST_F(RecordEditsKeptJourneyTest, CtrlSSavesTheRecord)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    ASSERT_TRUE(Focus(*window, "edTitle"));
    TypeOver(*window, QStringLiteral("儒林外史（评本）"));
    // The test watches the signal itself, since Save would press the tool button instead of the
    // keys. As there, the answer must come before the key click returns.
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    QTest::keyClick(View(*window), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    EXPECT_EQ(Stored("TITLE"), QStringLiteral("儒林外史（评本）").toStdString());
    EXPECT_EQ(Status(*window), QStringLiteral("已保存"));
}

} // namespace
