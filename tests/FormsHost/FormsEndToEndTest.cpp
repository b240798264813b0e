// The forms runtime end to end: the forms service over a real database serves the demonstration form
// page, the host window shows the grid's first page, a user types a new title into the first row's
// edit control and saves, and the row read back from the database holds it. Once over SQLite, and once
// over PostgreSQL when a private server can be started.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "forms-host/FormsHostWindow.h"
#include "forms-host/RowEditor.h"
#include "service/forms/DemoForms.h"
#include "service/forms/FormsServer.h"
#include "tests/FormsHost/LocalPostgres.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Every case runs once per value of this type, against a forms server that the fixture starts in a
// temporary folder of its own. The fixture also opens a second connection to the server's
// database, so a test can compare what the page shows with what was really stored. Windows are
// driven by synthetic mouse and key events, and their pages are read back through small scripts.
// SetUp publishes the server's address to the process before a test builds its window, and
// TearDown clears it. Both tests edit record B02 and first expect its original title, so each
// needs the unedited data of a new fixture.
enum class Backend
{
    Sqlite,
    Postgres
};

// Key presses carrying the characters, as a keyboard (or an input method's keys) sends them; QTest's own
// helpers take ASCII only.
void TypeText(QWidget *view, const QString &text)
{
    // One event goes out per UTF-16 unit, with an unknown key code, so the character travels only
    // in the event's text. A character outside the basic plane would arrive as two halves; the
    // texts typed here have none.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class FormsEndToEndTest : public testing::TestWithParam<Backend>
{
protected:
    // A failed assertion or a skip in here keeps the test body from running, but TearDown still
    // runs. The steps build on each other: PostgreSQL must be up before its connection text
    // exists, and the server must have started before its address can be handed on.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        formsservice::FormsServer::Options options;
        options.dataFolder = folder.path() + "/data";
        options.requestLog = folder.path() + "/requests.log";
        if (GetParam() == Backend::Postgres)
        {
            postgres = std::make_unique<LocalPostgres>();
            QString reason;
            // A machine that cannot start PostgreSQL reports the case as skipped, with the reason,
            // instead of failed.
            if (!postgres->Start(reason))
                GTEST_SKIP() << reason.toStdString();
            options.connection = postgres->Connection();
        }
        QString error;
        ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();
        std::string reason;
        // This is the test's own connection, apart from the server's. For SQLite it opens the file
        // inside the data folder given to the server, so both look at the same records.
        database = GetParam() == Backend::Postgres
                       ? formsservice::OpenPostgresDatabase(options.connection.toStdString(), reason)
                       : formsservice::OpenSqliteDatabase((options.dataFolder + "/forms.sqlite").toStdString(), reason);
        ASSERT_TRUE(database) << reason;
        // The address goes to two places: the options each window is built from, and a
        // process-wide setting that would outlive this fixture if TearDown did not reset it.
        hostOptions.systemURL = server.SystemURL();
        SetProcessSystemURL(hostOptions.systemURL.toStdString());
    }
    void TearDown() override { SetProcessSystemURL(""); }

    // The page must already exist when this is called. Results come back as text, whatever their
    // type in the script; a script without a result gives an empty string.
    QString Js(FormsHostWindow &window, const QString &script)
    {
        return window.HtmlWindow()->GetPage()->mainFrame()->evaluateJavaScript(script).toString();
    }
    // The texts of one grid column's data rows, joined by ','.
    QString Column(FormsHostWindow &window, int column)
    {
        // Row 0 is the header, so data starts at table row 1 and the second record, rows[2], is
        // index 1 of the split list. Callers split at ',' again, which works only while no cell
        // text contains one.
        return Js(window, QStringLiteral("(function(){var t=document.getElementById('details'),a=[];"
                                         "for(var i=1;i<t.rows.length;i++)a.push(t.rows[i].cells[%1].innerText);"
                                         "return a.join(',');})()")
                              .arg(column));
    }
    std::string Title(const char *ruid)
    {
        return database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID=?", {std::string(ruid)}).value_or("<none>");
    }

    // Members are destroyed in reverse order: the test's connection closes first, then the server
    // goes, then PostgreSQL, and the folder holding the data is removed last.
    QTemporaryDir folder;
    std::unique_ptr<LocalPostgres> postgres;
    formsservice::FormsServer server;
    std::unique_ptr<formsservice::FormsDatabase> database;
    FormsHostOptions hostOptions;
};

