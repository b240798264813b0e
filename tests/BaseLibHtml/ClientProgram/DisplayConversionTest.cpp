// Relation-table items of the show switch against the forms server's display-conversion page: one request
// per item for all the texts still to convert, the related table named through its data dictionary.

#include <gtest/gtest.h>

#include <map>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/HttpClient/ShowSwitchRelationItem.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::NewSection;
using parsertest::TestParser;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

// Runs relation-table lookups against a loopback forms server whose page handler answers from
// m_tables, so the tests see both the converted texts and the requests behind them. SetUp
// publishes a dictionary record for each table, installs the handler and points the parser's
// system URL at the server; the items get there through that parser, their owner. The handler
// takes the table, the column to match and the column to answer with from the request, so the same
// rows serve lookups in both directions. AskedTexts then reads the server's log to show which
// texts each item sent.
const char kPage[] = "system/DataSource/ShowSwitch.aspx";
const std::string kSep = "、";
using Row = std::map<std::string, std::string>;

// The tables, the server and the parser are set up afresh for each test, so request counts start
// from zero.
class DisplayConversionTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_tables["SYSTEM_DEPARTMENT3"] = {{{"RUID", "D1"}, {"DEPNAME", "财务部"}}, {{"RUID", "D2"}, {"DEPNAME", "采编部"}}};
        // P3 has no POSTNAME on purpose: it gives a row that is found but has nothing to show,
        // which is a different case from a value with no row.
        m_tables["SYSTEM_POST3"] = {{{"RUID", "P2"}, {"POSTNAME", "编辑"}}, {{"RUID", "P3"}}};
        m_tables["SYSTEM_USER3"] = {{{"RUID", "U1"}, {"USERNAME", "张三"}}, {{"RUID", "U2"}, {"USERNAME", "李四"}}};
        for (const auto &[table, rows] : m_tables)
            ServeDictionary(table);
        // Looks the texts up in the table the request names, one answer per text in order.
        m_server.SetPage(kPage, [this](const FormsRequest &request) {
            // AdoptRef takes over the reference FindChild returned instead of adding one.
            const RefPtr<CExtendData> relation = AdoptRef(request.block->FindChild(DataItem::RelationTableSection));
            // A table that is not in the map yields an empty row list, so each text gets an answer
            // without a value instead of an error.
            const std::vector<Row> &rows = m_tables[relation->GetString(DataItem::relationTable)];
            const std::string match = relation->GetString(DataItem::bindingField);
            const std::string answer = relation->GetString(DataItem::displayField);
            FormsServerFixture::Reply reply{FormsServerFixture::NewReply(), std::string()};
            CExtendDataArray texts;
            request.block->CollectByPath(texts, DataItem::ShowSwitchSection, DataItem::ShowSwitchSection);
            for (const RefPtr<CExtendData> &text : texts)
            {
                // One answer section is added for each text, before the search and whether or not
                // a row matches. The answers carry no key, so their position is what pairs them
                // with the texts; leaving one out would shift all that follow.
                CExtendDataSection *out = reply.block->AddSection(DataItem::ShowSwitchSection);
                for (const Row &row : rows)
                    if (row.count(match) != 0 && row.at(match) == text->GetString(DataItem::oldValue))
                    {
                        // A row without the column answers without newValue.
                        out->AddStringItem(DataItem::RUID, "found");
                        if (row.count(answer) != 0)
                            out->AddStringItem(DataItem::newValue, row.at(answer).c_str());
                        // The first matching row wins, so a text never gets two answers in its one
                        // section.
                        break;
                    }
            }
            return reply;
        });
        m_parser = MakeRef<TestParser>();
        m_parser->systemURL = m_server.SystemURL();
    }

    // Publishes the dictionary record that an item looks up by name before it can ask the page.
    // The tableName and dataSourceID given here are what come back in the request's relation
    // section, as the chain test checks.
    void ServeDictionary(const std::string &table)
    {
        const RefPtr<CExtendDataSection> format = NewSection(DataItem::RootSection);
        format->AddStringItem(DataItem::tableName, table.c_str());
        format->AddStringItem(DataItem::dataSourceID, "SYS");
        m_server.SetRecordFile("format/release/format2/" + table + ".xml", format.Get());
    }

    // The texts each request to the page asked for, request by request.
    std::vector<std::vector<std::string>> AskedTexts() const
    {
        std::vector<std::vector<std::string>> asked;
        for (const FormsRequest &request : m_server.Log())
        {
            if (request.page != kPage)
                continue;
            CExtendDataArray texts;
            request.block->CollectByPath(texts, DataItem::ShowSwitchSection, DataItem::ShowSwitchSection);
            // The list is added before its texts are read, so a request without texts still counts
            // as an empty list. The test of entries that are all mapped depends on that.
            asked.emplace_back();
            for (const RefPtr<CExtendData> &text : texts)
                asked.back().push_back(text->GetString(DataItem::oldValue));
        }
        return asked;
    }

    // Builds the chain in the order department, post, user. The order matters because an item is
    // asked only for what those before it could not map.
    RefPtr<CShowSwitch> PermissionChain()
    {
        RefPtr<CShowSwitch> chain = MakeRef<CShowSwitch>(m_parser.Get());
        for (const auto &[table, display] : {std::pair{"SYSTEM_DEPARTMENT3", "DEPNAME"},
                                             std::pair{"SYSTEM_POST3", "POSTNAME"},
                                             std::pair{"SYSTEM_USER3", "USERNAME"}})
        {
            const RefPtr<CShowSwitchItemBase> item = MakeRef<CShowSwitchRelationItem>(table, "RUID", display);
            // The item finds the server through its owner; without one the lookup fails, as the
            // orphan item shows further down.
            item->SetOwner(m_parser.Get());
            chain->AddItem(item.Get());
        }
        return chain;
    }

    std::map<std::string, std::vector<Row>> m_tables;
    FormsServerFixture m_server;
    RefPtr<TestParser> m_parser;
};

