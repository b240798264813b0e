// The entries of a drop-down list as controls: fixed entries from values and expressions, a data-source
// entry whose records take its place (and come back there on a reload), record entries answering their
// fields, and the list of a data dictionary's fields.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlItemList.h"
#include "BaseLib/HtmlCtrl/HtmlListItemCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlSelectCtrl.h"
#include "BaseLib/HttpClient/Record3.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/HtmlCallRecord.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
// The records the next data-source load answers: (code, name) rows.
std::vector<std::pair<std::string, std::string>> g_rows;
// Counts the loads, so a test can tell a real reload from records merely shown again. Like the
// rows it is global, and SetUp resets it.
int g_loads = 0;

// Replaces only the loading step of a data-source entry; turning the records into list entries
// stays with the base class.
class CannedSourceItem : public CHtmlListDataSourceItemCtrl
{
protected:
    std::int32_t LoadRecords(RefPtr<CRecordSet3> &records) override
    {
        ++g_loads;
        records = MakeRef<CRecordSet3>();
        // The order matters: CODE becomes field 0 and NAME field 1, the indexes used when the
        // records are filled.
        for (const char *name : {"CODE", "NAME"})
        {
            auto field = MakeRef<CFieldInfo>();
            field->SetFieldName(name);
            field->SetType('C');
            records->GetFieldInfoList()->Add(field.Get());
        }
        for (const auto &[code, name] : g_rows)
        {
            // An empty record is built from the field list, so the fields have to be complete
            // before the first record is made.
            CRecord3 *record = CRecord3::CreateEmpty(records->GetFieldInfoList());
            record->SetFieldValue(0, code.c_str());
            record->SetFieldValue(1, name.c_str());
            records->AddRecord(record);
        }
        return 0;
    }
};

class FieldDict : public CDataDict
{
public:
    // A field whose owner is -1 is treated apart from the others: the tests expect ROWVER in the
    // list only when the second argument of the load is 1.
    void Add(const char *name, char type, const char *external, const char *owner)
    {
        RefPtr<CExtendDataSection> field = NewSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name);
        field->AddCharItem(DataItem::fieldType, type);
        field->AddStringItem(DataItem::externalName, external);
        field->AddStringItem(DataItem::owner, owner);
        fields.push_back(field);
    }
    // Looking a field up by name finds nothing here; the fields can be reached only by count and
    // index.
    CExtendData *FindFieldRecord(const std::string &, int) override { return nullptr; }
    int GetFieldCount() override { return static_cast<int>(fields.size()); }
    // An index below zero or past the end answers null. The pointer is borrowed: the vector keeps
    // the reference.
    CExtendData *GetFieldAt(int index) override
    {
        return index >= 0 && index < GetFieldCount() ? fields[static_cast<std::size_t>(index)].Get() : nullptr;
    }
    std::vector<RefPtr<CExtendDataSection>> fields;
};

class DictParser : public NoticeParser
{
public:
    // Only the exact name EMP has a dictionary. The address is that of a member, so it is valid no
    // longer than the parser itself.
    CDataDict *GetDataDict(const std::string &name, int) override { return name == "EMP" ? &dictionary : nullptr; }
    FieldDict dictionary;
};

// The empty select is the element of the list tests; the table with an input and a button is the
// element of the combo box.
const char *const kPage = R"(<html><body style="margin:20px">
<select id="kind" style="width:160px"></select>
<table id="field" cellspacing="0" cellpadding="0"><tr>
<td><input type="text" style="width:160px"></td><td><button style="width:24px">&#9660;</button></td>
</tr></table>
</body></html>)";

class ListItemCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        // Done before the page is loaded, so that the fixture's parser and dictParser are one
        // object, and fields added to the dictionary are seen by the controls.
        parser = KeepRef<NoticeParser>(dictParser.Get());
        LoadPage(kPage);
        // The factory now makes a CannedSourceItem for every data-source entry in a format, so
        // creating a list needs no server.
        RegisterCtrlType(CHtmlListDataSourceItemCtrl::kCtrlType, CHtmlListItemCtrl::kCtrlType,
                         []() -> CHtmlCtrl * { return new CannedSourceItem(); });
        // The rows are global and the reload test changes them, so each test starts from these
        // three again.
        g_rows = {{"10", "财务部"}, {"20", "人事部"}, {"30", "信息部"}};
        g_loads = 0;
    }
    void TearDown() override
    {
        ControlPageTest::TearDown();
        // The registration outlasts the fixture; registering the types again replaces the canned
        // factory for whatever runs next.
        CHtmlListItemCtrl::RegisterCtrlTypes();
    }
    // Gives each option as value:text in page order, so one comparison checks the content, the
    // order and the absence of extra options.
    std::string Options()
    {
        return ToSystem(page.Run(QStringLiteral("(function(){var o=document.getElementById('kind').options,r=[];"
                                                "for(var i=0;i<o.length;i++)r.push(o[i].value+':'+o[i].text);"
                                                "return r.join(' ');})()"))
                            .toString());
    }
    static CExtendData *AddEntry(CExtendData *format, char type)
    {
        // The first call creates the list section and later calls add to it, so entries keep the
        // order of the calls. List and entry carry the same number, one inside the other. The
        // returned entry belongs to the format.
        RefPtr<CExtendData> list = AdoptRef(format->FindChild(71003));
        CExtendData *entry = (list ? list.Get() : format->AddSection(71003))->AddSection(71003);
        entry->AddCharItem(51010, type);
        return entry;
    }
    // Builds the smallest expression, a single constant operand, so that evaluating it gives the
    // text itself. The holder decides its use: under an entry it is the shown text, under a 25018
    // section a value expression or a property's value.
    static void Constant(CExtendData *holder, const char *text)
    {
        CExtendData *constant = holder->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
        constant->AddCharItem(DataItem::parameterType, '0');
        constant->AddStringItem(DataItem::fieldValue, text);
    }
    // A list of the item-list kind: a plain entry, a data-source entry over (CODE, NAME) showing NAME with
    // CODE as value, and an entry whose two value expressions give value and text.
    RefPtr<CExtendDataSection> ListFormat()
    {
        RefPtr<CExtendDataSection> format = ControlFormat("kind", CHtmlSelectCtrl::kCtrlType);
        format->AddInt4Item(3, CHtmlSelectCtrl::kItemList);
        CExtendData *plain = AddEntry(format.Get(), 'S');
        plain->AddStringItem(CHtmlCtrl::kBindingValueItem, "0");
        Constant(plain, "全部");
        CExtendData *source = AddEntry(format.Get(), 'D');
        source->AddStringItem(DataItem::externalName, "部门");
        source->AddCharItem(htmlitem::kInt1Data, 1);
        source->AddInt4Item(htmlitem::kInt4Data, 0);
        CExtendData *fields = source->AddSection(DataItem::RecordSetSection)
                                  ->AddSection(DataItem::ExpressionSection)
                                  ->AddSection(DataItem::FieldProperty);
        // These names go with the record's fields by position: the first with CODE, the second
        // with NAME. They are the names under which a chosen record is asked for its fields.
        fields->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::externalName, "部门编号");
        fields->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::externalName, "部门名称");
        CExtendData *computed = AddEntry(format.Get(), 'S');
        // A value that must disappear: the first expression below replaces it with 99, and the
        // second supplies the text 其他.
        computed->AddStringItem(CHtmlCtrl::kBindingValueItem, "old");
        Constant(computed->AddSection(25018), "99");
        Constant(computed->AddSection(25018), "其他");
        return format;
    }

    RefPtr<DictParser> dictParser = MakeRef<DictParser>();
};
} // namespace

