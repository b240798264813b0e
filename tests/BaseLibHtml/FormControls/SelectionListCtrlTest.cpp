// The grids over value lists: the selection control shows the items of an extend-data record it loads
// from its format's expressions, inserts and deletes items in rows and record together; the list control
// keeps its binding value and its rows in step; the details grid is the data grid under its own number.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/FormControls/DetailsGridCtrl.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/FormControls/ListCtrl.h"
#include "BaseLib/FormControls/SelectedItemCtrl.h"
#include "BaseLib/FormControls/SelectionCtrl.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"
#include "tests/support/HtmlCallRecord.h"

using namespace formctrltest;

namespace
{
// Two grids: the selection "sel1" (title and note columns) and the list "list1" (one value column).
const char *const kPage = R"(<html><head><style>
body { margin: 10px; font-size: 13px; font-family: "WenQuanYi Micro Hei", sans-serif; }
td { padding: 2px 6px; border: 1px solid #b8c4d6; }
.DDNormalItem_NoHeight { background: #ffffff; }
.DDAlternatingItem_NoHeight { background: #eef3fb; }
.DDSelectedItem_NoHeight { background: #3875d7; color: #ffffff; }
</style></head><body>
<div id="sel1"><table id="selTable" cellspacing="0"><colgroup><col width="160"><col width="120"><col width="40"></colgroup>
<tr id="_ctrlPart_sel1_DetailsHeader_1"><td id="selTitle">书名</td><td id="selNote">说明</td><td id="selNo">序号</td></tr>
</table></div>
<div id="list1" style="margin-top:12px"><table id="listTable" cellspacing="0"><colgroup><col width="200"></colgroup>
<tr id="_ctrlPart_list1_DetailsHeader_1"><td id="listValue">值</td></tr>
</table></div>
</body></html>)";

// These numbers serve in two forms: as item ids when records are written and read, and as text
// where a column names its field ("105") or the format names the item path ("70001").
constexpr int kItemID = 70001;
constexpr int kTitle = 105;
constexpr int kNote = 3015;

// Nests the header in two 25014 sections and returns it so that columns can be added. The string
// under 5001 has to equal the id of the header row in kPage: for "sel1" it is
// "_ctrlPart_sel1_DetailsHeader_1".
CExtendData *AddHeader(CExtendData *format, const std::string &id)
{
    CExtendData *area = format->AddSection(25014)->AddSection(25014);
    CExtendData *header = area->AddSection(70001);
    header->SetString(10, "DetailsHeader");
    header->SetString(5001, "_ctrlPart_" + id + "_DetailsHeader_1");
    return header;
}

// Adds a column tied to the header cell whose element id is given. Without a field no 25001 source
// section is written, as for the row-number, status and list columns, which name no field of a
// record.
CExtendData *AddColumn(CExtendData *header, const char *id, int kind, const char *field = nullptr)
{
    CExtendData *column = header->AddSection(70001);
    column->SetString(10, "DetailsColumn");
    column->SetString(5001, id);
    column->SetInt(5059, kind);
    if (field != nullptr)
    {
        CExtendData *source = column->AddSection(25001);
        source->SetInt(5059, 52451);
        source->SetString(3010, field);
    }
    return column;
}

// Adds an operand that stands for its own text: type '0' marks the constant and 3015 carries the
// text. The tests build their expressions from these, so the results are known in advance.
void AddConstantItem(CExtendData *expression, const std::string &text)
{
    CExtendData *constant = expression->AddSection(23009);
    constant->SetChar(3040, '0');
    constant->SetString(3015, text);
}

// An element of the expression's yield: a section of that id with string items and further elements.
CExtendData *AddElement(CExtendData *owner, int id)
{
    // The 20101 section only describes the element; the id under 102 is the one the yielded
    // section will have.
    CExtendData *element = owner->AddSection(20101);
    element->SetInt(102, id);
    return element;
}

// Describes a string item of the yielded section: the id under 102 and the value as an expression
// of one constant under 23030. The value is thus evaluated on load and not copied from the format.
void AddAttribute(CExtendData *element, int id, const std::string &text)
{
    CExtendData *attribute = element->AddSection(20011);
    attribute->SetInt(102, id);
    AddConstantItem(attribute->AddSection(23030), text);
}

// A selection format whose record expression yields one section holding an item per title.
// With moreColumns, a link column of the title and a status column follow.
RefPtr<CExtendDataSection> SelectionFormat(const std::vector<std::string> &titles, bool moreColumns = false)
{
    // For the title "书一" the expression yields a section 20015 with one child 70001, whose item
    // 105 is "书一" and whose item 3015 is "说明书一". An empty list of titles still yields the section,
    // but without children.
    RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("sel1", CHtmlSelectionCtrl::kCtrlType);
    CExtendData *header = AddHeader(format.Get(), "sel1");
    AddColumn(header, "selTitle", CHtmlDataGridCtrl::kDataColumn, "105");
    AddColumn(header, "selNote", CHtmlDataGridCtrl::kDataColumn, "3015");
    AddColumn(header, "selNo", CHtmlDataGridCtrl::kRowNumberColumn);
    // The page has header cells for the first three columns only. A test that asks for the further
    // two must insert cells with these ids before it makes the control.
    if (moreColumns)
    {
        AddColumn(header, "selLink", CHtmlDataGridCtrl::kLinkColumn, "105");
        AddColumn(header, "selStatus", CHtmlDataGridCtrl::kStatusColumn);
    }
    CExtendData *dictionary = format->AddSection(25006);
    // 20015 appears twice in different roles: the outer section is the place in the dictionary
    // where the record expression is kept, the inner number is the id of the section it yields.
    CExtendData *record = AddElement(dictionary->AddSection(20015), 20015);
    for (const std::string &title : titles)
    {
        CExtendData *item = AddElement(record, kItemID);
        AddAttribute(item, kTitle, title);
        AddAttribute(item, kNote, "说明" + title);
    }
    // The item path tells the control which children of the record are its rows. It is the decimal
    // text of the item id, as GetItemPath returns it.
    AddConstantItem(dictionary->AddSection(71003), std::to_string(kItemID));
    return format;
}

RefPtr<CExtendDataSection> ListFormat()
{
    RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("list1", CHtmlListCtrl::kCtrlType);
    // This name appears in the list's error messages, which a test below compares in full.
    format->SetString(DataItem::externalName, "关键词");
    AddColumn(AddHeader(format.Get(), "list1"), "listValue", CHtmlDataGridCtrl::kDataColumn);
    return format;
}

RefPtr<CExtendDataSection> NewItem(const std::string &title)
{
    // Only the title is set, so an item made here has no note, unlike the items that the format's
    // expression yields.
    RefPtr<CExtendDataSection> item = ctrltest::NewSection(kItemID);
    item->SetString(kTitle, title);
    return item;
}

// Takes the setup form as confirmed and changes the record as the form would.
class ConfirmingSelectionCtrl : public CHtmlSelectionCtrl
{
public:
    // Stands in for the dialog so that no window opens and no user is needed. It keeps the address
    // and the record for the test to check, and changes the title whatever the answer is, even for
    // 0.
    int ShowSetupDialog(const std::string &url, CExtendData *itemRecord) override
    {
        shownURL = url;
        shownRecord = itemRecord;
        if (itemRecord != nullptr)
            itemRecord->SetString(kTitle, "改过的书名");
        return answer;
    }
    std::string shownURL;
    // A plain pointer without a reference, so it may be used only while the control's record still
    // holds the item. It is null when the form was opened without a selection.
    CExtendData *shownRecord = nullptr;
    int answer = 1;
};

class SelectionListTest : public FormCtrlTest
{
protected:
    void SetUp() override
    {
        LoadFormPage(kPage);
        // Fills the type table that FindCtrlTypeRecord searches; the first test reads its entries
        // from there.
        RegisterAllCtrlTypes();
    }
    std::int32_t Call(CHtmlCtrl &control, const char *method, CExtendData *record = nullptr)
    {
        // Calls the method by name as a script would, with the control as its own target. The
        // parameters travel in the record; null means a call without parameters.
        return control.InvokeMethod(&control, method, record, nullptr, nullptr, 0, nullptr);
    }
    // The header row is counted too, so a grid of two items has three rows and an empty grid has
    // one.
    int RowCount(const char *table)
    {
        return Run(QStringLiteral("document.getElementById('%1').rows.length").arg(table)).toInt();
    }
    // Row 0 is the header, so the first item is in row 1. Because innerText is read, markup in a
    // value appears here only if the cell shows it as text.
    std::string CellText(const char *table, int row, int cell)
    {
        return ctrltest::ToSystem(
            Run(QStringLiteral("document.getElementById('%1').rows[%2].cells[%3].innerText").arg(table).arg(row).arg(cell))
                .toString());
    }
    std::string RowClass(const char *table, int row)
    {
        return Run(QStringLiteral("document.getElementById('%1').rows[%2].className").arg(table).arg(row))
            .toString()
            .toStdString();
    }
    // The titles of the record's items, in order.
    static std::vector<std::string> Titles(CExtendData *record)
    {
        // A null record gives an empty list, so comparing titles cannot crash where the control
        // holds no record.
        std::vector<std::string> titles;
        for (int index = 0; record != nullptr && index < record->GetChildCount(); ++index)
        {
            // GetChildAt hands over a reference as well; adopting it releases the child at the end
            // of each pass.
            const RefPtr<CExtendData> child = AdoptRef(record->GetChildAt(index));
            titles.push_back(child->GetString(kTitle));
        }
        return titles;
    }
    RefPtr<CHtmlSelectionCtrl> MakeSelection(const std::vector<std::string> &titles)
    {
        return Make<CHtmlSelectionCtrl>(SelectionFormat(titles).Get());
    }
    // Here the property gives the record that was loaded, not the format the control was made
    // from. The cast passes null on, so a control without a record gives an empty pointer. The
    // reference handed over is adopted.
    RefPtr<CExtendData> CtrlFmt(CHtmlCtrl &control) { return AdoptRef(dynamic_cast<CExtendData *>(control.GetObjectProperty("ctrlFmt"))); }
    void Screenshot(const char *name)
    {
        // The page must be visible and have had a moment to paint before it is grabbed, or the
        // picture could miss the last changes.
        ShowPage(QRect(40, 40, 420, 300));
        QTest::qWait(50);
        EXPECT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath(name)));
    }
};
} // namespace

TEST_F(SelectionListTest, TypesAreRegisteredUnderTheGrid)
{
    struct Case
    {
        std::int32_t type;
        std::int32_t parent;
    };
    // Each pair is a control type and the parent it must be registered under; 181, 61 and 185
    // share the parent 180.
    for (const Case &item : {Case{181, 180}, Case{50155, 50150}, Case{61, 180}, Case{185, 180}})
    {
        const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(item.type);
        ASSERT_NE(record, nullptr) << item.type;
        EXPECT_EQ(record->parent, item.parent) << item.type;
        // The creator's new object is adopted, so it goes away at the end of the pass.
        const RefPtr<CHtmlCtrl> made = AdoptRef(record->creator());
        EXPECT_EQ(made->GetCtrlType(), item.type);
        // A result of 0 means that the type is accepted. The object's own idea of its ancestry is
        // thus held against the parent in the table, which could otherwise drift apart.
        EXPECT_EQ(made->CheckCtrlType(item.parent), 0) << item.type;
    }
    // The details grid is the data grid itself under its own number.
    const RefPtr<CHtmlCtrl> details = AdoptRef(CHtmlDetailsGridCtrl::Create());
    EXPECT_NE(dynamic_cast<CHtmlDataGridCtrl *>(details.Get()), nullptr);
    EXPECT_EQ(details->CheckCtrlType(CHtmlDataGridCtrl::kCtrlType), 0);
}

TEST_F(SelectionListTest, LoadShowsTheItemsOfTheRecordInAlternatingRows)
{
    const RefPtr<CHtmlSelectionCtrl> selection = MakeSelection({"书一", "书二", "书三"});
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->GetItemPath(), std::to_string(kItemID));
    // Three items and the header row.
    ASSERT_EQ(RowCount("selTable"), 4);
    EXPECT_EQ(CellText("selTable", 1, 0), "书一");
    EXPECT_EQ(CellText("selTable", 2, 1), "说明书二");
    EXPECT_EQ(CellText("selTable", 3, 0), "书三");
    // A row-number column stays empty in these rows.
    EXPECT_EQ(CellText("selTable", 1, 2), "");
    // Odd rows get the normal class and even rows the alternating one, counted with the header as
    // row 0.
    EXPECT_EQ(RowClass("selTable", 1), "DDNormalItem_NoHeight");
    EXPECT_EQ(RowClass("selTable", 2), "DDAlternatingItem_NoHeight");
    EXPECT_EQ(RowClass("selTable", 3), "DDNormalItem_NoHeight");
    const RefPtr<CExtendData> record = CtrlFmt(*selection);
    ASSERT_NE(record.Get(), nullptr);
    EXPECT_EQ(Titles(record.Get()), (std::vector<std::string>{"书一", "书二", "书三"}));
    Screenshot("selection-loaded.png");
}

