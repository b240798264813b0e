// The framework's own pages as the forms service serves them, and the controls that open them in the
// forms host: the date box's calendar picks a date that is saved, and the grid's header menu sorts the
// rows through the sort dialog in the order the database gives.

#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/FormControls/DateInputCtrl.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/PopupCalendar.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "Platform/CodePage.h"
#include "Platform/StandardFolders.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"
#include "tests/service/HttpExchange.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <functional>

namespace
{
using journey::HostJourney;

// The tests open the host's windows on a record, the book grid or a form of their own, act on them
// through scripts, clicks and keys, and compare what the page shows with the database or the disk;
// one test just fetches pages over HTTP. Pages and windows come through the event loop, so a step
// is followed by a bounded wait for its result. Where a menu leads on to a dialog, a callback
// given to Every20ms looks for both and answers them. Signal spies are set up before the step that
// raises the signal, or an early one would be lost.
class FrameworkPagesJourneyTest : public HostJourney
{
protected:
    // Gives the first column of each row as text. A NULL or a row without columns becomes an empty
    // string, and a failed query gives an empty list, so a caller needs a check of its own that
    // rows came back.
    std::vector<std::string> Stored(const std::string &sql)
    {
        formsservice::QueryResult result;
        std::vector<std::string> values;
        if (database->Query(sql, {}, result))
            for (const auto &row : result.rows)
                values.push_back(row.empty() ? std::string() : row.front().value_or(""));
        return values;
    }
};

TEST_F(FrameworkPagesJourneyTest, EveryFrameworkPageIsServedWithWhatItsControlLooksFor)
{
    struct Case
    {
        const char *path;
        std::vector<QString> parts;
    };
    // Pairs a page's path with pieces of text that must occur in it: element ids, script functions
    // and field names. The last entry has a name ending in .gif but is looked through for "PNG",
    // the letters in the signature of a PNG file.
    const Case cases[] = {
        {"format/system/public/Calendar.htm", {"id=\"cal\"", "function setTheDate(", "'year'"}},
        {"format/system/public/ContextMenu.htm", {"id=\"MainTable\"", "id=\"itemWidth\"", ".selectedMenuItem"}},
        {"format/system/public/selectcolor.htm", {"SelRGB", "returnValue ="}},
        {"format/release/format1/dropdownmenu.htm", {"id=\"menuItems\""}},
        {"format/release/format1/system_order_wnd.htm",
         {"primaryField", "secondaryOrderType", "thirdField", "function GetEndDialogID("}},
        {"format/release/format1/SYSTEM_DDCOLUMNSETUP_WND.htm",
         {"id=\"drop2006110809474528100089\"", "id=\"btnUp\"", "id=\"btnOK\"", "id=\"btnCancel\""}},
        {"format/release/format1/SYSTEM_LOGIN_DLG.htm", {"serverName", "UserID", "Password"}},
        {"format/release/format1/ctrlToolbar_richtext.htm",
         {"id=\"OnBold\"", "id=\"OnForeColor\"", "ctrlFmtURL=\"../format2/SYSTEM_RICHTEXT_TOOLBAR.xml\""}},
        {"format/navigator.htm", {"CtrlFmtURL"}},
        {"report2.htm", {"formatID", "filter", "order", "dsID"}},
        {"format/release/format1/contextmenu_dropdown.gif", {"PNG"}},
    };
    const QString system = server.SystemURL();
    for (const Case &page : cases)
    {
        const HttpExchange got =
            HttpExchange::Run("GET", server.BaseUrl() + system.mid(system.indexOf('/')) + "/" + page.path);
        EXPECT_EQ(got.status, 200) << page.path;
        // Latin-1 turns each byte into one character, so neither the page's encoding nor the
        // image's binary data can make the decoding fail, and the ASCII parts are still found.
        const QString text = QString::fromLatin1(got.body);
        for (const QString &part : page.parts)
            EXPECT_TRUE(text.contains(part)) << page.path << " lacks " << part.toStdString();
    }
}

TEST_F(FrameworkPagesJourneyTest, TheCalendarPicksADateThatIsSaved)
{
    auto window = OpenRecord("B01");
    ASSERT_TRUE(window);
    // The cast gives null when the control is missing or is not a date box, so the check below
    // covers both.
    auto *date = dynamic_cast<CHtmlDateCtrl *>(window->Parser()->FindHtmlCtrl("dtPublished", 1));
    ASSERT_NE(date, nullptr);
    Click(*window, QStringLiteral("document.getElementById('dtPublishedButton')"));
    CPopupHtmlCalendar *calendar = nullptr;
    // Reads the month title from the calendar's page. It captures the pointer by reference and
    // gives an empty text while there is no calendar or its page has no caption yet, so the waits
    // can call it from the start.
    const auto caption = [&] {
        return calendar == nullptr ? QString()
                                   : RunIn(*calendar, QStringLiteral("document.getElementById('caption') ? "
                                                                     "document.getElementById('caption').textContent : ''"))
                                         .toString();
    };
    // The calendar opens on the month of the box's date.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Asked for again in each round, because the calendar may not exist right after the
            // click. Being visible is not enough either: the caption shows that the page has
            // loaded and taken over the date.
            calendar = date->GetCalendar();
            return calendar != nullptr && calendar->isVisible() && caption() == QStringLiteral("1791年1月");
        },
        10000))
        << caption().toStdString();
    EXPECT_EQ(calendar->size(), QSize(300, 300));
    QTest::qWait(50);
    EXPECT_TRUE(calendar->grab().save(QCoreApplication::applicationDirPath() + "/journey-calendar.png"));

    // A month on, the 15th.
    ASSERT_TRUE(ClickIn(*calendar, QStringLiteral("document.querySelector('button[title=\"下个月\"]')")));
    // The day is clicked after the caption has changed, since the cells of the new month are not
    // there before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return caption() == QStringLiteral("1791年2月"); }, 2000));
    // The cell is chosen by its year, month and day attributes, not by its text, so a 15 of
    // another month cannot be hit. The month counts from 1: "2" is February.
    ASSERT_TRUE(ClickIn(*calendar, QStringLiteral("document.querySelector('td[year=\"1791\"][month=\"2\"][day=\"15\"]')")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }, 2000)) << "a picked day closes the calendar";
    // Checks the box before saving, which separates a date that did not reach the page from one
    // that did not reach the database.
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('dtPublishedText').value")),
              QStringLiteral("1791-02-15"));

    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    // The count is looked at first because wait() reports only a signal that comes after it is
    // called; a save that is already done would otherwise time out.
    ASSERT_TRUE(saved.count() > 0 || saved.wait(10000));
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    // The first ten characters are the date, as in "1791-02-15", so a time stored behind it does
    // not matter. A missing row gives an empty string and fails the comparison.
    EXPECT_EQ(database->Scalar("SELECT PUBLISHED FROM BOOKS WHERE RUID='B01'").value_or("").substr(0, 10),
              "1791-02-15");
}