TEST_P(FormsEndToEndTest, TheGridListsTheFirstPageAndATitleTypedIntoTheFormIsSavedToTheDatabase)
{
    FormsHostWindow window(hostOptions);
    // The spy must exist before Open, or an early signal would be lost.
    QSignalSpy shown(&window, &FormsHostWindow::signal_gridPageShown);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Open();
    // wait() sees only signals that arrive after it is called, so the count is checked first in
    // case Open already caused one.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000)) << "the grid's first page did not come";

    // The first page: ten of the table's rows in key order, Chinese texts as stored.
    const QStringList titles = Column(window, 1).split(',');
    // This has to be a fatal check, because the lines below index the list directly up to 9.
    ASSERT_EQ(titles.size(), 10);
    EXPECT_EQ(titles[0], QStringLiteral("红楼梦"));
    EXPECT_EQ(titles[9], QStringLiteral("子夜"));
    EXPECT_EQ(Column(window, 2).split(',').value(6), QStringLiteral("鲁迅"));
    // The total counts the whole table, not just the ten rows of this page.
    EXPECT_EQ(Js(window, QStringLiteral("document.getElementById('_ctrlPart_grid1_Total').innerText")),
              QString::number(formsservice::kDemoRowCount));

    // A click on the second row puts the edit controls over it; the title is typed over key by key.
    RowEditor editor(window);
    QWidget *view = editor.PageView();
    const QPoint cell = editor.CenterOf(QStringLiteral("document.getElementById('details').rows[2].cells[0]"));
    ASSERT_GE(cell.x(), 0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, cell);
    // Keys go to whatever has the focus, so typing may start only once the title box is the active
    // element.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return Js(window, QStringLiteral("document.activeElement && document.activeElement.id")) ==
               QStringLiteral("edTitle");
    }));
    EXPECT_EQ(Js(window, QStringLiteral("document.getElementById('edTitle').value")), QStringLiteral("西游记"));
    // With the whole text selected, the first character typed replaces the old title instead of
    // adding to it.
    Js(window, QStringLiteral("document.getElementById('edTitle').select()"));
    TypeText(view, QStringLiteral("西游记（插图本）"));
    // End puts the caret behind the last character, so the " 2" typed next is appended: "西游记（插图本）"
    // becomes "西游记（插图本） 2".
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(" 2"));
    EXPECT_EQ(Js(window, QStringLiteral("document.getElementById('edTitle').value")),
              QStringLiteral("西游记（插图本） 2"));

    // The tool bar's save button writes the row through the server.
    QToolBar *tools = window.findChild<QToolBar *>();
    ASSERT_NE(tools, nullptr);
    // value(0) gives null on an empty tool bar, which the next check reports; the text check then
    // makes sure that the first action is the save button.
    QAction *save = tools->actions().value(0);
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(save->text(), QStringLiteral("保存"));
    QSignalSpy saved(&window, &FormsHostWindow::signal_rowSaved);
    QTest::mouseClick(tools->widgetForAction(save), Qt::LeftButton);
    // There is no wait here: the save has to be finished, and its signal sent, by the time the
    // click returns.
    ASSERT_EQ(saved.count(), 1);
    // The signal carries a success flag and then the reason text, which is printed if the flag is
    // false.
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记（插图本） 2").toStdString());
    EXPECT_EQ(Title("B01"), QStringLiteral("红楼梦").toStdString()) << "only the edited row changes";
    // The open grid must show the new title too, without being loaded again.
    EXPECT_EQ(Column(window, 1).split(',').value(1), QStringLiteral("西游记（插图本） 2"));

    // The pause runs the event loop so that the page can repaint before the picture is taken.
    QTest::qWait(200);
    const QString shot = QCoreApplication::applicationDirPath() +
                         (GetParam() == Backend::Sqlite ? "/forms-host-sqlite.png" : "/forms-host-postgres.png");
    EXPECT_TRUE(window.grab().save(shot));

    // The page opened again reads the saved title back from the server.
    FormsHostWindow again(hostOptions);
    QSignalSpy againShown(&again, &FormsHostWindow::signal_gridPageShown);
    again.show();
    again.Open();
    ASSERT_TRUE(againShown.wait(30000));
    EXPECT_EQ(Column(again, 1).split(',').value(1), QStringLiteral("西游记（插图本） 2"));
}