TEST_F(SelectionListTest, TheGridsSelectedItemIsTheSelectedItemRow)
{
    const RefPtr<CHtmlSelectionCtrl> selection = MakeSelection({"书一", "书二"});
    ASSERT_TRUE(selection);
    // Row indexes for selecting count the header as well, so 2 is the second item, "书二".
    ASSERT_EQ(selection->SelectRowByIndex(2), 0);
    // Both lookups must lead to the same object: the grid's general one and the selection
    // control's own, which knows the item record.
    EXPECT_EQ(selection->FindSelectedItem(), selection->FindSelectedItemRow());
    const RefPtr<CBase> selected = AdoptRef(selection->GetObjectProperty("SelectedItem"));
    auto *row = dynamic_cast<CHtmlSelectedItemCtrl *>(selected.Get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetItemRecord()->GetString(kTitle), "书二");
}

TEST_F(SelectionListTest, LinkCellsAreDrawnAsInGridRowsAndStatusCellsStayEmpty)
{
    // The two header cells must exist before the control is made, because its columns refer to
    // them by id. They land at cell indexes 3 and 4.
    Run(QStringLiteral("(function(){var h=document.getElementById('_ctrlPart_sel1_DetailsHeader_1');"
                       "['selLink','selStatus'].forEach(function(id){var c=h.insertCell(-1);c.id=id;});})()"));
    // The title holds markup on purpose: the link cell must show "书一<b>" literally and not turn it
    // into an element.
    const RefPtr<CHtmlSelectionCtrl> selection = Make<CHtmlSelectionCtrl>(SelectionFormat({"书一<b>"}, true).Get());
    ASSERT_TRUE(selection);
    ASSERT_EQ(RowCount("selTable"), 2);
    // indexOf giving 0 means that the id starts with the prefix; the 3 in it is the index of the
    // link's cell. What follows the number is left open.
    EXPECT_EQ(CellText("selTable", 1, 3), "书一<b>");
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('selTable').rows[1].cells[3].firstChild.id.indexOf("
                                 "'DETAILS_LINK_3_')"))
                  .toInt(),
              0);
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('selTable').rows[1].cells[4].innerHTML")).toString(),
              QString());
}

