// The column set-up page of a grid: its list, a data grid of its own, shows the grid's header columns in
// the configured order (configured columns first, with their visibility; columns gone from the header left
// out; the rest shown, in header order), the column the user clicked in the list moves up, and saving
// writes order and visibility back into the grid's format.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "tests/BaseLibHtml/ClientProgram/ColumnListSupport.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
// Builds a page with a three-column grid and the set-up list beside it, gives the grid a stored
// column configuration, and drives the set-up parser over both. SetUp loads the page, creates the
// grid, hands it to the parser as a parameter and only then lets InitParameters fill the list. The
// tests read the list back from the page with Listed and the stored configuration from the format
// with Saved, so a change in the list and its saving are checked apart. Clicks go through page
// scripts, which makes the selection come from the list's own event handling.
const std::string kSetupPage = std::string(R"(<html><head><style>
.DDSelectedItem_NoHeight { background: #3875d7; color: #ffffff; }</style></head><body style="font-family:sans-serif">
<table id="grid" border="1"><tr id="DetailsHeader"><td id="c1">书名</td><td id="c2">作者</td><td id="c3">年份</td></tr>
<tr><td>红楼梦</td><td>曹雪芹</td><td>1791</td></tr></table>
<p>列设置</p>)") + columnlist::kMarkup + "</body></html>";

// The same number is used for the section holding the columns and for each column entry inside it,
// so the path to an entry names it twice.
constexpr int kColumnSection = 72401;

class ColumnSetupTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kSetupPage.c_str());
        gridFormat = ControlFormat("grid", 20);
        CExtendData *columns = gridFormat->AddSection(DataItem::ClientSection)->AddSection(kColumnSection);
        // Stored order c2, gone, c1 against header order c1, c2, c3: c2 and c1 keep the stored
        // order, gone has no header cell and drops out, and c3 follows as shown. That gives c2:0,
        // c1:1, c3:1.
        for (const auto &[id, status] : {std::pair{"c2", '0'}, std::pair{"gone", '1'}, std::pair{"c1", '1'}})
        {
            CExtendData *entry = columns->AddSection(kColumnSection);
            entry->AddStringItem(DataItem::ctrlID, id);
            entry->AddCharItem(DataItem::statusFlag, status);
        }
        grid = CreateAs(gridFormat.Get());
        ASSERT_TRUE(grid);
        setup->SetDisplayDocument(document.Get());
        setup->SetCtrlFormat(columnlist::SetupFormat().Get());
        // The grid must be set before InitParameters, which takes the columns to list from it.
        ASSERT_EQ(setup->SetParameterObject("_ctrl_", grid.Get()), 0);
        setup->InitParameters();
    }
    void TearDown() override
    {
        // The list is found through the parser, so its events are detached first, while the parser
        // and the page's elements are still there.
        if (CHtmlDataGridCtrl *list = List())
            list->DetachAllEvents();
        setup->SetDisplayDocument(nullptr);
        ControlPageTest::TearDown();
    }
    std::string Listed() { return ToSystem(page.Run(columnlist::ListedScript(true)).toString()); }
    CHtmlDataGridCtrl *List()
    {
        return dynamic_cast<CHtmlDataGridCtrl *>(setup->FindHtmlCtrl(CColumnSetupParser::kColumnListID, 1));
    }
    // Reads the configuration from the grid's format and not from the page, as id:status pairs in
    // stored order.
    std::string Saved()
    {
        std::string text;
        CExtendDataArray entries;
        gridFormat->CollectByPath(entries, DataItem::ClientSection, kColumnSection, kColumnSection, -1);
        for (const RefPtr<CExtendData> &entry : entries)
        {
            char status = 0;
            entry->GetChar(DataItem::statusFlag, status, 0);
            text += (text.empty() ? "" : ",") + entry->GetString(DataItem::ctrlID) + ":" + status;
        }
        return text;
    }
    RefPtr<CExtendDataSection> gridFormat;
    RefPtr<CHtmlCtrl> grid;
    RefPtr<CColumnSetupParser> setup = MakeRef<CColumnSetupParser>();
};
} // namespace

TEST_F(ColumnSetupTest, TheListFollowsTheConfigurationAndSavingWritesTheNewOrder)
{
    CHtmlDataGridCtrl *list = List();
    ASSERT_NE(list, nullptr) << "the page's format makes its list a data grid";
    // The third part of each item is the text of both cells together: the caption, then a tick
    // when the column is shown and nothing when it is hidden.
    EXPECT_EQ(Listed(), "c2:0:作者,c1:1:书名√,c3:1:年份√");
    EXPECT_EQ(list->GetItemCount(), 3) << "every column is an item of the list";
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    // Nothing selected: nothing moves.
    EXPECT_EQ(setup->InvokeMethod(setup.Get(), "MoveUpColumn", call.Get(), nullptr, nullptr, 0, nullptr), -1);
    // The header is row 0 of the same table, so row 2 is the second item, c1, and the row number
    // equals the list's selected index.
    page.Run(columnlist::ClickRow(2));
    ASSERT_EQ(list->GetSelectedIndex(), 2) << "a click selects the list's item";
    // The method name is matched without regard to case: MoveUpColumn above and moveupcolumn here
    // reach the same method.
    EXPECT_EQ(setup->InvokeMethod(setup.Get(), "moveupcolumn", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Listed(), "c1:1:书名√,c2:0:作者,c3:1:年份√");
    EXPECT_EQ(list->GetSelectedIndex(), 1) << "the moved column stays selected";
    // The first item stays where it is.
    EXPECT_EQ(setup->MoveUpColumn(), 0);
    EXPECT_EQ(Listed(), "c1:1:书名√,c2:0:作者,c3:1:年份√");
    // A later pick moves from where the list shows it now.
    page.Run(columnlist::ClickRow(3));
    // Row 3 holds c3 by now, below c1 and c2; moving it up once gives c1, c3, c2.
    EXPECT_EQ(setup->MoveUpColumn(), 0);
    // Hides c1 by changing the cell's itemValue alone. The tick in its text stays, so the saved 0
    // shows that saving reads the attribute and not the text.
    page.Run(QStringLiteral("document.getElementById('drop2006110809474528100089').rows[1].cells[1]"
                            ".setAttribute('itemValue','0')"));
    EXPECT_EQ(Listed(), "c1:0:书名√,c3:1:年份√,c2:0:作者");

    ShowPage(QRect(0, 0, 360, 220));
    const QImage shot = view->grab().toImage();
    EXPECT_TRUE(shot.save(htmlwndtest::ScreenshotPath("column_setup.png")));

    EXPECT_EQ(setup->InvokeMethod(setup.Get(), "SaveDDSetup", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Saved(), "c1:0,c3:1,c2:0");
}

TEST_F(ColumnSetupTest, WithoutTheGridNothingIsSaved)
{
    // With the grid parameter gone, saving fails and leaves the stored entries alone, including
    // the one for a column the header no longer has.
    setup->RemoveParameter("_ctrl_");
    EXPECT_EQ(setup->SaveDDSetup(), -1);
    EXPECT_EQ(Saved(), "c2:0,gone:1,c1:1");
}