TEST_F(DisplayConversionTest, TheDepartmentPostUserChainAsksOncePerItem)
{
    const RefPtr<CShowSwitch> chain = PermissionChain();
    // The codes are mixed on purpose: D1 and D2 belong to the first item, P2 to the second and U1
    // to the third, while X9 is in no table and must come through unchanged in its place.
    std::string text = "D1、P2、U1、D2、X9";
    EXPECT_EQ(chain->ValueToDisplay(text, kSep, kSep), 0);
    EXPECT_EQ(text, "财务部、编辑、张三、采编部、X9");
    // Each item asks only for what the items before it left.
    EXPECT_EQ(AskedTexts(), (std::vector<std::vector<std::string>>{
                                {"D1", "P2", "U1", "D2", "X9"}, {"P2", "U1", "X9"}, {"U1", "X9"}}));
    // The last request in the log is the user item's, the end of the chain.
    const RefPtr<CExtendData> relation =
        AdoptRef(m_server.Log().back().block->FindChild(DataItem::RelationTableSection));
    EXPECT_EQ(relation->GetString(DataItem::dataSourceID), "SYS");
    EXPECT_EQ(relation->GetString(DataItem::relationTable), "SYSTEM_USER3");
    EXPECT_EQ(relation->GetString(DataItem::bindingField), "RUID");
    EXPECT_EQ(relation->GetString(DataItem::displayField), "USERNAME");

    // The rows of a column go in one pass: still one request per item, not one per row.
    std::vector<std::string> rows{"U2", "D2、P2", "", "D1"};
    // Four rows, one of them holding two codes and one empty, go through the three items in one
    // pass. The empty row stays empty and keeps its place.
    EXPECT_EQ(chain->ValueToDisplayList(rows, kSep, kSep), 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"李四", "采编部、编辑", "", "财务部"}));
    // Three requests from the single text and three from the list make six; one request per row
    // would give more.
    EXPECT_EQ(AskedTexts().size(), 6u);
    // Each dictionary was fetched once for all of it.
    EXPECT_EQ(m_server.Count("format/release/format2/SYSTEM_USER3.xml"), 1);
}

