// The rows of a drop-down grid as controls: rows placed before and after a reference row, fixed rows from
// expressions, a data-source row whose records come before it, and the filter that re-matches only the
// rows a longer or shorter text can change.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"
#include "BaseLib/HttpClient/Record3.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
// Shared by all HeldSourceRow objects, since the registered factory makes them out of the test's
// reach. SetUp zeroes it, so a test counts only its own loads.
int g_loadsStarted = 0;

// A data-source row whose load the test completes itself.
class HeldSourceRow : public CHtmlGridDataSourceItemCtrl
{
protected:
    // Reports success without delivering any records, so the row stays in its loading state until
    // the test calls FillRows.
    std::int32_t StartLoad() override
    {
        ++g_loadsStarted;
        return 0;
    }
};

// Makes one record per pair, in the order given: {"2", "Banana"} becomes a record with "2" in
// field 0 and "Banana" in field 1.
RefPtr<CRecordSet3> Fruits(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    auto records = MakeRef<CRecordSet3>();
    for (const char *name : {"CODE", "NAME"})
    {
        auto field = MakeRef<CFieldInfo>();
        field->SetFieldName(name);
        field->SetType('C');
        records->GetFieldInfoList()->Add(field.Get());
    }
    for (const auto &[code, name] : rows)
    {
        // The record is made from the field list, so both fields must be in that list before this
        // loop starts.
        CRecord3 *record = CRecord3::CreateEmpty(records->GetFieldInfoList());
        record->SetFieldValue(0, code);
        record->SetFieldValue(1, name);
        records->AddRecord(record);
    }
    return records;
}

// The four rows already in the table take indexes 0 to 3, so the first row a test appends lands at
// index 4.
const char *const kPage = R"(<html><body style="margin:10px;font:14px sans-serif">
<input type="text" id="fruit" style="width:160px">
<table id="MainTable" border="1" cellspacing="0" style="width:160px">
<tr id="r0"><td>零</td></tr><tr id="r1"><td>一</td></tr><tr id="r2"><td>二</td></tr><tr id="r3"><td>三</td></tr>
</table>
</body></html>)";

class GridItemCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kPage);
        CHtmlGridItemCtrl::RegisterCtrlTypes();
        // Has to follow RegisterCtrlTypes: this later registration makes CreateGridItem build a
        // HeldSourceRow for the data-source kind.
        RegisterCtrlType(CHtmlGridDataSourceItemCtrl::kCtrlType, CHtmlGridItemCtrl::kCtrlType,
                         []() -> CHtmlCtrl * { return new HeldSourceRow(); });
        g_loadsStarted = 0;
        owner = CreateAs(ControlFormat("fruit", 20).Get());
        ASSERT_TRUE(owner);
        CHtmlElement element;
        ASSERT_EQ(document->GetElementByID("MainTable", element), 0);
        ASSERT_EQ(table.Attach(element.GetHTMLElement()), 0);
    }
    // Rows and owner drop their event handlers while the page still exists; the base fixture is
    // torn down last. Registering the types again puts the stock data-source row back in place of
    // HeldSourceRow for whatever test runs next.
    void TearDown() override
    {
        for (const RefPtr<CHtmlGridItemCtrl> &row : rows)
            row->DetachAllEvents();
        if (owner)
            owner->DetachAllEvents();
        CHtmlGridItemCtrl::RegisterCtrlTypes();
        ControlPageTest::TearDown();
    }
    // Takes over the reference that CreateGridItem returns, without adding another. The raw
    // pointer handed back stays valid as long as `rows` holds the control, and being in `rows` is
    // also what gets its events detached in TearDown. A null passes through unstored, so the
    // caller can assert on it.
    CHtmlGridItemCtrl *Keep(CHtmlGridItemCtrl *made)
    {
        if (made != nullptr)
            rows.push_back(AdoptRef(made));
        return made;
    }
    // The texts of the visible rows, first cells joined by spaces.
    std::string VisibleRows()
    {
        // Only a row's own inline display style is checked. A row without cells adds an empty text
        // instead of breaking the script.
        return ToSystem(
            page.Run(QStringLiteral("(function(){var r=document.getElementById('MainTable').rows,o=[];"
                                    "for(var i=0;i<r.length;i++)if(r[i].style.display!='none')o.push(r[i].cells[0]?"
                                    "r[i].cells[0].innerText:'');return o.join(' ');})()"))
                .toString());
    }
    // Describes the source's two columns. Their names pair with the record fields by position, so
    // asking a row for "编号" answers its CODE value.
    static RefPtr<CExtendDataSection> SourceRecord()
    {
        RefPtr<CExtendDataSection> record = NewSection(71003);
        record->AddStringItem(DataItem::externalName, "水果");
        record->AddCharItem(htmlitem::kInt1Data, 1);
        record->AddInt4Item(htmlitem::kInt4Data, 0);
        CExtendData *fields = record->AddSection(DataItem::RecordSetSection)
                                  ->AddSection(DataItem::ExpressionSection)
                                  ->AddSection(DataItem::FieldProperty);
        fields->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::externalName, "编号");
        fields->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::externalName, "名称");
        return record;
    }

    RefPtr<CHtmlCtrl> owner;
    CHtmlTable table;
    // Declared last, so the rows are released before the table and the owner they were created
    // with.
    std::vector<RefPtr<CHtmlGridItemCtrl>> rows;
};
} // namespace