TEST_F(SelectionListTest, InsertWithoutASelectionGoesToTheTopOfRowsAndRecordAndCanBeDeleted)
{
    const RefPtr<CHtmlSelectionCtrl> selection = MakeSelection({"书一", "书二"});
    ASSERT_TRUE(selection);
    const RefPtr<CExtendDataSection> added = NewItem("新书");
    testsupport::CallRecord call;
    call.Object(added.Get());
    // With nothing selected, InsertItem puts the item in front of all others, both in the table
    // and in the record.
    EXPECT_EQ(Call(*selection, "InsertItem", call.Get()), 0);
    ASSERT_EQ(RowCount("selTable"), 4);
    EXPECT_EQ(CellText("selTable", 1, 0), "新书");
    EXPECT_EQ(CellText("selTable", 2, 0), "书一");
    // The whole grid was restyled.
    EXPECT_EQ(RowClass("selTable", 2), "DDAlternatingItem_NoHeight");
    EXPECT_EQ(Titles(CtrlFmt(*selection).Get()), (std::vector<std::string>{"新书", "书一", "书二"}));

    // An inserted item belongs to the record and leaves it with its row.
    ASSERT_EQ(selection->SelectRowByIndex(1), 0);
    EXPECT_EQ(Call(*selection, "DeleteSelectedItem"), 0);
    EXPECT_EQ(RowCount("selTable"), 3);
    EXPECT_EQ(CellText("selTable", 1, 0), "书一");
    EXPECT_EQ(Titles(CtrlFmt(*selection).Get()), (std::vector<std::string>{"书一", "书二"}));
}

