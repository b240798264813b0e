// The drop-down list: options from a server table (through a data source that records the SELECT text),
// from the format's item list, from script methods, and the user's choice with the keyboard.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlSelectCtrl.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/HtmlCallRecord.h"
#include "tests/support/HtmlTestPage.h"

#include <QTest>
#include <QWebView>

#include <gtest/gtest.h>

#include <memory>

using namespace ctrltest;

namespace
{
// Filled by DeptSelect and read by the tests, one entry per query sent. SetUp empties it, so a
// test sees just its own queries.
std::vector<std::string> g_sentSql;

// A drop-down list whose server answers three departments.
class DeptSelect : public CHtmlSelectCtrl
{
protected:
    // Stands in for the database read. The text is kept with the data source behind it, so a query
    // to DS1 is recorded as "SELECT name FROM dept @DS1".
    std::int32_t SelectRows(const std::string &sql, const std::string &dataSourceID, Rows &rows) override
    {
        g_sentSql.push_back(sql + " @" + dataSourceID);
        // A comma in the text is taken to mean two selected fields. The rows then have the form
        // {"10", "财务部"}; without one they have a single column, {"财务部"}.
        const bool two = sql.find(',') != std::string::npos;
        for (const auto &[code, name] :
             {std::pair<const char *, const char *>{"10", "财务部"}, {"20", "人事部"}, {"30", "信息部"}})
            rows.push_back(two ? std::vector<std::string>{code, name} : std::vector<std::string>{name});
        return 0;
    }
};

const char *const kPage = R"(<html><body style="margin:20px">
<select id="dept" style="width:160px"><option value="x">页面项</option></select>
<select id="kind" style="width:160px"></select>
</body></html>)";

class SelectCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kPage);
        // The tests create their lists through the registered type, so the factory has to be
        // replaced before the first Create for the recording class to be used.
        RegisterCtrlType(CHtmlSelectCtrl::kCtrlType, -1, []() -> CHtmlCtrl * { return new DeptSelect(); });
        g_sentSql.clear();
    }
    void TearDown() override
    {
        ControlPageTest::TearDown();
        // Puts the control's own factory back, so that tests running later in the same program
        // don't get a DeptSelect.
        CHtmlSelectCtrl::RegisterCtrlType();
    }
    RefPtr<CHtmlSelectCtrl> Create(CExtendData *format) { return CreateAs<CHtmlSelectCtrl>(format); }
    // "value:text" of every option.
    std::string Options(const char *id)
    {
        // Asks the page and not the control, so the comparison covers what the browser really
        // holds. The options are joined with a space in list order.
        return ToSystem(page.Run(QStringLiteral("(function(){var o=document.getElementById('%1').options,r=[];"
                                                "for(var i=0;i<o.length;i++)r.push(o[i].value+':'+o[i].text);"
                                                "return r.join(' ');})()")
                                     .arg(QLatin1String(id)))
                            .toString());
    }
    static RefPtr<CExtendDataSection> TableFormat(const char *binding, const char *display, const char *table)
    {
        RefPtr<CExtendDataSection> format = ControlFormat("dept", CHtmlSelectCtrl::kCtrlType);
        CExtendData *definition = format->AddSection(htmlitem::kTablePropertySection);
        definition->AddStringItem(DataItem::dataSourceID, "DS1");
        definition->AddStringItem(DataItem::relationTable, table);
        definition->AddStringItem(DataItem::bindingField, binding);
        definition->AddStringItem(DataItem::displayField, display);
        return format;
    }
};
} // namespace

TEST_F(SelectCtrlTest, ATableFillsTheListThroughOneSelectText)
{
    RefPtr<CHtmlSelectCtrl> list = Create(TableFormat("code", "name", "dept").Get());
    ASSERT_TRUE(list);
    // Creating the control already loads the list; no LoadItems call is needed.
    EXPECT_EQ(g_sentSql, (std::vector<std::string>{"SELECT code,name FROM dept @DS1"}));
    EXPECT_EQ(list->GetItemCount(), 3);
    // The loaded rows replace what the page had: its own option "x" is gone.
    EXPECT_EQ(Options("dept"), "10:财务部 20:人事部 30:信息部");
    // Binding and display fields differ: the values are shown through the table.
    const RefPtr<CExtendData> relation =
        AdoptRef(list->GetCtrlFormat()->FindItemByPath(DataItem::ShowSwitchSection, DataItem::ShowSwitchSection));
    ASSERT_TRUE(relation);
    EXPECT_EQ(relation->GetString(DataItem::relationTable), "dept");
    list->DetachAllEvents();
}