TEST_F(GridItemCtrlTest, RowsGoBeforeOrAfterTheirReferenceRow)
{
    RefPtr<CExtendDataSection> fixed = NewSection(71003);
    fixed->AddStringItem(CHtmlCtrl::kBindingValueItem, "9");
    CExtendData *constant = fixed->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    constant->AddCharItem(DataItem::parameterType, '0');
    // The markup lets the test tell text from HTML: inserted as HTML, it would add a b element to
    // the row.
    constant->AddStringItem(DataItem::fieldValue, "<b>固定</b>");

    // With no reference row the new row goes to the end of the table.
    CHtmlGridItemCtrl *last = Keep(CHtmlGridItemCtrl::CreateGridItem(
        owner.Get(), table, CHtmlGridFixedItemCtrl::kCtrlType, fixed.Get(), 0, nullptr));
    ASSERT_NE(last, nullptr);
    // GetRowIndex returns a status and writes the position here; -1 can't pass for a real row if
    // nothing is written.
    int index = -1;
    EXPECT_EQ(last->GetRowIndex(index), 0);
    EXPECT_EQ(index, 4);
    std::string value;
    EXPECT_EQ(last->GetProperty("displayValue", value), 0);
    EXPECT_EQ(value, "<b>固定</b>");
    EXPECT_EQ(last->GetProperty("BindingValue", value), 0);
    EXPECT_EQ(value, "9");
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.getElementById('MainTable').rows[4].className")).toString()),
              "NormalItem");
    // The text went in as text.
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('MainTable').rows[4].getElementsByTagName('b').length"))
                  .toInt(),
              0);

    // Takes index 4 from `last`, which moves down to 5.
    CHtmlGridItemCtrl *before = Keep(CHtmlGridItemCtrl::CreateGridItem(
        owner.Get(), table, CHtmlGridFixedItemCtrl::kCtrlType, fixed.Get(), CHtmlGridItemCtrl::kBeforeRow, last));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetRowIndex(index), 0);
    EXPECT_EQ(index, 4);
    // After the row now at index 2.
    CHtmlGridItemCtrl *reference = Keep(CHtmlGridItemCtrl::CreateGridItem(
        owner.Get(), table, CHtmlGridFixedItemCtrl::kCtrlType, fixed.Get(), CHtmlGridItemCtrl::kBeforeRow, before));
    ASSERT_NE(reference, nullptr);
    CHtmlGridItemCtrl *moved = nullptr;
    // Placed before `before`, this row now has index 4, with `before` at 5 and `last` at 6.
    EXPECT_EQ(reference->GetRowIndex(index), 0);
    EXPECT_EQ(index, 4);
    // Goes between `reference` at 4 and `before`, so it gets index 5 and pushes the two rows below
    // it to 6 and 7.
    moved = Keep(CHtmlGridItemCtrl::CreateGridItem(owner.Get(), table, CHtmlGridFixedItemCtrl::kCtrlType, fixed.Get(),
                                                   CHtmlGridItemCtrl::kAfterRow, reference));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetRowIndex(index), 0);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(moved->FindByElementID(moved->GetCtrlID()), moved);
    // A row answers only for its own element; r0 is in the same table but belongs to no control.
    EXPECT_EQ(moved->FindByElementID("r0"), nullptr);

    // A control that is not a row kind is not made, and leaves no row behind.
    int count = 0;
    // Counted before and after the refused call, because a null result alone would not show a
    // stray row left in the table.
    table.GetRowCount(count);
    EXPECT_EQ(CHtmlGridItemCtrl::CreateGridItem(owner.Get(), table, 20, fixed.Get(), 0, nullptr), nullptr);
    int after = 0;
    table.GetRowCount(after);
    EXPECT_EQ(after, count);
}