TEST_F(SelectionListTest, AppendInsertAtTheSelectionAndDeleteWithoutSelection)
{
    const RefPtr<CHtmlSelectionCtrl> selection = MakeSelection({"书一", "书二"});
    ASSERT_TRUE(selection);
    // A parameter without an object adds nothing.
    testsupport::CallRecord text;
    text.Text("不是对象");
    // The call still returns 0: a parameter without an object is passed over, not reported as an
    // error.
    EXPECT_EQ(Call(*selection, "AppendItem", text.Get()), 0);
    EXPECT_EQ(RowCount("selTable"), 3);

    const RefPtr<CExtendDataSection> appended = NewItem("书三");
    testsupport::CallRecord append;
    append.Object(appended.Get());
    EXPECT_EQ(Call(*selection, "AppendItem", append.Get()), 0);
    ASSERT_EQ(RowCount("selTable"), 4);
    EXPECT_EQ(CellText("selTable", 3, 0), "书三");
    EXPECT_EQ(RowClass("selTable", 3), "DDNormalItem_NoHeight");

    // Row 2 is "书二". The new item takes its place and pushes it down, so the insert goes before
    // the selected row and not after it.
    ASSERT_EQ(selection->SelectRowByIndex(2), 0);
    const RefPtr<CExtendDataSection> inserted = NewItem("插入的书");
    testsupport::CallRecord insert;
    insert.Object(inserted.Get());
    EXPECT_EQ(Call(*selection, "InsertItem", insert.Get()), 0);
    EXPECT_EQ(CellText("selTable", 2, 0), "插入的书");
    // The record has to follow the same order as the rows, with the inserted item second and the
    // appended one last.
    EXPECT_EQ(Titles(CtrlFmt(*selection).Get()), (std::vector<std::string>{"书一", "插入的书", "书二", "书三"}));

    // Selecting -1 succeeds and clears the selection. The deletion then has no target and returns
    // -1.
    ASSERT_EQ(selection->SelectRowByIndex(-1), 0);
    EXPECT_EQ(Call(*selection, "DeleteSelectedItem"), -1);
}

