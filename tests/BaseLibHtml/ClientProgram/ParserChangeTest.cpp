// Change propagation: dependent parameters settle in passes, the transaction restores them on rollback and
// reloads the page's data on commit when its filter depends on the change, a sub-window page's outputs
// reach its parent, values that never settle end with an error, and an instant-message page reads its
// filter from the forms server with the message id quoted as data.

#include <gtest/gtest.h>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Transaction.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::TestParser;

constexpr int kControlDataSection = 70002;

// Builds the record that reports a change of the given control's bindingValue, in the form
// OnParametersChanged takes for kControlChanged.
RefPtr<CExtendDataSection> ControlChanged(const std::string &control)
{
    RefPtr<CExtendDataSection> changed = parsertest::NewSection(DataItem::RootSection);
    CExtendData *item = changed->AddSection(kControlDataSection);
    item->AddStringItem(DataItem::ctrlID, control.c_str());
    item->AddStringItem(DataItem::stringData, "bindingValue");
    return changed;
}

// A filter CODE = <the control's value>.
void AddFilterOnControl(CExtendData *format, const std::string &control)
{
    // The value side of the condition is an item that reads the control, so the page's record
    // filter depends on it. The reload on commit hangs on this dependency.
    CExtendData *entry = format->AddSection(23014)->AddSection(23014);
    entry->AddStringItem(DataItem::fieldName, "CODE");
    entry->AddEmptyItem(3031)->SetInt1Value(0);
    parsertest::AddItem(entry->AddSection(DataItem::FieldValueSection), 'T', control);
    entry->AddCharItem(DataItem::fieldType, 'C');
}

std::string Value(CPageParser &parser, const std::string &name)
{
    // The start value stays when the look-up leaves the string alone, so a parameter that was not
    // found differs from one whose value is empty.
    std::string value = "<none>";
    parser.GetParameterValue(name, value);
    return value;
}

RefPtr<CTransaction> NewTransaction()
{
    return KeepRef(new CTransaction());
}

class ParserChangeTest : public testsupport::IsolatedTest
{
protected:
    // Prepares a page whose parameter A reads B, B reads ctl1, and whose filter reads ctl1 as
    // well. The control needs its value and the parser its format before Initialize, because that
    // call evaluates the parameters: B becomes "old" there. A test that declares more parameters
    // afterwards has to initialize them again or use a new parser.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        // A <- B <- control ctl1; A is declared first, so only a second pass can see B's new value.
        m_format = parsertest::NewFormat("F1", "借阅单");
        parsertest::DeclareInput(m_format.Get(), "A", 'D', "B");
        parsertest::DeclareInput(m_format.Get(), "B", 'T', "ctl1");
        AddFilterOnControl(m_format.Get(), "ctl1");
        m_parser = MakeRef<TestParser>();
        m_parser->controls["ctl1"] = "old";
        m_parser->SetCtrlFormat(m_format.Get());
        m_parser->Initialize();
    }

    RefPtr<CExtendDataSection> m_format;
    RefPtr<TestParser> m_parser;
};

TEST_F(ParserChangeTest, AChainSettlesAndItsRollbackRestoresTheValues)
{
    EXPECT_EQ(Value(*m_parser, "B"), "old");
    // At start-up A was evaluated before B existed.
    EXPECT_EQ(Value(*m_parser, "A"), "");
    m_parser->controls["ctl1"] = "new";
    const RefPtr<CTransaction> transaction = NewTransaction();
    // The control is named in upper case here while the parameter declares ctl1, so the match must
    // ignore case.
    const RefPtr<CExtendDataSection> changed = ControlChanged("CTL1");
    ASSERT_EQ(m_parser->OnParametersChanged(m_parser.Get(), m_parser.Get(), changed.Get(), transaction.Get(),
                                            CPageParser::kControlChanged),
              0)
        << m_parser->GetErrorMessage();
    EXPECT_EQ(Value(*m_parser, "B"), "new");
    // In the first pass A is still evaluated with the old B, and only then does B become "new". A
    // second pass is needed to bring "new" to A.
    EXPECT_EQ(Value(*m_parser, "A"), "new");
    transaction->Rollback();
    EXPECT_EQ(Value(*m_parser, "B"), "old");
    // Rollback puts back the stored values and does not evaluate again: A returns to the empty
    // string it had, although reading B now would give "old".
    EXPECT_EQ(Value(*m_parser, "A"), "");
    // The filter depends on ctl1, but a reload belongs to the commit, so a change that is rolled
    // back causes none.
    EXPECT_EQ(m_parser->reloads, 0);
}

