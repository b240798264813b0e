// The combo box driven with real keys and clicks: typing narrows the drop-down grid, the arrow keys and
// Enter choose, Esc closes; choices from the format's item list or from the files of a folder; where the
// grid opens and which blur of the input closes it.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlItemList.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/HtmlCallRecord.h"
#include "tests/support/HtmlTestPage.h"

#include <QTest>
#include <QWebView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace ctrltest;

namespace
{
// The table's id is the control id the formats name. The button sits in a cell with an id of its
// own, so the read-only test can see the whole cell disappear.
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<div>城市：</div>
<table id="city" cellspacing="0" cellpadding="0"><tr>
<td><input type="text" style="width:160px"></td><td id="buttonCell"><button style="width:24px">&#9660;</button></td>
</tr></table>
</body></html>)";

// The grid's page starts with an empty MainTable that the grid fills with one row per choice. The
// table spans the full width, and the SelectedItem class is what the arrow key test reads back to
// see the selection in the page.
const char *const kGridPage = R"(<html><head><style>
body { margin: 0; font-size: 14px; }
td { padding: 2px 4px; white-space: nowrap; }
.SelectedItem { background: #3875d7; color: white; }
.NormalItem { background: white; color: black; }
</style></head><body><table id="MainTable" width="100%" cellspacing="0"></table></body></html>)";

// The desktop as the drop-down sees it: the mouse button, the cursor and the work area are the test's.
struct TestDesktop : CHtmlDropDownInputCtrl::Desktop
{
    // The constructor installs the object for all drop-downs at once and the destructor sets the
    // desktop back to null, not to an earlier one. So one instance at a time, living as long as
    // the grid's placement and blurs are under test.
    TestDesktop() { CHtmlDropDownInputCtrl::SetDesktop(this); }
    ~TestDesktop() override { CHtmlDropDownInputCtrl::SetDesktop(nullptr); }
    bool LeftButtonDown() override { return leftDown; }
    QPoint CursorPos() override { return cursor; }
    QRect WorkArea(const QPoint &) override { return workArea; }
    // With the button up by default, a blur leaves the grid open until a test says otherwise.
    bool leftDown = false;
    QPoint cursor;
    // High enough that the default grid height of 200 is not cut; a test shrinks it to force that.
    QRect workArea{0, 0, 1280, 1024};
};

// SetUp creates no control: each test calls Create with the format it needs, so combo stays null
// until then.
class ComboBoxTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        // The grid's page is served from the loopback host and systemURL points there, both before
        // a test can open the grid.
        pages.AddPage("/format/system/public/popupdatagrid.htm", kGridPage);
        parser->systemURL = pages.Host();
        LoadPage(kPage);
        ShowPage(QRect(100, 100, 400, 300));
    }
    void TearDown() override
    {
        // A test that stopped before or in Create leaves no combo box here. Otherwise its events
        // are detached and its reference dropped before the base class tears down.
        if (combo)
            combo->DetachAllEvents();
        combo.Reset();
        ControlPageTest::TearDown();
    }
    // A temporary such as CityFormat() lives to the end of the calling statement, so the raw
    // pointer stays valid throughout the creation.
    void Create(CExtendData *format) { combo = CreateAs<CHtmlComboBoxCtrl>(format); }
    // Three texts begin with "ab" and one does not, so "ab" leaves three rows visible, "abc"
    // leaves one and "x" leaves only the last.
    RefPtr<CExtendDataSection> CityFormat()
    {
        RefPtr<CExtendDataSection> format = ControlFormat("city", CHtmlComboBoxCtrl::kCtrlType);
        htmlitems::AppendStaticItem(format.Get(), "1", "ab 北京");
        htmlitems::AppendStaticItem(format.Get(), "2", "abc 上海");
        htmlitems::AppendStaticItem(format.Get(), "3", "abd 广州");
        htmlitems::AppendStaticItem(format.Get(), "4", "xyz 深圳");
        // The handler makes the change of value countable: the Enter test asks Count for it.
        OnEvent(format.Get(), "onBindingValueChanged", 0);
        return format;
    }
    QPoint CenterOf(const char *selector)
    {
        // The selector is pasted between single quotes, so it must contain none. An empty answer
        // gives the point (0,0), because value() falls back to an invalid variant that converts to
        // 0.
        const QVariantList box =
            page.Run(QStringLiteral("(function(){var r=document.querySelector('%1').getBoundingClientRect();"
                                    "return [r.left+r.width/2, r.top+r.height/2];})()")
                         .arg(QLatin1String(selector)))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }
    // Types into the combo box's input as a user would.
    void Type(const QString &text)
    {
        // Latin-1 characters only, as toLatin1 turns others into 0. The keys go to whatever has
        // the focus, so tests click the input first.
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }
    // The grid is null until first opened and gets its rows later, hence the wait. The count
    // includes hidden rows: after typing "ab" it is still 4 although three are visible.
    bool GridReady(int rows = 4)
    {
        return htmlwndtest::WaitFor(
            [&] { return combo->GetGrid() != nullptr && combo->GetGrid()->GetItemCount() == rows; });
    }
    QVariant GridRun(const QString &script)
    {
        return combo->GetGrid()->GetPage()->mainFrame()->evaluateJavaScript(script);
    }
    // The first words of the grid's visible rows.
    std::string VisibleTexts()
    {
        // Reads the page's rows, not the grid's own idea of them. Rows hidden by display:none are
        // left out and the text is cut at the first blank, so "abc 上海" counts as "abc".
        const std::string texts =
            ToSystem(GridRun(QStringLiteral("(function(){var r=document.getElementById('MainTable').rows,o=[];"
                                            "for(var i=0;i<r.length;i++)if(r[i].style.display!='none')"
                                            "o.push(r[i].cells[0].innerText.split(' ')[0]);return o.join(',');})()"))
                         .toString());
        return texts;
    }
    std::string Binding()
    {
        std::string text;
        combo->GetBindingValue(text);
        return text;
    }

    htmlwndtest::LoopbackPages pages;
    RefPtr<CHtmlComboBoxCtrl> combo;
};
} // namespace