TEST_F(SelectionListTest, LoadWithoutARecordLeavesTheGridEmpty)
{
    RefPtr<CExtendDataSection> format = SelectionFormat({});
    const RefPtr<CHtmlSelectionCtrl> selection = Make<CHtmlSelectionCtrl>(format.Get());
    ASSERT_TRUE(selection);
    // The expression yields one empty section: its items are none.
    EXPECT_EQ(RowCount("selTable"), 1);
    // Without a record expression the control holds no record at all.
    RefPtr<CExtendData> dictionary = AdoptRef(format->FindChild(25006));
    // The expression is taken out of the format the control already uses, so only a new Load
    // notices it. The adopted child stays alive until the call is over, even though the dictionary
    // lets go of it.
    dictionary->RemoveChild(AdoptRef(dictionary->FindChild(20015)).Get());
    EXPECT_EQ(Call(*selection, "Load"), 0);
    // The record of the earlier load must be dropped too; keeping it would let the control hand
    // out items that its format no longer yields.
    EXPECT_EQ(CtrlFmt(*selection).Get(), nullptr);
    EXPECT_EQ(RowCount("selTable"), 1);
}

TEST_F(SelectionListTest, SetupOpensTheFormWithTheSelectedRecordAndRedrawsTheRow)
{
    parser->systemURL = "sys.test/app";
    // The control is put together by hand because the test needs its own subclass. Element, parser
    // and format must be in place before OnCreate, which loads the rows from the format.
    const RefPtr<ConfirmingSelectionCtrl> selection = MakeRef<ConfirmingSelectionCtrl>();
    CHtmlElement element;
    ASSERT_EQ(document->GetElementByID("sel1", element), 0);
    ASSERT_EQ(selection->AttachElement(element), 0);
    selection->SetParser(parser.Get());
    const RefPtr<CExtendDataSection> format = SelectionFormat({"书一", "书二"});
    selection->SetCtrlFormat(format.Get());
    selection->OnCreate();
    // The fixture's list takes its own reference, so the control does not depend on the local
    // pointer alone.
    made.push_back(KeepRef<CHtmlCtrl>(selection.Get()));

    // The form's format id is required. Without it the call fails with -1 and a message before any
    // form is opened.
    EXPECT_EQ(Call(*selection, "SetupSelectedItem"), -1);
    EXPECT_EQ(selection->GetErrorMessage(), "设置选中项的控制格式必须提供设置窗体格式ID");

    testsupport::CallRecord call;
    call.Text("SETUP_FORM");
    // A selection is not required: the form opens with a null record and confirming it gives 0.
    EXPECT_EQ(Call(*selection, "SetupSelectedItem", call.Get()), 0);
    EXPECT_EQ(selection->shownRecord, nullptr);
    // rfind with start 0 matches only at the beginning, so this checks the prefix. The value after
    // desktopID is not compared.
    EXPECT_EQ(selection->shownURL.rfind("http://sys.test/app/format/release/format1/SETUP_FORM.htm?desktopID=", 0), 0U)
        << selection->shownURL;
    EXPECT_NE(selection->shownURL.find("&wndType=D"), std::string::npos);

    ASSERT_EQ(selection->SelectRowByIndex(2), 0);
    EXPECT_EQ(Call(*selection, "SetupSelectedItem", call.Get()), 0);
    ASSERT_NE(selection->shownRecord, nullptr);
    // The form works on the item's own record, so the change is there once it closes, and the row
    // is redrawn from it without a further call.
    EXPECT_EQ(selection->shownRecord->GetString(kTitle), "改过的书名");
    EXPECT_EQ(CellText("selTable", 2, 0), "改过的书名");
    // A form that is not confirmed answers 0, which the method reports as 2, distinct from both
    // success (0) and error (-1).
    selection->answer = 0;
    EXPECT_EQ(Call(*selection, "SetupSelectedItem", call.Get()), 2);
}