TEST_F(FrameworkPagesJourneyTest, TheHeaderMenuSortsTheGridAsTheDatabaseOrdersIt)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    // The first title before sorting. It differs from the one expected at the end, so a sort that
    // does nothing cannot pass.
    ASSERT_EQ(Column(*window, 1).split(',').value(0), QStringLiteral("红楼梦")) << "catalogue order first";

    // The user opens the header's menu, picks 排序, and sorts by date published, newest first.
    QStringList offered;
    QString dialogAddress;
    bool confirmed = false;
    // From the menu's top to its first item: the border only, no empty strip.
    int menuGap = -1;
    // Set up before the menu is opened, since this callback is what answers the menu and the
    // dialog. A round looks for the dialog first; without one it measures the menu and picks the
    // entry. It returns false to be called again and true once the dialog has been dealt with.
    Every20ms([&] {
        if (CHtmlWnd *dialog = ShownPage("system_order_wnd.htm", true))
        {
            // Fewer than two options means that the field list is not filled yet, and setting
            // PUBLISHED would find no option to select, so the next round tries again.
            if (RunIn(*dialog, QStringLiteral("document.getElementById('primaryField').options.length")).toInt() < 2)
                return false;
            // The address and the options are read before OK is clicked, while the dialog is sure
            // to be there.
            dialogAddress = dialog->GetPage()->mainFrame()->url().toString();
            offered = RunIn(*dialog, QStringLiteral("(function(){var o=document.getElementById('primaryField').options,t=[];"
                                                    "for(var i=0;i<o.length;i++)t.push(o[i].text);return t;})()"))
                          .toStringList();
            // Sorts by one field: order type 1 is the descending order that the query below uses,
            // and the other two levels are emptied so they cannot break ties differently.
            RunIn(*dialog, QStringLiteral("document.getElementById('primaryField').value='PUBLISHED';"
                                          "document.getElementById('primaryOrderType').value='1';"
                                          "document.getElementById('secondaryField').value='';"
                                          "document.getElementById('thirdField').value='';"));
            dialog->grab().save(QCoreApplication::applicationDirPath() + "/journey-sort-dialog.png");
            confirmed = ClickIn(*dialog, QStringLiteral("document.getElementById('btnOK')"));
            return true;
        }
        // A negative gap means not measured yet. The script returns -1 as long as the menu has no
        // row, so the next round measures again; the first real value is kept.
        if (CHtmlWnd *menu = ShownPage(QStringLiteral("ContextMenu.htm"), false); menu != nullptr && menuGap < 0)
            menuGap =
                RunIn(*menu, QStringLiteral("(function(){var r=document.querySelector('#MainTable tr.menuItemRow');"
                                            "return r?r.getBoundingClientRect().top-document.getElementById("
                                            "'MainTable').getBoundingClientRect().top:-1;})()"))
                    .toInt();
        PickMenuEntry(QStringLiteral("排序"), QStringLiteral("journey-grid-menu"));
        return false;
    });
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    OpenContextMenu(*window, QStringLiteral("document.getElementById('colTitle')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed; }, 30000)) << "the sort dialog did not come";
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000));
    // The dialog's address names RUID as the first sort field at the time it was opened.
    EXPECT_TRUE(dialogAddress.contains(QStringLiteral("primaryField=RUID"))) << dialogAddress.toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("出版日期"))) << offered.join(',').toStdString();
    // A menu that was never measured leaves -1 and fails here.
    EXPECT_GE(menuGap, 0);
    EXPECT_LE(menuGap, 1);

    std::string expected;
    // Ten titles joined by commas, the form in which Column gives the grid's page. The database
    // does the ordering, so the grid is held to its rules for comparing dates and not to a copy of
    // them.
    for (const std::string &title : Stored("SELECT TITLE FROM BOOKS ORDER BY PUBLISHED DESC LIMIT 10"))
        expected += (expected.empty() ? "" : ",") + title;
    EXPECT_EQ(Column(*window, 1).toStdString(), expected);
    // A fixed title as well, so that two empty lists cannot count as equal.
    EXPECT_EQ(Column(*window, 1).split(',').value(0), QStringLiteral("长恨歌"));
    Shoot(*window, "journey-grid-sorted");

    // The choice is the user's setting for this server: the grid opened again sorts the same way, until the
    // setting is removed.
    const QString kept = QString::fromStdString(platform::DataHome()) + "/CustomForm/" +
                         QString(hostOptions.systemURL).replace(':', '_').replace('/', '_') + "/F_BOOKS/grid1.xml";
    ASSERT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(platform::DataHome()) + "/CustomForm/F_BOOKS/grid1.xml"));
    // The first window is closed before the grid is opened again, so the order has to come from
    // the stored setting and not from a window that is still open.
    window.reset();
    window = OpenGrid();
    ASSERT_TRUE(window);
    EXPECT_EQ(Column(*window, 1).toStdString(), expected);

    // The sort dialog opened again shows the choice as confirmed: the levels set to (无) stay so.
    QStringList levels;
    bool cancelled = false;
    Every20ms([&] {
        if (CHtmlWnd *dialog = ShownPage("system_order_wnd.htm", true))
        {
            if (RunIn(*dialog, QStringLiteral("document.getElementById('primaryField').options.length")).toInt() < 2)
                return false;
            // Joins the selected option's text and the order type for the three levels, so the
            // first becomes "出版日期/1". An emptied level has to come back as （无） with type 0.
            levels = RunIn(*dialog, QStringLiteral("(function(){var t=[];['primary','secondary','third'].forEach("
                                                   "function(l){var f=document.getElementById(l+'Field');t.push("
                                                   "f.options[f.selectedIndex].text+'/'+document.getElementById("
                                                   "l+'OrderType').value);});return t;})()"))
                         .toStringList();
            dialog->grab().save(QCoreApplication::applicationDirPath() + "/journey-sort-dialog-again.png");
            // Cancelled, so that looking at the choice does not confirm it a second time.
            cancelled = ClickIn(*dialog, QStringLiteral("document.getElementById('btnCancel')"));
            return true;
        }
        PickMenuEntry(QStringLiteral("排序"), QStringLiteral("journey-grid-menu-again"));
        return false;
    });
    OpenContextMenu(*window, QStringLiteral("document.getElementById('colTitle')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled; }, 30000)) << "the sort dialog did not come again";
    EXPECT_EQ(levels, (QStringList{QStringLiteral("出版日期/1"), QStringLiteral("（无）/0"), QStringLiteral("（无）/0")}));
    window.reset();
    // Removes the setting, or a later opening of this grid for the same server address would start
    // sorted. The removal also fails if the file has gone in the meantime.
    EXPECT_TRUE(QFile::remove(kept));
}
TEST_F(FrameworkPagesJourneyTest, ACategoryNothingBeginsWithShowsNoListOverTheFields)
{
    auto window = OpenRecord("B05");
    ASSERT_TRUE(window);
    CHtmlComboBoxCtrl *combo = CategoryBoxReady(*window);
    ASSERT_NE(combo, nullptr);
    // The label's position before typing. It is compared again at the end to show that the list
    // coming and going has not moved the page.
    const QString pageAt = Js(*window, QStringLiteral("document.getElementById('lbAuthor').getBoundingClientRect().top"));

    // "无" begins no category: no list, not even an empty one; "散" finds 散文 again.
    TypeOver(*window, QStringLiteral("无"));
    // A hidden list alone could mean that the work has not begun or is still going on, so the wait
    // also asks for no running parser threads.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !combo->IsPopupVisible() && window->Parser()->GetRunningThreadCount() == 0; }, 10000));
    // Gives a list that comes late the time to appear before it is checked once more.
    QTest::qWait(100);
    EXPECT_FALSE(combo->IsPopupVisible());
    // Shows that the list is hidden because no row matched, and not because the grid has no part
    // in it.
    EXPECT_TRUE(combo->GetGrid()->FilteredEveryRowAway());
    Shoot(*window, "journey-category-no-match");
    TypeOver(*window, QStringLiteral("散"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->IsPopupVisible(); }, 2000)) << "a match shows the list again";
    // A visible list must also have room for rows; a height of 10 or less would be little more
    // than an empty strip.
    EXPECT_GT(combo->GetGrid()->height(), 10);
    QTest::keyClick(View(*window), Qt::Key_Escape);
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('lbAuthor').getBoundingClientRect().top")), pageAt);
    EXPECT_EQ(database->Scalar("SELECT CATEGORY FROM BOOKS WHERE RUID='B05'").value_or(""),
              QStringLiteral("古典小说").toStdString())
        << "typing saves nothing";
}
// A form of the test's own with a drop-down menu in a frame: the control shows the framework's menu page,
// whose parser builds the menu's entries.
TEST_F(FrameworkPagesJourneyTest, TheDropDownMenuShowsItsEntriesInTheFrameworkMenuPage)
{
    // The format is built by hand: a parser section as in the journey's other formats, one
    // control, and below it a menu section with an entry per caption.
    RefPtr<CExtendDataSection> root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    CExtendDataSection *format = root->AddSection(DataItem::CtrlFormatSection);
    format->AddStringItem(DataItem::formatID, "F_MENU");
    CExtendDataSection *parser = format->AddSection(DataItem::ParserSection);
    parser->AddInt4Item(5058, parsertype::kFormParser);
    const std::string classID(kParserComponentClassID);
    // Drops the first and last character: a five-character "{ABC}" gives three characters from
    // position 1, "ABC".
    parser->AddStringItem(5072, classID.substr(1, classID.size() - 2).c_str());
    parser->AddStringItem(5073, "00020400-0000-0000-C000-000000000046");
    CExtendData *control = format->AddSection(70001);
    // The same id as the iframe in the page written below, which ties the control to its frame.
    control->SetString(DataItem::ctrlID, "menu1");
    control->SetInt(DataItem::ctrlType, CHtmlDropDownMenuCtrl::kCtrlType);
    CExtendData *menu = control->AddSection(86009);
    for (const char *caption : {"新建图书", "导出目录"})
    {
        // The caption is stored as a constant value inside an expression, not as plain text on the
        // entry.
        CExtendData *entry = menu->AddSection(86010);
        entry->SetChar(66010, 'C');
        CExtendData *text = entry->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
        text->SetChar(DataItem::parameterType, '0');
        text->SetString(DataItem::fieldValue, platform::FromUtf8(caption));
    }
    const std::vector<unsigned char> bytes = SerializeChildren(root.Get());
    const QString app = folder.path() + "/data/app/format/release/";
    // Named after the format id, which is how the host's format option finds it. Opening for
    // writing makes no folders, so the service must have created format2 already.
    QFile formatFile(app + "format2/F_MENU.xml");
    ASSERT_TRUE(formatFile.open(QIODevice::WriteOnly));
    // The length is passed along because the serialized bytes may contain zeros, at which a plain
    // string would end.
    formatFile.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    // The file object lives until the end of the test, so without closing it here the bytes could
    // still be in its buffer when the service reads the file.
    formatFile.close();
    QFile pageFile(app + "format1/menu.htm");
    ASSERT_TRUE(pageFile.open(QIODevice::WriteOnly));
    pageFile.write("<html><body><iframe id=\"menu1\" style=\"width:200px;height:120px\"></iframe></body></html>");
    pageFile.close();

    // Page and format are set before the window is made from these options.
    hostOptions.page = QStringLiteral("format/release/format1/menu.htm");
    hostOptions.format = QStringLiteral("F_MENU");
    FormsHostWindow window(hostOptions);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Open();
    // Reads the text of the menu inside the first inner frame. Until the frame and its menuItems
    // element exist it gives an empty text, so the wait below can poll it.
    const auto entries = [&] {
        const QList<QWebFrame *> frames = window.HtmlWindow()->GetPage()->mainFrame()->childFrames();
        return frames.isEmpty() ? QString()
                                : frames.first()
                                      ->evaluateJavaScript(QStringLiteral("document.getElementById('menuItems') ? "
                                                                          "document.getElementById('menuItems').innerText : ''"))
                                      .toString();
    };
    // Waits for the entry added last; the first one is then expected to be there without a wait of
    // its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries().contains(QStringLiteral("导出目录")); }, 30000)) << entries().toStdString();
    EXPECT_TRUE(entries().contains(QStringLiteral("新建图书")));
    // The engine leaves an inner frame's address empty; the page knows where it came from.
    EXPECT_EQ(window.HtmlWindow()->GetPage()->mainFrame()->childFrames().first()->evaluateJavaScript(
                  QStringLiteral("location.pathname")),
              QStringLiteral("/app/format/release/format1/dropdownmenu.htm"));
    Shoot(window, "journey-dropdown-menu");
}
} // namespace