TEST_F(ListItemCtrlTest, EntriesBecomeControlsAndRecordsTakeTheirEntrysPlace)
{
    RefPtr<CHtmlSelectCtrl> list = CreateAs<CHtmlSelectCtrl>(ListFormat().Get());
    ASSERT_TRUE(list);
    // Creating the list loads the source once, without any call from the test.
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(Options(), "0:全部 10:财务部 20:人事部 30:信息部 99:其他");
    // Fixed entries have type 50161 and record entries 50162. The data-source entry is not among
    // these positions, because its three records stand where it stood.
    const int types[] = {50161, 50162, 50162, 50162, 50161};
    for (int index = 0; index < 5; ++index)
    {
        SCOPED_TRACE(index);
        CHtmlListItemCtrl *item = list->GetItemCtrlAt(index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetCtrlType(), types[index]);
        // Both kinds also answer to the common list item type, so a caller can ask for an item
        // without knowing which kind it is.
        EXPECT_EQ(item->CheckCtrlType(CHtmlListItemCtrl::kCtrlType), 0);
        EXPECT_EQ(item->GetOwner(), list.Get());
        // The page's parser knows the item as one of its controls.
        EXPECT_EQ(parser->FindHtmlCtrl(item->GetCtrlID(), 1), item);
    }
    // The records' options name their entry, and the entry's own option is gone.
    EXPECT_EQ(list->FindItemOptionIndex(list->GetItemCtrlAt(1)->GetItemRecord()), 1);
    EXPECT_EQ(list->GetItemCtrlAt(4)->GetItemRecord()->GetString(CHtmlCtrl::kDisplayValueItem), "其他");
    // The list is detached from the page before its last reference here goes out of scope.
    list->DetachAllEvents();
}

TEST_F(ListItemCtrlTest, TheChosenRecordAnswersItsFieldsByName)
{
    RefPtr<CHtmlSelectCtrl> list = CreateAs<CHtmlSelectCtrl>(ListFormat().Get());
    ASSERT_TRUE(list);
    // Chooses by value: 20 is the second record, whose name is 人事部.
    ASSERT_EQ(list->SetBindingText("20"), 0);
    CHtmlListItemCtrl *chosen = list->GetSelectedItemCtrl();
    ASSERT_NE(chosen, nullptr);
    std::string value;
    EXPECT_EQ(chosen->GetProperty("bindingValue", value), 0);
    EXPECT_EQ(value, "20");
    EXPECT_EQ(chosen->GetProperty("DISPLAYVALUE", value), 0);
    EXPECT_EQ(value, "人事部");
    // The list itself has no such property; it passes the name on to the chosen entry, which finds
    // it among its record's fields.
    EXPECT_EQ(list->GetProperty("部门名称", value), 0);
    EXPECT_EQ(value, "人事部");
    EXPECT_EQ(list->GetProperty("部门编号", value), 0);
    EXPECT_EQ(value, "20");
    list->GetDisplayValue(value);
    EXPECT_EQ(value, "人事部");
    list->DetachAllEvents();
}