// A longer text can only hide rows and a shorter one can only show them, so the grid need look at
// just one of the two groups. GetLastMatchCount tells how many rows the last narrowing looked at.
TEST_F(ComboBoxTest, TypingNarrowsTheGridLookingOnlyAtRowsThatCanChange)
{
    Create(CityFormat().Get());
    ASSERT_TRUE(combo);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city input"));
    Type(QStringLiteral("ab"));
    ASSERT_TRUE(GridReady());
    EXPECT_TRUE(combo->IsPopupVisible());
    EXPECT_EQ(VisibleTexts(), "ab,abc,abd");
    Type(QStringLiteral("c"));
    EXPECT_EQ(VisibleTexts(), "abc");
    // Of the four rows "xyz" was already hidden by "ab", which leaves ab, abc and abd to test
    // against "abc".
    EXPECT_EQ(combo->GetGrid()->GetLastMatchCount(), 3) << "only the rows still visible are matched again";
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    EXPECT_EQ(VisibleTexts(), "ab,abc,abd");
    // After "abc" the hidden rows are ab, abd and xyz; two of them come back and xyz stays hidden.
    EXPECT_EQ(combo->GetGrid()->GetLastMatchCount(), 3) << "only the hidden rows are matched again";
    // Typing the same text in other letters changes nothing.
    const int before = combo->GetGrid()->GetLastMatchCount();
    // Setting the value by script fires no input event, so the script sends one. "AB" equals the
    // present "ab" apart from letter case, so no new matching starts.
    page.Run(QStringLiteral("var i=document.querySelector('#city input'); i.value='AB';"
                            "i.dispatchEvent(new Event('input'))"));
    EXPECT_EQ(combo->GetGrid()->GetLastMatchCount(), before);
}

TEST_F(ComboBoxTest, DownDownEnterChoosesTheSecondVisibleRow)
{
    Create(CityFormat().Get());
    ASSERT_TRUE(combo);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city input"));
    Type(QStringLiteral("ab"));
    ASSERT_TRUE(GridReady());
    // The first Down selects row 0 and the second row 1, "abc 上海". The three visible rows come
    // first in the list, so the visible position and the item index agree here.
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(combo->GetGrid()->GetSelectedItem(), combo->GetGrid()->GetItem(1));
    EXPECT_EQ(GridRun(QStringLiteral("document.getElementById('MainTable').rows[1].className")).toString(),
              QStringLiteral("SelectedItem"));
    // Gives the grid time to repaint before the picture is taken.
    QTest::qWait(50);
    ASSERT_TRUE(combo->GetGrid()->grab().save(htmlwndtest::ScreenshotPath("combo-popup.png")));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(combo->IsPopupVisible());
    EXPECT_EQ(Binding(), "2");
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.querySelector('#city input').value")).toString()), "abc 上海");
    // Two rows were passed but one event came: the arrow keys only mark a row, and Enter makes it
    // the value.
    EXPECT_EQ(Count("onBindingValueChanged"), 1);
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("combo-box.png")));

    // Enter with nothing selected only closes the grid.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city button"));
    // No wait is needed this time, as the grid was loaded by the first opening.
    EXPECT_TRUE(combo->IsPopupVisible());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(combo->IsPopupVisible());
    EXPECT_EQ(Binding(), "2");
}