TEST_F(DisplayConversionTest, AnswersPairWithTheEntriesInBothDirections)
{
    CShowSwitchRelationItem users("SYSTEM_USER3", "RUID", "USERNAME");
    users.SetOwner(m_parser.Get());
    // An entry is value, display text, mapped mark. M arrives mapped and is not sent, so the three
    // answers have to land on entries 0, 1 and 3; pairing by plain index would give U2's answer to
    // M.
    ShowSwitchEntries entries{{"U1", "", 0}, {"U0", "", 0}, {"M", "早有", 1}, {"U2", "", 0}};
    ASSERT_EQ(users.ValueToDisplay(entries), 0);
    EXPECT_EQ(entries[0].m_display, "张三");
    // Nothing found: the value itself is the display text, and a later item may still map it.
    EXPECT_EQ(entries[1].m_display, "U0");
    EXPECT_EQ(entries[1].m_mapped, 0);
    EXPECT_EQ(entries[2].m_display, "早有");
    EXPECT_EQ(entries[3].m_display, "李四");
    EXPECT_EQ(entries[3].m_mapped, 1);

    // In this direction the display text is filled in and the value is wanted, so the item swaps
    // the columns: it matches on USERNAME and answers with RUID.
    ShowSwitchEntries shown{{"", "李四", 0}, {"", "无名", 0}, {"", "张三", 0}};
    ASSERT_EQ(users.DisplayToValue(shown), 0);
    EXPECT_EQ(shown[0].m_value, "U2");
    // An unknown name stays unmapped, while the answer after it still reaches its own entry.
    EXPECT_EQ(shown[1].m_mapped, 0);
    EXPECT_EQ(shown[2].m_value, "U1");
    const RefPtr<CExtendData> relation =
        AdoptRef(m_server.Log().back().block->FindChild(DataItem::RelationTableSection));
    EXPECT_EQ(relation->GetString(DataItem::bindingField), "USERNAME");
    EXPECT_EQ(relation->GetString(DataItem::displayField), "RUID");

    // A row without the display column: an empty display text, not mapped.
    CShowSwitchRelationItem posts("SYSTEM_POST3", "RUID", "POSTNAME");
    posts.SetOwner(m_parser.Get());
    ShowSwitchEntries post{{"P3", "", 0}};
    ASSERT_EQ(posts.ValueToDisplay(post), 0);
    // Compare U0 above: with no row the display text becomes the value itself, but a row without
    // the column leaves it empty. Neither counts as mapped.
    EXPECT_EQ(post[0].m_display, "");
    EXPECT_EQ(post[0].m_mapped, 0);
    // Everything mapped already: the page is still asked, with no texts.
    ASSERT_EQ(posts.ValueToDisplay(entries), 0);
    // Of the four entries only the second still has a mark of 0 after the user lookup, so U0 is
    // the one text sent.
    EXPECT_EQ(AskedTexts().back(), std::vector<std::string>{"U0"});
    ShowSwitchEntries done{{"P2", "编辑", 1}};
    ASSERT_EQ(posts.ValueToDisplay(done), 0);
    EXPECT_TRUE(AskedTexts().back().empty());
}

TEST_F(DisplayConversionTest, FailuresLeaveTheEntriesToTheNextItem)
{
    // No owner is set, so the item has no way to the server and fails at once.
    CShowSwitchRelationItem orphan("SYSTEM_USER3", "RUID", "USERNAME");
    ShowSwitchEntries entries{{"U1", "", 0}};
    EXPECT_EQ(orphan.ValueToDisplay(entries), -1);

    CShowSwitchRelationItem missing("NO_SUCH_TABLE", "RUID", "NAME");
    missing.SetOwner(m_parser.Get());
    EXPECT_EQ(missing.ValueToDisplay(entries), -1);
    EXPECT_EQ(missing.GetErrorMessage(), "显示转换没有对应的数据字典");
    EXPECT_EQ(entries[0].m_mapped, 0);
    // Both failures happen before the page is asked: one item has no owner, the other no
    // dictionary.
    EXPECT_EQ(m_server.Count(kPage), 0);

    // A definition of kind 'R' followed by a fixed pair: the pair still maps what the lookup could not.
    const RefPtr<CExtendDataSection> definition = NewSection(DataItem::FieldProperty);
    // The kind character decides which item is built from a section: 'R' gives a relation lookup
    // at index 0, and the section without a kind gives the fixed pair at index 1.
    CExtendData *lookup = definition->AddSection(DataItem::ShowSwitchSection);
    lookup->AddCharItem(DataItem::ssType, 'R');
    lookup->AddStringItem(DataItem::relationTable, "NO_SUCH_TABLE");
    CExtendData *pair = definition->AddSection(DataItem::ShowSwitchSection);
    pair->AddStringItem(DataItem::oldValue, "U1");
    pair->AddStringItem(DataItem::newValue, "管理员");
    const RefPtr<CShowSwitch> shows = MakeRef<CShowSwitch>(m_parser.Get(), definition.Get());
    ASSERT_EQ(shows->GetItemCount(), 2);
    auto *relation = dynamic_cast<CShowSwitchRelationItem *>(shows->GetItem(0));
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(relation->GetRelatedDictionary(), "NO_SUCH_TABLE");
    std::string text = "U1";
    // The lookup fails at index 0 and leaves U1 unmapped, so the chain goes on to the pair and
    // still returns 0. One failing item does not fail the conversion.
    EXPECT_EQ(shows->ValueToDisplay(text, kSep, kSep), 0);
    EXPECT_EQ(text, "管理员");

    // A page that fails to answer leaves the entries as they were.
    m_server.SetPage(kPage, [](const FormsRequest &) { return FormsServerFixture::ErrorReply("数据库不可用"); });
    CShowSwitchRelationItem users("SYSTEM_USER3", "RUID", "USERNAME");
    users.SetOwner(m_parser.Get());
    ShowSwitchEntries untouched{{"U1", "", 0}};
    // The result is 0 even though the page answered with an error, so a caller learns from the
    // mapped mark, not from the result, that nothing was converted. The display text stays empty
    // here, unlike the case where the page answers and finds nothing.
    EXPECT_EQ(users.ValueToDisplay(untouched), 0);
    EXPECT_EQ(untouched[0].m_display, "");
    EXPECT_EQ(untouched[0].m_mapped, 0);
}
} // namespace