TEST_F(SelectCtrlTest, OneFieldInTwoLetterCasesIsSelectedOnce)
{
    // "Name" and "name" count as the same field. The display field's spelling is sent, and the one
    // column that comes back serves as both value and text of an option.
    RefPtr<CHtmlSelectCtrl> list = Create(TableFormat("Name", "name", "dept").Get());
    ASSERT_TRUE(list);
    EXPECT_EQ(g_sentSql, (std::vector<std::string>{"SELECT name FROM dept @DS1"}));
    EXPECT_EQ(Options("dept"), "财务部:财务部 人事部:人事部 信息部:信息部");
    list->DetachAllEvents();
}

TEST_F(SelectCtrlTest, NamesThatAreNotPlainNamesSendNothing)
{
    // These texts hold a second statement, a comment mark and a condition. Creation still succeeds
    // with them, so the refusal shows in the result and message of LoadItems.
    for (const char *table : {"dept; DROP TABLE dept", "dept--", "dept where 1=1"})
    {
        SCOPED_TRACE(table);
        RefPtr<CHtmlSelectCtrl> list = Create(TableFormat("code", "name", table).Get());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->LoadItems(), -1);
        EXPECT_FALSE(list->GetErrorMessage().empty());
        list->DetachAllEvents();
    }
    // Covers the load during creation as well as the explicit one, for the three tables together.
    EXPECT_TRUE(g_sentSql.empty());
}

TEST_F(SelectCtrlTest, AnExpressionItemGivesOneOptionPerPiece)
{
    RefPtr<CExtendDataSection> format = ControlFormat("kind", CHtmlSelectCtrl::kCtrlType);
    // Item 3 chooses where the options come from: the format's item list here, the page and script
    // methods in the next test.
    format->AddInt4Item(3, CHtmlSelectCtrl::kItemList);
    CExtendData *item = format->AddSection(71003)->AddSection(71003);
    item->AddCharItem(51010, 'P');
    CExtendData *constant = item->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    constant->AddCharItem(DataItem::parameterType, '0');
    // "、" separates the pieces and "|" separates value from text. "1|Yes" gives value 1 with text
    // Yes, while "Maybe" has no "|" and becomes both value and text.
    constant->AddStringItem(DataItem::fieldValue, "1|Yes、0|No、Maybe");
    RefPtr<CHtmlSelectCtrl> list = Create(format.Get());
    ASSERT_TRUE(list);
    EXPECT_EQ(Options("kind"), "1:Yes 0:No Maybe:Maybe");
    EXPECT_TRUE(g_sentSql.empty());
    // A value no option has is kept as both texts.
    EXPECT_EQ(list->SetBindingText("7"), 0);
    std::string display;
    list->GetDisplayValue(display);
    EXPECT_EQ(display, "7");
    // This value does belong to an option, so the display text is taken from it: "0" shows as
    // "No".
    EXPECT_EQ(list->SetBindingText("0"), 0);
    list->GetDisplayValue(display);
    EXPECT_EQ(display, "No");
    list->DetachAllEvents();
}

TEST_F(SelectCtrlTest, ScriptMethodsFillTheListOnce)
{
    RefPtr<CExtendDataSection> format = ControlFormat("kind", CHtmlSelectCtrl::kCtrlType);
    format->AddInt4Item(3, CHtmlSelectCtrl::kPageOptions);
    RefPtr<CHtmlSelectCtrl> list = Create(format.Get());
    ASSERT_TRUE(list);
    // The record goes in by value, while the test later reads the output from its own variable.
    // That works as long as copies of a CallRecord share their contents.
    const auto call = [&](const char *method, testsupport::CallRecord record = testsupport::CallRecord()) {
        return list->InvokeMethod(nullptr, method, record.Get(), nullptr, nullptr, 0, nullptr);
    };
    EXPECT_EQ(call("EnumFontSize"), 0);
    // The method name is found regardless of letter case, and a second call must not add the sizes
    // again: the count below is 16, not 32.
    EXPECT_EQ(call("enumfontsize"), 0);
    EXPECT_EQ(list->GetItemCount(), 16) << Options("kind");
    // The first text is the value and the second the display text. An empty display text is
    // refused and the list keeps its 16 options.
    EXPECT_EQ(call("AppendItem", testsupport::CallRecord().Text("99").Text("")), -1);
    EXPECT_EQ(list->GetErrorMessage(), "追加项必须提供项的显示文本");
    EXPECT_EQ(list->GetItemCount(), 16);
    testsupport::CallRecord appended;
    appended.Text("99").Text("<b>特大</b>").Output();
    EXPECT_EQ(call("AppendItem", appended), 0);
    // With 16 options already there, the appended one has index 16. Its markup must come back as
    // plain characters.
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('kind').options[16].text")).toString(),
              FromSystem("<b>特大</b>"))
        << Options("kind");
    // The output receives the new option.
    auto *option = dynamic_cast<CHtmlElement *>(appended.OutputObject());
    ASSERT_NE(option, nullptr);
    std::string text;
    ASSERT_EQ(option->GetInnerText(text), 0);
    EXPECT_EQ(text, "<b>特大</b>");
    EXPECT_EQ(call("DeleteAllItems"), 0);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(call("EnumFontName"), 0);
    // The fonts depend on the machine, so no exact number can be expected.
    EXPECT_GT(list->GetItemCount(), 0);
    list->DetachAllEvents();
}