TEST_F(GridItemCtrlTest, RecordsComeBeforeTheirSourceRowAndTheFilterMatchesOnlyWhatCanChange)
{
    const RefPtr<CExtendDataSection> record = SourceRecord();
    auto *source = dynamic_cast<CHtmlGridDataSourceItemCtrl *>(Keep(CHtmlGridItemCtrl::CreateGridItem(
        owner.Get(), table, CHtmlGridDataSourceItemCtrl::kCtrlType, record.Get(), 0, nullptr)));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(g_loadsStarted, 1);
    EXPECT_EQ(VisibleRows(), "零 一 二 三 正在装载，请稍候...");
    // Deletes from the bottom up so the remaining indexes stay valid. Only the source row is left,
    // and VisibleRows then shows nothing but the control's own rows.
    page.Run(QStringLiteral("for(var i=3;i>=0;i--)document.getElementById('MainTable').deleteRow(i);"));

    ASSERT_EQ(source->FillRows(Fruits({{"1", "Apple"}, {"2", "Banana"}, {"3", "Apricot"}, {"4", "Avocado"}}).Get()), 0);
    EXPECT_EQ(source->GetSubRowCount(), 4);
    // The source row hides itself once its records are in.
    EXPECT_EQ(source->IsRowVisible(), 0);
    EXPECT_EQ(VisibleRows(), "Apple Banana Apricot Avocado");
    std::string value;
    // Sub-rows count from 0, so row 1 is Banana with code 2.
    EXPECT_EQ(source->GetSubRow(1)->GetProperty("编号", value), 0);
    EXPECT_EQ(value, "2");

    struct Step
    {
        const char *text;
        // How many rows were tested, not how many matched.
        int matched;
        const char *visible;
    };
    // The steps build on each other. "a" tests 4 rows and hides Banana; "ap" tests the 3 still
    // shown and hides Avocado; going back to "a" tests the 2 hidden ones and returns Avocado; "b"
    // neither extends nor shortens "a", so all 4 are tested again.
    const Step steps[] = {
        {"a", 4, "Apple Apricot Avocado"}, // narrowing from nothing: every visible row
        {"ap", 3, "Apple Apricot"},        // longer: the visible rows only
        {"a", 2, "Apple Apricot Avocado"}, // shorter: the hidden rows only
        {"b", 4, "Banana"},                // unrelated: every row
    };
    for (const Step &step : steps)
    {
        SCOPED_TRACE(step.text);
        // Matching ignores case, as "a" finds Apple, and looks only at the start of the text, so
        // Banana fails "a" despite containing it.
        EXPECT_EQ(source->Match("displayValue", step.text, CHtmlGridItemCtrl::kBeginsWith), 1);
        EXPECT_EQ(source->GetLastMatchCount(), step.matched);
        EXPECT_EQ(VisibleRows(), step.visible);
    }
    // Rows loaded later meet the stored filter at once.
    ASSERT_EQ(source->FillRows(Fruits({{"5", "Blueberry"}, {"6", "Cherry"}}).Get()), 0);
    EXPECT_EQ(VisibleRows(), "Banana Blueberry");
    ASSERT_TRUE(view == nullptr);
    // Everything so far ran without a view; this call provides the one that is grabbed next.
    ShowPage(QRect(0, 0, 240, 260));
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("grid-rows-filtered.png")));

    source->ResetFilter();
    EXPECT_EQ(VisibleRows(), "Apple Banana Apricot Avocado Blueberry Cherry");
    // The source row also finds the elements of its sub-rows; index 5 is Cherry, from the second
    // fill.
    EXPECT_EQ(source->FindByElementID(source->GetSubRow(5)->GetCtrlID()), source->GetSubRow(5));

    // A reload takes the record rows away and shows the source row loading again.
    EXPECT_EQ(source->InvokeMethod(nullptr, "reload", nullptr, nullptr, nullptr, 0, nullptr), 0);
    // The held load never completes, so the loading text stays and the table can be checked in
    // that state.
    EXPECT_EQ(g_loadsStarted, 2);
    EXPECT_EQ(source->GetSubRowCount(), 0);
    EXPECT_EQ(VisibleRows(), "正在装载，请稍候...");
}