TEST_F(SelectionListTest, EditingARowChangesItsCellsButNeverItsRecord)
{
    RefPtr<CExtendDataSection> format = SelectionFormat({"书一", "书二"});
    // The title column gets an edit control written into the grid by its expression.
    const RefPtr<CExtendData> title = AdoptRef(format->FindItemByPath(25014, 25014, 70001, 70001));
    ASSERT_NE(title.Get(), nullptr);
    // The editor must be added to the format before the control is made. Its section, the input
    // element its expression writes and the nested control format share the id "edTitle", which
    // ties them together.
    CExtendData *editor = title->AddSection(70001);
    editor->SetString(5001, "edTitle");
    AddConstantItem(editor->AddSection(23030), "<input id=edTitle style=\"display:none\">");
    CExtendData *editorFormat = editor->AddSection(70001);
    editorFormat->SetString(5001, "edTitle");
    editorFormat->SetInt(5002, 40);
    const RefPtr<CHtmlSelectionCtrl> selection = Make<CHtmlSelectionCtrl>(format.Get());
    ASSERT_TRUE(selection);
    // The column's edit control has to exist before the row is built in edit mode, since the new
    // cell value comes from there.
    ASSERT_NE(selection->GetColumnEditCtrl(0), nullptr);
    ASSERT_EQ(selection->SelectRowByIndex(1), 0);
    CHtmlSelectedItemCtrl *row = selection->FindSelectedItemRow();
    ASSERT_NE(row, nullptr);
    // Typing is imitated by setting the input's value directly in the page.
    Run(QStringLiteral("document.getElementById('edTitle').value = 'ABC'"));
    std::vector<CExtendData *> columns;
    selection->GetColumns(columns);
    // Building in edit mode takes "ABC" from the editor into the cell's text and its itemValue
    // attribute, and goes no further.
    row->BuildRowHtml(columns, CHtmlDataGridItem::kEditMode);
    EXPECT_EQ(CellText("selTable", 1, 0), "ABC");
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('selTable').rows[1].cells[0].getAttribute('itemValue')")).toString(),
              QStringLiteral("ABC"));
    EXPECT_EQ(row->GetItemRecord()->GetString(kTitle), "书一");
    std::string value;
    // The row reads field values from its record, not from the cell, so it still answers "书一"
    // while the cell shows "ABC". Writing a field through the row is refused with -1.
    EXPECT_EQ(row->GetFieldValue("105", value), 0);
    EXPECT_EQ(value, "书一");
    EXPECT_EQ(row->SetFieldValue("105", "ABC"), -1);
    // Redrawn from its record, the row shows the record again.
    EXPECT_EQ(Call(*selection, "RefreshSelectedItem"), 0);
    EXPECT_EQ(CellText("selTable", 1, 0), "书一");
}