TEST_F(ComboBoxTest, ClickingARowChoosesIt)
{
    Create(CityFormat().Get());
    ASSERT_TRUE(combo);
    // Opening by the button applies no typed text, so all four rows can be clicked.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city button"));
    ASSERT_TRUE(GridReady());
    CPopupHtmlDataGrid *grid = combo->GetGrid();
    // Every choice is a row control that answers its value and text.
    ASSERT_EQ(grid->GetItemCount(), 4);
    std::string value;
    EXPECT_EQ(grid->GetItem(3)->GetProperty("bindingValue", value), 0);
    EXPECT_EQ(value, "4");
    // The page's row and its row control carry the same id, which ties a place in the table to an
    // item.
    EXPECT_EQ(ToSystem(GridRun(QStringLiteral("document.getElementById('MainTable').rows[3].id")).toString()),
              grid->GetItem(3)->GetCtrlID());
    // A point ten pixels into the fourth row and halfway down, in the coordinates of the grid's
    // own view. The click must go to that view, not to the page's.
    const QVariantList box =
        GridRun(QStringLiteral("(function(){var r=document.getElementById('MainTable').rows[3]"
                               ".getBoundingClientRect();return [r.left+10, r.top+r.height/2];})()"))
            .toList();
    QTest::mouseClick(grid->GetView(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(box.value(0).toInt(), box.value(1).toInt()));
    EXPECT_EQ(Binding(), "4");
    EXPECT_FALSE(grid->isVisible());
    // AdoptRef takes over the reference that GetObjectProperty hands out, so it is released when
    // the test ends.
    const RefPtr<CBase> chosen = AdoptRef(combo->GetObjectProperty("SelectedItem"));
    EXPECT_EQ(chosen.Get(), grid->GetItem(3));
}

TEST_F(ComboBoxTest, EscapeClosesTheGridAndStopsTheKey)
{
    Create(CityFormat().Get());
    ASSERT_TRUE(combo);
    // The listener sits on the document and so counts only the Esc keys that bubble all the way
    // up. A key the combo box stops leaves the count at 0.
    page.Run(QStringLiteral("window.escapes=0; document.addEventListener('keydown', function(e){"
                            " if (e.keyCode==27) window.escapes++; });"));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city input"));
    Type(QStringLiteral("x"));
    ASSERT_TRUE(GridReady());
    EXPECT_TRUE(combo->IsPopupVisible());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(combo->IsPopupVisible());
    EXPECT_EQ(page.Run(QStringLiteral("window.escapes")).toInt(), 0);
    // With the grid closed the key is not the combo box's.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(page.Run(QStringLiteral("window.escapes")).toInt(), 1);
}

TEST_F(ComboBoxTest, TheFilesOfAFolderBecomeTheChoices)
{
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("combo-" + std::to_string(::getpid()));
    // The subfolder must not turn up among the choices, and the files are created out of order to
    // show that the list is sorted.
    std::filesystem::create_directories(folder / "sub");
    for (const char *name : {"b.txt", "a.txt", "c.log"})
        std::ofstream(folder / name) << "x";
    // This format has no items, so whatever is listed later came from the folder.
    Create(ControlFormat("city", CHtmlComboBoxCtrl::kCtrlType).Get());
    ASSERT_TRUE(combo);
    // Outside the folders local reads may use, nothing is listed.
    CLocalAccessPolicy::Global().SetFileRoots({});
    testsupport::CallRecord outside;
    outside.Text(folder.string()).Text("");
    EXPECT_EQ(combo->InvokeMethod(nullptr, "LoadDirectoryFiles", outside.Get(), nullptr, nullptr, 0, nullptr), -1);
    // A refused call leaves the list as empty as it was.
    EXPECT_TRUE(htmlitems::ReadItemList(*combo, combo->GetCtrlFormat()).empty());
    CLocalAccessPolicy::Global().SetFileRoots({folder.string()});
    // The arguments are the folder and then the ending, in a new record for each call. An empty
    // ending lists all files.
    const auto load = [&](const char *ending) {
        testsupport::CallRecord record;
        record.Text(folder.string()).Text(ending);
        return combo->InvokeMethod(nullptr, "LoadDirectoryFiles", record.Get(), nullptr, nullptr, 0, nullptr);
    };
    const auto choices = [&] {
        std::string names;
        for (const auto &[value, text] : htmlitems::ReadItemList(*combo, combo->GetCtrlFormat()))
            names += (names.empty() ? "" : ",") + value;
        return names;
    };
    EXPECT_EQ(load(""), 0);
    EXPECT_EQ(choices(), "a.txt,b.txt,c.log");
    // The ending matches whatever its letter case. The two names appear once each, so a load
    // replaces the earlier choices and does not add to them.
    EXPECT_EQ(load(".TXT"), 0);
    EXPECT_EQ(choices(), "a.txt,b.txt");
    // An empty folder name fails with -1 like the refused folder, but this test also checks the
    // message.
    testsupport::CallRecord empty;
    empty.Text("");
    EXPECT_EQ(combo->InvokeMethod(nullptr, "LoadDirectoryFiles", empty.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(combo->GetErrorMessage(), "装载目录下的文件必须提供目录名称");
    CLocalAccessPolicy::Global().SetFileRoots({});
    std::filesystem::remove_all(folder);
}

TEST_F(ComboBoxTest, ReadOnlyHidesTheButtonCellUntilWritable)
{
    Create(CityFormat().Get());
    ASSERT_TRUE(combo);
    // Joins the cell's inline display and whether the input has the readonly attribute, so one
    // comparison checks both.
    const auto state = [&] {
        return page
            .Run(QStringLiteral("document.getElementById('buttonCell').style.display+','+"
                                "document.querySelector('#city input').hasAttribute('readonly')"))
            .toString();
    };
    EXPECT_EQ(combo->SetStatusFlag('R'), 0);
    EXPECT_EQ(state(), QStringLiteral("none,true"));
    EXPECT_EQ(combo->SetStatusFlag('W'), 0);
    // The inline display is empty again, not "block", so the cell returns to the display a table
    // cell has by itself.
    EXPECT_EQ(state(), QStringLiteral(",false"));
}

TEST_F(ComboBoxTest, TheGridOpensUnderTheControlAsHighAsItsTableAndEndsAtTheWorkArea)
{
    // In place before the grid opens, so its first position already uses the test's work area.
    TestDesktop desktop;
    Create(CityFormat().Get());
    ASSERT_TRUE(combo);
    CHtmlElement element;
    HtmlRect control;
    ASSERT_EQ(combo->GetHtmlElement(element), 0);
    ASSERT_EQ(element.GetScreenRect(control), 0);
    // Before the grid's page exists the height is the default.
    QRect rect;
    ASSERT_TRUE(combo->GetPopupRect(rect));
    // A QRect made from two points includes both. With a bottom of 150 the grid covers rows 150 to
    // 349, which is 200 high, and it is exactly as wide as the control.
    EXPECT_EQ(rect, QRect(QPoint(control.left, control.bottom), QPoint(control.right - 1, control.bottom + 199)));

    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city button"));
    ASSERT_TRUE(GridReady());
    CPopupHtmlDataGrid *grid = combo->GetGrid();
    EXPECT_TRUE(grid->isVisible());
    const int tableHeight =
        GridRun(QStringLiteral("document.getElementById('MainTable').getBoundingClientRect().height")).toInt();
    EXPECT_EQ(grid->geometry().topLeft(), QPoint(control.left, control.bottom));
    // Once the rows are there the height follows the table, with 10 pixels added.
    EXPECT_EQ(grid->geometry().height(), tableHeight + 10);
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.activeElement.tagName")).toString()), "INPUT")
        << "the focus stays in the input";

    // Near the bottom of the work area the grid ends there; it never opens above the control.
    desktop.workArea = QRect(0, 0, 1280, control.bottom + 30);
    grid->Resize();
    EXPECT_EQ(grid->geometry().top(), control.bottom);
    EXPECT_EQ(grid->geometry().height(), 30);

    // A blur without the left button down, or by a click inside the grid, leaves it open; a click outside
    // closes it.
    const auto blur = [&] {
        // The focus comes first because an element without it fires no blur event.
        page.Run(QStringLiteral("document.querySelector('#city input').focus();"
                                "document.querySelector('#city input').blur()"));
    };
    // Up and left of the control, so outside both control and grid. The button is still up, and
    // that alone keeps the grid open.
    desktop.cursor = QPoint(control.left - 50, control.top - 50);
    blur();
    EXPECT_TRUE(grid->isVisible());
    desktop.leftDown = true;
    desktop.cursor = grid->geometry().center();
    blur();
    EXPECT_TRUE(grid->isVisible());
    desktop.cursor = QPoint(control.left - 50, control.top - 50);
    blur();
    EXPECT_FALSE(grid->isVisible());
}

TEST_F(ComboBoxTest, AnExpressionEntryGivesOneRowPerPiece)
{
    RefPtr<CExtendDataSection> format = ControlFormat("city", CHtmlComboBoxCtrl::kCtrlType);
    // The list and its entry are sections of the same id, one inside the other. The list holds
    // this single entry, so the three rows must come from its expression.
    CExtendData *entry = format->AddSection(htmlitems::kItemSection)->AddSection(htmlitems::kItemSection);
    entry->AddCharItem(htmlitems::kItemType, 'P');
    CExtendData *constant = entry->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    constant->AddCharItem(DataItem::parameterType, '0');
    // Pieces are separated by "、" and each is value|text. "0|No" gives value 0 and text No;
    // "Maybe" has no bar and serves as both.
    constant->AddStringItem(DataItem::fieldValue, "1|Yes、0|No、Maybe");
    Create(format.Get());
    ASSERT_TRUE(combo);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city button"));
    ASSERT_TRUE(GridReady(3));
    EXPECT_EQ(VisibleTexts(), "Yes,No,Maybe");
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(Binding(), "0");
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.querySelector('#city input').value")).toString()), "No");
    // A display text written by script chooses the piece that shows it, letter case aside.
    EXPECT_EQ(combo->SetProperty("displayValue", "maybe", 0), 0);
    // The value is the piece as the list spells it, not the "maybe" that was written.
    EXPECT_EQ(Binding(), "Maybe");
    EXPECT_EQ(combo->GetSelectedItem(), combo->GetGrid()->GetItem(2));
}

TEST_F(ComboBoxTest, DeclaredItemPropertiesAnswerForTheChosenRowOrByTheDeclaration)
{
    // Gives a holder an expression with a fixed text, used for the declared value and for an
    // item's own.
    const auto constant = [](CExtendData *holder, const char *text) {
        CExtendData *value = holder->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
        value->AddCharItem(DataItem::parameterType, '0');
        value->AddStringItem(DataItem::fieldValue, text);
    };
    RefPtr<CExtendDataSection> pageFormat = NewSection(DataItem::CtrlFormatSection);
    CExtendData *declarations = pageFormat->AddSection(25018);
    // The name contains the control's id, city, and the section below declares the property region
    // with "其他" as its value.
    declarations->AddStringItem(DataItem::RUID, "_ctrlProp_city_item_");
    CExtendData *region = declarations->AddSection(25018);
    region->AddStringItem(htmlitem::kPropertyName, "region");
    constant(region, "其他");
    parser->SetCtrlFormat(pageFormat.Get());

    RefPtr<CExtendDataSection> format = CityFormat();
    const RefPtr<CExtendData> list = AdoptRef(format->FindChild(htmlitems::kItemSection));
    const RefPtr<CExtendData> first = AdoptRef(list->GetChildAt(0));
    // Only the first item gets a region of its own, so the other three must answer by the
    // declaration.
    CExtendData *own = first->AddSection(25018)->AddSection(25018);
    own->AddStringItem(htmlitem::kPropertyName, "region");
    constant(own, "华北");
    Create(format.Get());
    ASSERT_TRUE(combo);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf("#city button"));
    ASSERT_TRUE(GridReady());
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(Binding(), "1");
    std::string value;
    // The name is found in capitals although it was declared in small letters.
    EXPECT_EQ(combo->GetProperty("REGION", value), 0);
    EXPECT_EQ(value, "华北");
    // Row 2 has no region of its own, so the answer changes from "华北" to the declared "其他" with
    // the selection.
    EXPECT_EQ(combo->SetProperty("bindingValue", "2", 0), 0);
    EXPECT_EQ(combo->GetProperty("region", value), 0);
    EXPECT_EQ(value, "其他");
    EXPECT_EQ(combo->GetProperty("displayValue", value), 0);
    EXPECT_EQ(value, "abc 上海");
    // The parser was given a raw pointer, so it is cleared before the local pageFormat goes out of
    // scope.
    parser->SetCtrlFormat(nullptr);
}