TEST_F(SelectCtrlTest, ChoosingWithTheKeyboardSetsTheBindingValueWithItsEvents)
{
    RefPtr<CExtendDataSection> format = TableFormat("code", "name", "dept");
    OnEvent(format.Get(), "onBindingValueChanged", 0);
    RefPtr<CHtmlSelectCtrl> list = Create(format.Get());
    ASSERT_TRUE(list);
    // Drops the events raised while the list was created, so the count at the end belongs to the
    // key press.
    g_ranFlows.clear();
    view = std::make_unique<QWebView>();
    view->setPage(page.Page());
    view->resize(400, 200);
    view->show();
    // The key is a real input event: the window has to be on screen and the select has to have the
    // page's focus, or the key reaches nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    page.Run(QStringLiteral("document.getElementById('dept').focus()"));
    // The first option, 10, is the current one after loading, so one step down gives 20.
    QTest::keyClick(view.get(), Qt::Key_Down);
    std::string binding;
    std::string display;
    list->GetBindingValue(binding);
    list->GetDisplayValue(display);
    EXPECT_EQ(binding, "20");
    EXPECT_EQ(display, "人事部");
    EXPECT_EQ(Count("onBindingValueChanged"), 1);
    list->DetachAllEvents();
}

TEST_F(SelectCtrlTest, AParameterChangeReloadsTheTableOnlyWhenTheConditionChanges)
{
    // Has to be set before the control is created, because the first load already puts the value
    // into its condition.
    parser->SetParameterValue("kind", "A");
    RefPtr<CExtendDataSection> format = TableFormat("code", "name", "dept");
    const RefPtr<CExtendData> table = AdoptRef(format->FindChild(htmlitem::kTablePropertySection));
    CExtendData *condition = table->AddSection(htmlitem::kFilterSection)->AddSection(htmlitem::kFilterSection);
    condition->AddStringItem(DataItem::fieldName, "kind");
    condition->AddEmptyItem(3031)->SetInt1Value(0);
    // The condition's value is an expression item that takes the parser's parameter "kind", which
    // is how 'A' and later 'B' get into the SELECT text.
    parsertest::AddItem(condition->AddSection(DataItem::FieldValueSection), 'D', "kind");
    RefPtr<CHtmlSelectCtrl> list = Create(format.Get());
    ASSERT_TRUE(list);
    EXPECT_EQ(g_sentSql, (std::vector<std::string>{"SELECT code,name FROM dept WHERE kind = 'A' @DS1"}));
    // The reload is the transaction's commit operation.
    const auto change = [&](const char *kind) {
        // The parser must hold the new value before the control is told, since the control works
        // out its condition from the parser. The notice itself carries just the parameter's name.
        parser->SetParameterValue("kind", kind);
        const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
        RefPtr<CExtendDataSection> changed = NewSection(85010);
        changed->AddStringItem(DataItem::paramName, "kind");
        EXPECT_EQ(
            list->OnParentParametersChanged(parser.Get(), nullptr, changed.Get(), nullptr, nullptr, transaction.Get()),
            0);
        transaction->Commit();
    };
    // The parameter is reported as changed but has the same value, so the condition stays kind =
    // 'A'.
    change("A");
    EXPECT_EQ(g_sentSql.size(), 1u) << "an unchanged condition queues no reload";
    change("B");
    EXPECT_EQ(g_sentSql.back(), "SELECT code,name FROM dept WHERE kind = 'B' @DS1");
    EXPECT_EQ(g_sentSql.size(), 2u);
    // A reload replaces the rows: three options, not six.
    EXPECT_EQ(list->GetItemCount(), 3);
    list->DetachAllEvents();
}