TEST_F(SelectionListTest, ListShowsItsValuesAndLosesTheDeletedFirstRow)
{
    const RefPtr<CHtmlListCtrl> list = Make<CHtmlListCtrl>(ListFormat().Get());
    ASSERT_TRUE(list);
    EXPECT_EQ(RowCount("listTable"), 1);
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    // The value is split at "、", so "a、b" gives two rows. They are checked after the commit, as
    // the value is set within a transaction.
    ASSERT_EQ(list->SetBindingValue("a、b", transaction.Get()), 0);
    transaction->Commit();
    ASSERT_EQ(RowCount("listTable"), 3);
    EXPECT_EQ(CellText("listTable", 1, 0), "a");
    EXPECT_EQ(CellText("listTable", 2, 0), "b");

    ASSERT_EQ(list->SelectRowByIndex(1), 0);
    // Deleting a row takes its value out of the binding value together with the separator: "a、b"
    // becomes "b", not "、b".
    EXPECT_EQ(Call(*list, "DeleteSelectedItem"), 0);
    EXPECT_EQ(RowCount("listTable"), 2);
    EXPECT_EQ(Binding(*list), "b");
    Screenshot("list-after-delete.png");
}

TEST_F(SelectionListTest, ListAppendsEachValueOnceWhateverItsCase)
{
    const RefPtr<CHtmlListCtrl> list = Make<CHtmlListCtrl>(ListFormat().Get());
    ASSERT_TRUE(list);
    // "ALPHA" equals "Alpha" apart from case. Appending it returns 0 but adds nothing, so four
    // calls leave three values, or four rows with the header.
    for (const char *value : {"Alpha", "<b>粗</b>", "ALPHA", "beta"})
    {
        testsupport::CallRecord call;
        call.Text(value);
        EXPECT_EQ(Call(*list, "AppendItem", call.Get()), 0) << value;
    }
    EXPECT_EQ(RowCount("listTable"), 4);
    // Values are shown as text.
    EXPECT_EQ(CellText("listTable", 2, 0), "<b>粗</b>");
    EXPECT_EQ(Binding(*list), "Alpha、<b>粗</b>、beta");

    // Only the letter case differs: the binding value stays.
    list->SetBindingText("alpha、<B>粗</B>、BETA");
    EXPECT_EQ(list->SyncBindingValue(), 0);
    EXPECT_EQ(Binding(*list), "alpha、<B>粗</B>、BETA");

    // Without a parameter there is no value to append: the call fails, and the message names the
    // list by its external name, "关键词".
    EXPECT_EQ(Call(*list, "AppendItem"), -1);
    EXPECT_EQ(list->GetErrorMessage(), "向关键词追加项目时没有提供项目的绑定值");
}

TEST_F(SelectionListTest, AListKeepsTheRowsOfItsInitialValue)
{
    RefPtr<CExtendDataSection> format = ListFormat();
    // The initial value is a default-value expression of one constant, "a、b", marked by type '0'
    // like the constants above.
    CExtendData *initial =
        format->AddSection(DataItem::DefaultValueSection)->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    initial->SetChar(DataItem::parameterType, '0');
    initial->SetString(DataItem::fieldValue, "a、b");
    const RefPtr<CHtmlListCtrl> list = Make<CHtmlListCtrl>(format.Get());
    ASSERT_TRUE(list);
    // Creating the control already shows the initial value as two rows, with no call from the
    // test.
    ASSERT_EQ(RowCount("listTable"), 3);
    EXPECT_EQ(CellText("listTable", 1, 0), "a");
    EXPECT_EQ(CellText("listTable", 2, 0), "b");
    testsupport::CallRecord call;
    call.Text("c");
    EXPECT_EQ(Call(*list, "AppendItem", call.Get()), 0);
    // The appended value joins those from the format. If the initial rows were not kept as items
    // of the list, "a" and "b" would be lost from the binding value here.
    EXPECT_EQ(Binding(*list), "a、b、c");
}

TEST_F(SelectionListTest, AnEmptyListValueAddsNoRow)
{
    const RefPtr<CHtmlListCtrl> list = Make<CHtmlListCtrl>(ListFormat().Get());
    ASSERT_TRUE(list);
    // Splitting an empty text could give one empty value. It must count as no value at all, so
    // only the header row remains.
    list->SetBindingText("");
    EXPECT_EQ(list->UpdateDisplay(), 0);
    EXPECT_EQ(RowCount("listTable"), 1);
}