TEST_F(ListItemCtrlTest, AReloadPutsTheNewRecordsWhereTheOldOnesWere)
{
    RefPtr<CHtmlSelectCtrl> list = CreateAs<CHtmlSelectCtrl>(ListFormat().Get());
    ASSERT_TRUE(list);
    // Six controls for five options: two fixed entries, three records and the data-source entry,
    // which remains as a control though its option is gone.
    EXPECT_EQ(list->GetItemCtrls().size(), 6u);
    CHtmlListDataSourceItemCtrl *entry = nullptr;
    // The type number is checked before the cast, since the items are held by their base type.
    for (const RefPtr<CHtmlListItemCtrl> &item : list->GetItemCtrls())
        if (item->GetCtrlType() == CHtmlListDataSourceItemCtrl::kCtrlType)
            entry = static_cast<CHtmlListDataSourceItemCtrl *>(item.Get());
    ASSERT_NE(entry, nullptr);
    g_rows = {{"40", "后勤部"}, {"50", "工会"}};
    // The method name is given in lower case. The entry survives the reload and only its records
    // are exchanged, so the pointer stays usable below.
    EXPECT_EQ(entry->InvokeMethod(nullptr, "reloadcontent", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(g_loads, 2);
    EXPECT_EQ(Options(), "0:全部 40:后勤部 50:工会 99:其他");
    // Two fixed entries, two new records and the entry itself; the three old record controls have
    // left the list.
    EXPECT_EQ(list->GetItemCtrls().size(), 5u);
    EXPECT_EQ(entry->GetRecordItems().size(), 2u);
    list->DetachAllEvents();
}

// Two value expressions give an entry its value and text, as in ListFormat. With a single one
// neither is touched, so the text changed appears nowhere.
TEST_F(ListItemCtrlTest, AFixedEntryWithOneValueExpressionKeepsItsOption)
{
    RefPtr<CExtendDataSection> format = ControlFormat("kind", CHtmlSelectCtrl::kCtrlType);
    format->AddInt4Item(3, CHtmlSelectCtrl::kItemList);
    CExtendData *entry = AddEntry(format.Get(), 'S');
    entry->AddStringItem(CHtmlCtrl::kBindingValueItem, "1");
    Constant(entry, "一");
    Constant(entry->AddSection(25018), "changed");
    RefPtr<CHtmlSelectCtrl> list = CreateAs<CHtmlSelectCtrl>(format.Get());
    ASSERT_TRUE(list);
    EXPECT_EQ(Options(), "1:一");
    list->DetachAllEvents();
}

TEST_F(ListItemCtrlTest, DictionaryFieldsFillTheListOnceAndByType)
{
    dictParser->dictionary.Add("EMPNO", 'C', "工号", "EMP");
    dictParser->dictionary.Add("SALARY", 'N', "工资", "EMP");
    dictParser->dictionary.Add("ROWVER", 'N', "版本", "-1");
    RefPtr<CExtendDataSection> format = ControlFormat("kind", CHtmlSelectCtrl::kCtrlType);
    format->AddInt4Item(3, CHtmlSelectCtrl::kPageOptions);
    RefPtr<CHtmlSelectCtrl> list = CreateAs<CHtmlSelectCtrl>(format.Get());
    ASSERT_TRUE(list);
    // The record is taken by value so that a temporary built in the call can be passed and still
    // be alive while the method runs.
    const auto load = [&](testsupport::CallRecord record) {
        return list->InvokeMethod(nullptr, "LoadDataDictionaryFields", record.Get(), nullptr, nullptr, 0, nullptr);
    };
    // An empty dictionary name is refused before anything is loaded, with a message of its own.
    EXPECT_EQ(load(testsupport::CallRecord().Text("")), -1);
    EXPECT_EQ(list->GetErrorMessage(), "装载数据字典的字段必须提供数据字典RUID");
    EXPECT_EQ(load(testsupport::CallRecord().Text("EMP").Text("1").Text("-1")), 0);
    // A second load of the same fields must not double them: the list still has three options.
    EXPECT_EQ(load(testsupport::CallRecord().Text("EMP").Text("1").Text("")), 0);
    EXPECT_EQ(Options(), "EMPNO:工号 SALARY:工资 ROWVER:版本");
    // The third argument is a list of field types in any letter case: n matches SALARY, and D
    // matches nothing. ROWVER is numeric too, but the 0 leaves it out. EMPNO is gone, so a load
    // replaces the earlier fields.
    EXPECT_EQ(load(testsupport::CallRecord().Text("EMP").Text("0").Text("n,D")), 0);
    EXPECT_EQ(Options(), "SALARY:工资");
    list->DetachAllEvents();
}

TEST_F(ListItemCtrlTest, DeclaredItemPropertiesComeFromTheChosenEntryOrTheDeclaration)
{
    RefPtr<CExtendDataSection> pageFormat = NewSection(DataItem::CtrlFormatSection);
    CExtendData *declarations = pageFormat->AddSection(25018);
    // The declaration is found by a name that contains the control's ID, kind, so it holds for the
    // entries of this list.
    declarations->AddStringItem(DataItem::RUID, "_ctrlProp_kind_item_");
    CExtendData *grade = declarations->AddSection(25018);
    grade->AddStringItem(htmlitem::kPropertyName, "grade");
    Constant(grade, "默认");
    // The parser has the declarations before the list is created.
    parser->SetCtrlFormat(pageFormat.Get());

    RefPtr<CExtendDataSection> format = ControlFormat("kind", CHtmlSelectCtrl::kCtrlType);
    format->AddInt4Item(3, CHtmlSelectCtrl::kItemList);
    CExtendData *first = AddEntry(format.Get(), 'S');
    first->AddStringItem(CHtmlCtrl::kBindingValueItem, "1");
    Constant(first, "一");
    // An entry's own properties sit one level deeper than its value expressions: a 25018 section
    // inside another, with the property's name beside its value.
    CExtendData *own = first->AddSection(25018)->AddSection(25018);
    own->AddStringItem(htmlitem::kPropertyName, "grade");
    Constant(own, "甲");
    CExtendData *second = AddEntry(format.Get(), 'S');
    second->AddStringItem(CHtmlCtrl::kBindingValueItem, "2");
    Constant(second, "二");
    RefPtr<CHtmlSelectCtrl> list = CreateAs<CHtmlSelectCtrl>(format.Get());
    ASSERT_TRUE(list);
    EXPECT_EQ(Options(), "1:一 2:二");
    std::string value;
    // Entry 1 has its own grade, 甲. Entry 2 has none and falls back on the declared 默认. A name
    // that is neither declared nor given by an entry fails with -1.
    list->SetBindingText("1");
    EXPECT_EQ(list->GetProperty("grade", value), 0);
    EXPECT_EQ(value, "甲");
    list->SetBindingText("2");
    EXPECT_EQ(list->GetProperty("grade", value), 0);
    EXPECT_EQ(value, "默认");
    EXPECT_EQ(list->GetProperty("undeclared", value), -1);
    list->DetachAllEvents();
    // The page format is taken back from the parser once the list is detached.
    parser->SetCtrlFormat(nullptr);
}

TEST_F(ListItemCtrlTest, AComboBoxTakesTheDictionaryFieldsAsItsChoices)
{
    dictParser->dictionary.Add("EMPNO", 'C', "工号", "EMP");
    dictParser->dictionary.Add("ROWVER", 'N', "版本", "-1");
    RefPtr<CExtendDataSection> format = ControlFormat("field", CHtmlComboBoxCtrl::kCtrlType);
    // A choice that was there before, to show that loading replaces the choices and does not add
    // to them.
    htmlitems::AppendStaticItem(format.Get(), "old", "旧项");
    RefPtr<CHtmlComboBoxCtrl> combo = CreateAs<CHtmlComboBoxCtrl>(format.Get());
    ASSERT_TRUE(combo);
    const auto load = [&](testsupport::CallRecord record) {
        return combo->InvokeMethod(nullptr, "LoadDataDictionaryFields", record.Get(), nullptr, nullptr, 0, nullptr);
    };
    EXPECT_EQ(load(testsupport::CallRecord().Text("")), -1);
    EXPECT_EQ(combo->GetErrorMessage(), "装载数据字典的字段必须提供数据字典RUID");
    EXPECT_EQ(load(testsupport::CallRecord().Text("EMP").Text("0")), 0);
    // A combo box has no options in the page to count, so its choices are read from its format.
    // With 0, ROWVER is left out, and the old choice is gone.
    EXPECT_EQ(htmlitems::ReadItemList(*combo, combo->GetCtrlFormat()),
              (std::vector<htmlitems::Choice>{{"EMPNO", "工号"}}));
    EXPECT_EQ(load(testsupport::CallRecord().Text("EMP").Text("1")), 0);
    // EMPNO and ROWVER: the second load has added the field with owner -1 without listing EMPNO
    // twice.
    EXPECT_EQ(htmlitems::ReadItemList(*combo, combo->GetCtrlFormat()).size(), 2u);
    combo->DetachAllEvents();
}