TEST_F(ParserChangeTest, ANamedParameterChangeReachesTheValuesThatReadIt)
{
    // At start-up A was evaluated before B existed.
    EXPECT_EQ(Value(*m_parser, "A"), "");
    RefPtr<CExtendData> records;
    RefPtr<CExtendData> parameters;
    // With no list of changes at all the call still succeeds and leaves both results empty.
    ASSERT_EQ(m_parser->CollectDependentChanges(records, parameters, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(records || parameters);

    // The list holds one child section per changed name. The lower-case "b" has to match the
    // parameter B.
    const RefPtr<CExtendDataSection> names = parsertest::NewSection(DataItem::FieldValueSection);
    names->AddSection(DataItem::FieldValueSection)->AddStringItem(DataItem::fieldName, "b");
    ASSERT_EQ(m_parser->CollectDependentChanges(records, parameters, names.Get(), nullptr, nullptr), 0);
    EXPECT_FALSE(records);
    ASSERT_TRUE(parameters);
    // Only A is reported, with the value it gets from B now. B itself is the cause of the change
    // and is not in the result.
    ASSERT_EQ(parameters->GetChildCount(), 1);
    const RefPtr<CExtendData> entry = AdoptRef(parameters->GetChildAt(0));
    EXPECT_EQ(entry->GetString(DataItem::fieldName), "A");
    EXPECT_EQ(entry->GetString(DataItem::fieldValue), "old");
    // A record-field list names no parameter.
    ASSERT_EQ(m_parser->CollectDependentChanges(records, parameters, nullptr, names.Get(), nullptr), 0);
    // The parameters record was filled by the call before, so this also shows that each result is
    // reset and not left over.
    EXPECT_FALSE(records || parameters);
}

TEST_F(ParserChangeTest, CommitReloadsWhenTheFilterDependsOnTheChange)
{
    m_parser->controls["ctl1"] = "new";
    const RefPtr<CTransaction> transaction = NewTransaction();
    const RefPtr<CExtendDataSection> changed = ControlChanged("ctl1");
    ASSERT_EQ(m_parser->OnParametersChanged(m_parser.Get(), m_parser.Get(), changed.Get(), transaction.Get(),
                                            CPageParser::kControlChanged),
              0);
    transaction->Commit();
    // One commit gives one reload, even though both parameters and the filter were affected by the
    // change.
    EXPECT_EQ(m_parser->reloads, 1);
    EXPECT_EQ(Value(*m_parser, "A"), "new");

    // A change of another control touches nothing and schedules nothing.
    const RefPtr<CTransaction> other = NewTransaction();
    const RefPtr<CExtendDataSection> elsewhere = ControlChanged("ctl2");
    EXPECT_EQ(m_parser->OnParametersChanged(m_parser.Get(), m_parser.Get(), elsewhere.Get(), other.Get(),
                                            CPageParser::kControlChanged),
              0);
    other->Commit();
    EXPECT_EQ(m_parser->reloads, 1);

    // An instant-message page never reloads.
    m_parser->SetParameterValue("openType", "R");
    // Both openType and rtiRUID are set to make this an instant-message page. The change of ctl1
    // is the same kind that caused a reload above, so the count staying at 1 is due to the page
    // type.
    m_parser->SetParameterValue("rtiRUID", "R1");
    m_parser->controls["ctl1"] = "newer";
    const RefPtr<CTransaction> message = NewTransaction();
    EXPECT_EQ(m_parser->OnParametersChanged(m_parser.Get(), m_parser.Get(), changed.Get(), message.Get(),
                                            CPageParser::kControlChanged),
              0);
    message->Commit();
    EXPECT_EQ(m_parser->reloads, 1);
}

// X reads the control "tick", whose value must differ at each reading for the passes not to
// settle. The parser has to give up after a fixed number of passes and return -1 with a message
// instead of looping on.
TEST_F(ParserChangeTest, ValuesThatNeverSettleEndWithAnError)
{
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F2", "无限");
    parsertest::DeclareInput(format.Get(), "X", 'T', "tick");
    const RefPtr<TestParser> parser = MakeRef<TestParser>();
    parser->SetCtrlFormat(format.Get());
    parser->Initialize();
    const RefPtr<CTransaction> transaction = NewTransaction();
    const RefPtr<CExtendDataSection> changed = ControlChanged("tick");
    EXPECT_EQ(parser->OnParametersChanged(parser.Get(), parser.Get(), changed.Get(), transaction.Get(),
                                          CPageParser::kControlChanged),
              -1);
    EXPECT_FALSE(parser->GetErrorMessage().empty());
    // The extra one above the pass limit leaves room for the evaluation of X in Initialize, before
    // the change is reported.
    EXPECT_LE(parser->ticks, CPageParser::kMaxDependencyPasses + 1);
}

TEST_F(ParserChangeTest, ASubWindowPagesOutputsReachItsParent)
{
    // The parent's P reads the output "total" of the sub-window control "sub1", which reads the child's c2.
    parsertest::DeclareInput(m_format.Get(), "P", 'T', "sub1.total");
    m_parser->controls["sub1"] = "";
    // P was added to the format after SetUp had initialized the parser, so the parameters are set
    // up again. P starts empty because sub1 is still empty.
    m_parser->InitParameters();
    const RefPtr<CExtendDataSection> childFormat = parsertest::NewFormat("F3", "子页");
    CExtendData *outputs = childFormat->AddSection(parseritem::ParameterSection)->AddSection(parseritem::OutputSection);
    CExtendData *total = outputs->AddSection(parseritem::ParameterSection);
    total->AddStringItem(DataItem::paramName, "total");
    parsertest::AddItem(total->AddSection(DataItem::ExpressionSection), 'T', "c2");
    const RefPtr<TestParser> child = MakeRef<TestParser>();
    // The window type, the parent and the SubWndID together tie the child to the parent's control
    // sub1. They are set before Initialize, and it is by this id that the parent can tell which of
    // its parameters read the child.
    child->SetWndType('S');
    child->SetParentParser(m_parser.Get());
    child->SetHostParameters({{"SubWndID", "sub1"}});
    child->SetCtrlFormat(childFormat.Get());
    child->Initialize();

    child->controls["c2"] = "7";
    // The fixture parser answers from its own table of controls, so the value the parent will see
    // is set by hand. The check of P therefore shows that the parent was told to read sub1 again,
    // not that the value itself travelled up.
    m_parser->controls["sub1"] = "7";
    const RefPtr<CTransaction> transaction = NewTransaction();
    const RefPtr<CExtendDataSection> changed = ControlChanged("c2");
    ASSERT_EQ(child->OnParametersChanged(child.Get(), child.Get(), changed.Get(), transaction.Get(),
                                         CPageParser::kControlChanged),
              0);
    EXPECT_EQ(Value(*child, "total"), "7");
    EXPECT_EQ(Value(*m_parser, "P"), "7");
    // The change was reported to the child only, yet rolling back its transaction also restores
    // the parent's P. Parent and child thus record their changes in the same transaction.
    transaction->Rollback();
    EXPECT_EQ(Value(*m_parser, "P"), "");
}

TEST_F(ParserChangeTest, AnInstantMessagePageReadsItsFilterWithTheIdQuoted)
{
    testsupport::FormsServerFixture server;
    // The doubled quote is SQL escaping: the stored id is R1'x, with a single quote in it.
    ASSERT_EQ(server.Exec("CREATE TABLE SYSTEM_RTIS3 (RUID TEXT, PARAMS TEXT); "
                          "INSERT INTO SYSTEM_RTIS3 VALUES ('R1''x', 'BOOKID = 5')"),
              1);
    m_parser->systemURL = server.SystemURL();
    // This address belongs to the whole process and not to the parser, so it is cleared at the end
    // of the test; a later test would otherwise find the address of a server that is gone.
    SetProcessSystemURL(server.SystemURL());
    m_parser->SetParameterValue("openType", "r");
    m_parser->SetParameterValue("rtiRUID", "R1'x");
    std::string filter;
    EXPECT_EQ(m_parser->GetRecordFilter(filter), 0) << m_parser->GetErrorMessage();
    // The filter comes from the stored message. The condition on CODE that SetUp put into the
    // format does not appear in it.
    EXPECT_EQ(filter, "BOOKID = 5");
    // The quote in R1'x is doubled inside the literal. Left single, it would end the literal after
    // R1 and turn the rest of the id into SQL text.
    EXPECT_EQ(server.Log().back().block->GetString(DataItem::SQL),
              "SELECT PARAMS FROM SYSTEM_RTIS3 WHERE RUID='R1''x'");

    m_parser->SetParameterValue("rtiRUID", "R2");
    // An id with no row gives 100 and not the -1 used for other failures, so a caller can tell a
    // missing message apart. The id is repeated in the text.
    EXPECT_EQ(m_parser->GetRecordFilter(filter), 100);
    EXPECT_EQ(m_parser->GetErrorMessage(), "不存在要打开的即时消息（R2）");
    SetProcessSystemURL("");
}
} // namespace

namespace
{
// The child passes an event to its parent depending on its kind and its source. One that started
// here goes up and raises the count to 1; one that came from the parent stays, as sending it back
// would return it to its source.
TEST_F(ParserChangeTest, RecordEventsTravelUpButNotBackUp)
{
    const RefPtr<TestParser> child = MakeRef<TestParser>();
    child->SetParentParser(m_parser.Get());
    child->OnRecordDeleted(CPageParser::kChangeHere, child.Get(), child.Get(), nullptr);
    EXPECT_EQ(m_parser->recordEvents, 1);
    child->OnRecordDeleted(CPageParser::kChangeFromParent, m_parser.Get(), m_parser.Get(), nullptr);
    EXPECT_EQ(m_parser->recordEvents, 1);
    // Another page's event passes through; this page's own event of another kind does not.
    child->OnRecordDeleted(CPageParser::kControlChanged, m_parser.Get(), m_parser.Get(), nullptr);
    // The source here is another parser, so the event is forwarded and the count becomes 2. The
    // next call has the same kind but the child as source, and the count stays at 2.
    EXPECT_EQ(m_parser->recordEvents, 2);
    child->OnRecordDeleted(CPageParser::kControlChanged, child.Get(), nullptr, nullptr);
    EXPECT_EQ(m_parser->recordEvents, 2);
}

TEST_F(ParserChangeTest, AnItemHearsOnlyAChangeOfTheControlDataItemItReads)
{
    // C reads grid1's "title", D a field of grid1's selected record; the fixture answers both with the
    // control's value, so an item read again shows the value the control has now.
    parsertest::DeclareInput(m_format.Get(), "C", 'T', "grid1.title");
    parsertest::DeclareInput(m_format.Get(), "D", 'T', "grid1.item.PRICE");
    // The parser from SetUp was initialized before C and D were declared, so a new one is made.
    // Both parameters start with the control's value "0".
    m_parser = MakeRef<TestParser>();
    m_parser->controls["ctl1"] = "old";
    m_parser->controls["grid1"] = "0";
    m_parser->SetCtrlFormat(m_format.Get());
    m_parser->Initialize();
    // One reported change and the parameters expected to read their items again. An empty record
    // means that the change names no record.
    struct Case
    {
        const char *control;
        const char *dataItem;
        const char *record;
        bool readsC;
        bool readsD;
    };
    // Names are compared whole and without regard to case: TITLE reaches C, while "ite" does not
    // reach D. The item "item" counts only together with a record id, so it moves D with R1 and
    // nothing without it. An empty data item matches neither parameter.
    const Case cases[] = {{"grid1", "author", "", false, false}, {"grid1", "title", "", true, false},
                          {"GRID1", "TITLE", "", true, false},   {"grid2", "title", "", false, false},
                          {"grid1", "", "", false, false},       {"grid1", "item", "", false, false},
                          {"grid1", "item", "R1", false, true},  {"grid1", "ITEM", "R1", false, true},
                          {"grid1", "ite", "R1", false, false},  {"grid1", "title", "R1", true, false}};
    int round = 0;
    for (const Case &entry : cases)
    {
        // A new number in each round makes a fresh reading visible. In the first row the control
        // holds "1", but C and D keep "0"; in the second it holds "2", and only C follows.
        const std::string now = std::to_string(++round);
        m_parser->controls["grid1"] = now;
        RefPtr<CExtendDataSection> changed = parsertest::NewSection(DataItem::RootSection);
        CExtendData *item = changed->AddSection(kControlDataSection);
        item->AddStringItem(DataItem::ctrlID, entry.control);
        item->AddStringItem(DataItem::stringData, entry.dataItem);
        // Without a record the item is left out altogether, not added with an empty value.
        if (*entry.record != 0)
            item->AddStringItem(DataItem::RUID, entry.record);
        // Taken before the change is reported, because a parameter that does not react must keep
        // its own earlier value, which by now differs from the control's. In the fourth row, for
        // example, C stays at the "3" it read in the third.
        const std::string oldC = Value(*m_parser, "C");
        const std::string oldD = Value(*m_parser, "D");
        const RefPtr<CTransaction> transaction = NewTransaction();
        ASSERT_EQ(m_parser->OnParametersChanged(m_parser.Get(), m_parser.Get(), changed.Get(), transaction.Get(),
                                                CPageParser::kControlChanged),
                  0);
        const std::string label = std::string(entry.control) + " " + entry.dataItem + " " + entry.record;
        EXPECT_EQ(Value(*m_parser, "C"), entry.readsC ? now : oldC) << label;
        EXPECT_EQ(Value(*m_parser, "D"), entry.readsD ? now : oldD) << label;
        // The values of this round are kept, and the next row takes them as its old values.
        transaction->Commit();
    }
}
} // namespace