TEST_P(FormsEndToEndTest, TheRecordFormShowsABookAndSavesWhatIsTypedIntoItsControls)
{
    // A record key with the record page and its format makes the window show a single book. The
    // options must be complete before the window is built from them.
    hostOptions.record = "B02";
    hostOptions.page = formsservice::kRecordPage;
    hostOptions.format = formsservice::kRecordFormatID;
    FormsHostWindow window(hostOptions);
    QSignalSpy shown(&window, &FormsHostWindow::signal_recordShown);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Open();
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000)) << "the record did not come";
    ASSERT_TRUE(shown.at(0).at(0).toBool()) << shown.at(0).at(1).toString().toStdString();

    // The format made the framework's controls over the page's elements.
    const std::pair<const char *, int> controls[] = {
        {"edTitle", 40}, {"cbCategory", 65}, {"dtPublished", 50}, {"ckAvailable", 80}};
    // The lookup goes by element id, and each control must report the type number paired with it.
    // The date control is dtPublished, while the box the user types into is dtPublishedText.
    for (const auto &[id, type] : controls)
    {
        CHtmlCtrl *control = window.Parser()->FindHtmlCtrl(id, 1);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_EQ(control->GetCtrlType(), type) << id;
    }

    // The stored record in the controls.
    const auto value = [&](const char *id) {
        return Js(window, QStringLiteral("document.getElementById('%1').value").arg(id));
    };
    const auto comboText = [&] { return Js(window, QStringLiteral("document.querySelector('#cbCategory input').value")); };
    EXPECT_EQ(value("edTitle"), QStringLiteral("西游记"));
    EXPECT_EQ(Js(window, QStringLiteral("document.getElementById('lbAuthor').innerText")), QStringLiteral("吴承恩"));
    EXPECT_EQ(comboText(), QStringLiteral("古典小说"));
    EXPECT_EQ(value("dtPublishedText"), QStringLiteral("1592-01-01"));
    EXPECT_EQ(Js(window, QStringLiteral("String(document.getElementById('ckAvailable').checked)")), "true");

    // Keys as a user presses them: a click into each control, then its keys.
    RowEditor editor(window);
    QWidget *view = editor.PageView();
    const auto click = [&](const QString &element) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, editor.CenterOf(element));
    };
    // Clicks the element and waits until it is the active one; the result is false if the focus
    // never arrives, so that keys are not sent elsewhere.
    const auto focus = [&](const char *id) {
        click(QStringLiteral("document.getElementById('%1')").arg(id));
        return QTest::qWaitFor([&] {
            return Js(window, QStringLiteral("document.activeElement && document.activeElement.id")) == id;
        });
    };
    ASSERT_TRUE(focus("edTitle"));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    TypeText(view, QStringLiteral("西游记（绣像本）"));
    ASSERT_TRUE(focus("dtPublishedText"));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view, "1600-02-03");

    // The combo box's button drops its list down: the categories lookup table's records, from the server.
    auto *combo = dynamic_cast<CHtmlComboBoxCtrl *>(window.Parser()->FindHtmlCtrl("cbCategory", 1));
    // The cast gives null both for a missing control and for one of another class.
    ASSERT_NE(combo, nullptr);
    click(QStringLiteral("document.querySelector('#cbCategory button')"));
    // Reads the list's visible rows only, since filtering hides rows by their display style. It is
    // polled from the moment of the click, so it returns an empty string until the list's grid and
    // page exist.
    const auto choices = [&] {
        CPopupHtmlDataGrid *grid = combo->GetGrid();
        if (grid == nullptr || grid->GetPage() == nullptr)
            return QString();
        return grid->GetPage()
            ->mainFrame()
            ->evaluateJavaScript(QStringLiteral("(function(){var r=document.getElementById('MainTable').rows,o=[];"
                                                "for(var i=0;i<r.length;i++)if(r[i].style.display!='none')"
                                                "o.push(r[i].cells[0]?r[i].cells[0].innerText:'');"
                                                "return o.join(',');})()"))
            .toString();
    };
    const QString categories = QStringLiteral("古典小说,现代小说,当代小说,散文,诗歌");
    // Both conditions must hold at once: no framework thread still running, and all five names
    // present in this order.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.Parser()->GetRunningThreadCount() == 0 && choices() == categories; }, 30000))
        << choices().toStdString();
    EXPECT_TRUE(combo->IsPopupVisible());
    QTest::qWait(100);
    EXPECT_TRUE(combo->GetGrid()->grab().save(QCoreApplication::applicationDirPath() +
                                              (GetParam() == Backend::Sqlite ? "/forms-combo-sqlite.png"
                                                                             : "/forms-combo-postgres.png")));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(combo->IsPopupVisible());

    // Typing into the box narrows the list to the names beginning so; the arrow key and Enter choose.
    click(QStringLiteral("document.querySelector('#cbCategory input')"));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    // Of the five categories only "当代小说" begins with this character, so one visible row remains.
    TypeText(view, QStringLiteral("当"));
    ASSERT_TRUE(combo->IsPopupVisible());
    EXPECT_EQ(choices(), QStringLiteral("当代小说"));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(combo->IsPopupVisible());
    EXPECT_EQ(comboText(), QStringLiteral("当代小说"));

    // The focus is set by script because a click would already toggle the box; the single Space
    // then turns it from checked to unchecked.
    Js(window, QStringLiteral("document.getElementById('ckAvailable').focus()"));
    QTest::keyClick(view, Qt::Key_Space);
    // The earlier edits are read again here, to show that working with the drop-down list did not
    // disturb them.
    EXPECT_EQ(value("edTitle"), QStringLiteral("西游记（绣像本）"));
    EXPECT_EQ(value("dtPublishedText"), QStringLiteral("1600-02-03"));
    EXPECT_EQ(Js(window, QStringLiteral("String(document.getElementById('ckAvailable').checked)")), "false");

    QToolBar *tools = window.findChild<QToolBar *>();
    ASSERT_NE(tools, nullptr);
    QSignalSpy saved(&window, &FormsHostWindow::signal_rowSaved);
    QTest::mouseClick(tools->widgetForAction(tools->actions().value(0)), Qt::LeftButton);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    // Three columns are joined into one value so that a single query checks them all; the
    // unchecked box is stored as 0.
    EXPECT_EQ(database->Scalar("SELECT TITLE || '|' || CATEGORY || '|' || AVAILABLE FROM BOOKS WHERE RUID='B02'")
                  .value_or("<none>"),
              QStringLiteral("西游记（绣像本）|当代小说|0").toStdString());
    // Only the first ten characters, the date itself, are compared, so a time of day after it
    // would not matter.
    EXPECT_EQ(database->Scalar("SELECT PUBLISHED FROM BOOKS WHERE RUID='B02'").value_or("<none>").substr(0, 10),
              "1600-02-03");
    EXPECT_EQ(Title("B03"), QStringLiteral("水浒传").toStdString()) << "only the shown record changes";

    QTest::qWait(200);
    EXPECT_TRUE(window.grab().save(QCoreApplication::applicationDirPath() +
                                   (GetParam() == Backend::Sqlite ? "/forms-record-sqlite.png"
                                                                  : "/forms-record-postgres.png")));

    // A date that is no date is refused with the reason, and nothing is written.
    Js(window, QStringLiteral("document.getElementById('dtPublishedText').value='1600-13-45'"));
    QTest::mouseClick(tools->widgetForAction(tools->actions().value(0)), Qt::LeftButton);
    // A refused save also sends the signal, so the count rises to 2 and the second entry holds the
    // refusal.
    ASSERT_EQ(saved.count(), 2);
    EXPECT_FALSE(saved.at(1).at(0).toBool());
    EXPECT_TRUE(saved.at(1).at(1).toString().contains("1600-13-45"));
    // The date of the first save must still be there.
    EXPECT_EQ(database->Scalar("SELECT PUBLISHED FROM BOOKS WHERE RUID='B02'").value_or("<none>").substr(0, 10),
              "1600-02-03");
}

INSTANTIATE_TEST_SUITE_P(Databases, FormsEndToEndTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend> &info) {
                             // The names end up in the test names, so a failure shows which
                             // database it belongs to. They must be unique and free of
                             // punctuation.
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });
} // namespace
