// The SELECT builder of a list control: texts from the format, request blocks, loading from a loopback
// result page, related records, the sort dialog and the function call section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/SqlSelect.h"
#include "BaseLib/HttpClient/TableLink.h"
#include "tests/BaseLib/HttpClient/FakeListControl.h"
#include "tests/BaseLib/HttpClient/RecordStreamBytes.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using httptest::ServerPageServer;
using listtest::AddLiteralExpression;
using testsupport::HttpRequest;

// Gives each test the Books dictionary, a second one for a view, a fake parser and control, and a
// format whose plain SQL text selects from BOOKS. Tests change the format through m_format and
// m_expression, and may do so after NewSelect, because the builder reads the sections again when
// it makes a text.
class SqlSelectTest : public testsupport::IsolatedTest
{
protected:
    // One test calls this again in a loop to get a fresh format, so it has to stand being run more
    // than once on the same object.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_books.AddField("BOOKID", 'N', "编号");
        m_books.AddField("TITLE", 'C', "书名");
        m_books.AddField("AUTHOR", 'C', "作者");
        m_books.AddField("YEAR", 'N', "年份");
        m_books.AddField("PRICE", 'N', "价格");
        m_parser.dictionaries["Books"] = &m_books;
        m_parser.dictionaries["BooksView"] = &m_view;
        m_control.SetParser(&m_parser);
        m_format = MakeRef<CExtendDataSection>();
        CExtendDataSection *master = m_format->AddSection(DataItem::MasterTableSection);
        master->AddStringItem(DataItem::tableName, "BOOKS");
        master->AddStringItem(DataItem::dataDictionaryID, "Books");
        // Borrowed from m_format: the pointer is valid only until m_format is replaced or
        // released.
        m_expression = m_format->AddSection(DataItem::ExpressionSection);
        m_expression->AddStringItem(DataItem::SQL, "SELECT BOOKID, TITLE FROM BOOKS");
    }
    void TearDown() override
    {
        // The address is process-wide and the loopback server was local to the test body, so
        // leaving it set would point later tests at a server that is gone.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion needs a void function; the caller
    // gets the builder even if SetFormat failed.
    RefPtr<CSqlSelect> NewSelect()
    {
        auto select = MakeRef<CSqlSelect>(&m_control);
        EXPECT_EQ(select->SetFormat(m_format.Get()), 0);
        return select;
    }

    listtest::FakeDict m_books{"Books", "BOOKS", "library"};
    listtest::FakeDict m_view{"BooksView", "V_BOOKS", "library"};
    listtest::FakeListParser m_parser;
    listtest::FakeListControl m_control;
    RefPtr<CExtendDataSection> m_format;
    CExtendDataSection *m_expression = nullptr;
};

TEST_F(SqlSelectTest, TextsFromTheFormat)
{
    auto select = NewSelect();
    EXPECT_EQ(select->GetDataDict(), &m_books);
    EXPECT_EQ(select->GetFieldInfoList()->GetDictionaryId(), "Books");
    EXPECT_EQ(select->GetConditionMode(), 'A');
    std::string text;
    ASSERT_EQ(select->GetText(text), 0);
    EXPECT_EQ(text, "SELECT BOOKID, TITLE FROM BOOKS");

    // The extra condition stands alone without a filter, on every call.
    select->SetExtraCondition("AND", "YEAR>2000");
    // The second round shows that building a text doesn't store the condition in the base text,
    // which would give YEAR>2000 twice.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(select->GetText(text), 0);
        EXPECT_EQ(text, "SELECT BOOKID, TITLE FROM BOOKS WHERE YEAR>2000");
    }
    EXPECT_EQ(select->GetSelectText(), "SELECT BOOKID, TITLE FROM BOOKS");
    // The comparison is with the condition used by the last GetText: YEAR>2000 was built, so 0;
    // YEAR>2010 is set but not built yet, so 1.
    EXPECT_EQ(select->IsConditionChanged(), 0);
    select->SetExtraCondition("AND", "YEAR>2010");
    EXPECT_EQ(select->IsConditionChanged(), 1);

    // An evaluated SELECT expression wins over the plain text; the orderings join.
    AddLiteralExpression(m_expression, DataItem::ExpressionSection, "SELECT * FROM BOOKS");
    m_format->AddSection(DataItem::OrderSection)->AddStringItem(DataItem::fieldName, "TITLE");
    CExtendDataCollection masters;
    RefPtr<CExtendData> master = AdoptRef(m_format->FindChild(DataItem::MasterTableSection));
    // Orderings come from two places, the format itself first and its master table second, which
    // gives TITLE,BOOKID DESC. The direction is simply part of the field text here.
    master->AddSection(DataItem::OrderSection)->AddStringItem(DataItem::fieldName, "BOOKID DESC");
    ASSERT_EQ(select->GetText(text), 0);
    EXPECT_EQ(text, "SELECT * FROM BOOKS WHERE YEAR>2010 ORDER BY TITLE,BOOKID DESC");
}

// The expression in the master table section picks a dictionary at run time. When its table
// differs from the format's own, the new table takes the old name as alias, so conditions written
// with BOOKS. keep working: BooksView gives "V_BOOKS BOOKS". The name "books" finds Books
// regardless of case, whose table is already BOOKS, and an unknown name leaves the text as it was.
TEST_F(SqlSelectTest, ADictionaryExpressionMakesTheOwnTableAnAlias)
{
    struct Case
    {
        std::string dictionary;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"books", "SELECT * FROM BOOKS WHERE 1=1"},
        {"BooksView", "SELECT * FROM V_BOOKS BOOKS WHERE 1=1"},
        {"Unknown", "SELECT * FROM BOOKS WHERE 1=1"},
    };
    for (const Case &one : cases)
    {
        // A new format for each case; otherwise the dictionary expressions of earlier cases would
        // stay in the same master section.
        SetUp();
        m_expression->SetString(DataItem::SQL, "SELECT * FROM BOOKS WHERE 1=1");
        RefPtr<CExtendData> master = AdoptRef(m_format->FindChild(DataItem::MasterTableSection));
        AddLiteralExpression(master.Get(), DataItem::DataDictionarySection, one.dictionary);
        auto select = NewSelect();
        std::string text;
        ASSERT_EQ(select->GetText(text), 0);
        EXPECT_EQ(text, one.text) << one.dictionary;
    }
}

TEST_F(SqlSelectTest, MissingPiecesFail)
{
    auto none = MakeRef<CSqlSelect>(&m_control);
    // Starts filled to show that a failing GetText empties the text instead of leaving the old
    // one.
    std::string text = "stale";
    EXPECT_EQ(none->SetFormat(nullptr), -1);
    EXPECT_EQ(none->GetText(text), -1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(none->BuildRequest(), -1);

    m_expression->SetString(DataItem::SQL, "");
    auto empty = NewSelect();
    EXPECT_EQ(empty->GetText(text), -1);

    // The plain text is still empty from the step above, so there is nothing to fall back on when
    // the expression yields no SELECT.
    AddLiteralExpression(m_expression, DataItem::ExpressionSection, "!fail");
    auto failing = NewSelect();
    EXPECT_EQ(failing->GetText(text), -1);
}

TEST_F(SqlSelectTest, RequestBlockCarriesTextDataSourceAndParameters)
{
    auto select = NewSelect();
    select->SetParameter("year", "2001");
    auto value = MakeRef<CExtendDataSection>();
    value->AddStringItem(DataItem::stringData, "inner");
    select->SetObjectParameter("Tree", value.Get());
    // Names are matched without regard to case, so this replaces the value of "year" and adds no
    // third parameter. The entry keeps its first spelling and its place before Tree.
    select->SetParameter("YEAR", "2002");
    ASSERT_EQ(select->BuildRequest(), 0);
    CExtendDataSection *request = select->GetRequest();
    EXPECT_EQ(request->GetString(DataItem::SQL), "SELECT BOOKID, TITLE FROM BOOKS");
    EXPECT_EQ(select->GetRequestText(), "SELECT BOOKID, TITLE FROM BOOKS");
    EXPECT_EQ(request->GetString(DataItem::dataSourceID), "library");
    EXPECT_EQ(AdoptRef(request->FindChild(DataItem::desktopID)).Get(), nullptr);
    CExtendDataArray parameters;
    request->CollectChildren(85010, parameters);
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0]->GetString(DataItem::paramName), "year");
    EXPECT_EQ(parameters[0]->GetString(DataItem::fieldValue), "2002");
    EXPECT_EQ(parameters[1]->GetString(DataItem::paramName), "Tree");
    // An object parameter is marked by type 60 and carries its section under CtrlFormatSection, in
    // place of a plain text value.
    int type = 0;
    parameters[1]->GetCharAsInt(DataItem::int1Data, type, 0);
    EXPECT_EQ(type, 60);
    std::string inner;
    // The path is a list of item numbers closed by -1; leaving out the -1 would make the call read
    // past its arguments.
    parameters[1]->GetStringByPath(inner, DataItem::CtrlFormatSection, DataItem::stringData, -1);
    EXPECT_EQ(inner, "inner");
}

TEST_F(SqlSelectTest, LoadsFromTheResultPageAtOnceOrOnADataThread)
{
    // The page answers with a block whose return value is 0, followed by the record bytes as the
    // tail: two columns and two records. Both loads below get the same answer.
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *) {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        reply->AddInt4Item(DataItem::returnValue, 0);
        return ServerPageServer::Answer{
            reply, httptest::RecordStream({{"BOOKID", 'N'}, {"TITLE", 'C'}}, {{"1", "一"}, {"2", "二"}})};
    });
    SetProcessSystemURL(server.Host());
    CExtendDataSection *fields = m_expression->AddSection(DataItem::FieldProperty);
    // The format names its fields by table and external name. 编号 and 书名 belong to BOOKID and TITLE
    // in the dictionary, the same order as the columns of the reply, so field 1 must come out as
    // 书名.
    for (const auto &[table, external] : {std::pair{"BOOKS", "编号"}, std::pair{"BOOKS", "书名"}})
    {
        CExtendDataSection *field = fields->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::tableName, table);
        field->AddStringItem(DataItem::externalName, external);
    }
    auto select = NewSelect();
    ASSERT_EQ(select->BuildRequest(), 0);
    ASSERT_EQ(select->Load(nullptr, false), 0) << select->GetErrorMessage();
    ASSERT_EQ(select->GetRecordCount(), 2);
    EXPECT_EQ(select->GetFieldInfo(1)->GetExternalName(), "书名");
    EXPECT_EQ(select->GetFieldInfo(0)->GetTableName(), "BOOKS");
    EXPECT_EQ(select->GetFieldInfoList()->GetTableName(), "BOOKS");
    // One request for BuildRequest and Load together shows that building the block sends nothing
    // by itself.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/system/DataSource/GetDataGridCtrlResult.aspx");
    EXPECT_EQ(ServerPageServer::BlockOfRequest(server.Requests()[0])->GetString(DataItem::SQL),
              "SELECT BOOKID, TITLE FROM BOOKS");

    // Static so that the callback can reach it without a capture, and set to 0 separately because
    // a static keeps its value when the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    // Without emptying the set first, the count of 2 below could be left over from the first load.
    select->RemoveAllRecords();
    ASSERT_EQ(select->Load([](CBase *, CRecordSetLoader *loader) { calls += loader->GetResult() == 0 ? 1 : 100; },
                           true),
              0);
    // The load runs on a data thread, so the records may be looked at only after the join.
    m_parser.JoinThreads();
    EXPECT_EQ(select->GetRecordCount(), 2);
    // The callback would add 1 for a good result and 100 for a bad one, so 0 means it was not run
    // at all up to here.
    EXPECT_EQ(calls, 0);

    auto plain = MakeRef<CSqlSelect>(nullptr);
    EXPECT_EQ(plain->Load(nullptr, false), -1);
}

TEST_F(SqlSelectTest, LinkedRecordsAreAskedWithLiteralsOfTheirFieldTypes)
{
    // Filled on the server's side while the builder waits for its answer, and read by the test
    // between calls. The variable found sets how many records the next answer holds.
    std::vector<std::string> queries;
    int found = 1;
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *block) {
        queries.push_back(block->GetString(DataItem::SQL));
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        reply->AddInt4Item(DataItem::returnValue, 0);
        std::vector<httptest::FieldValues> records(static_cast<std::size_t>(found), {"1"});
        return ServerPageServer::Answer{reply, httptest::RecordStream({{"BOOKID", 'N'}}, records)};
    });
    SetProcessSystemURL(server.Host());
    m_books.AddRelation("BOOKS", "B2", "BooksView", "LEFT JOIN BOOKS B2 ON B2.BOOKID=BOOKS.BOOKID");
    auto select = NewSelect();
    CTableLink link("BOOKS", "BooksView");
    link.AddJoinField("BOOKID", "5");
    link.AddJoinField("TITLE", "O'Neil");
    // The dictionary has no such field, so it drops out of the conditions expected below while the
    // other two remain.
    link.AddJoinField("NOSUCH", "x");

    // With no extra condition set and no text built yet, the record counts as included and the
    // server isn't asked.
    EXPECT_EQ(select->IsLinkedRecordInCondition(&link), 1);
    EXPECT_TRUE(queries.empty());

    select->SetExtraCondition("AND", "YEAR>2000");
    std::string text;
    ASSERT_EQ(select->GetText(text), 0);
    // The link's values become literals by field type: BOOKID is a number and stays bare, TITLE is
    // text, so it is quoted and its apostrophe doubled. They are joined to the current condition
    // with AND, and a non-empty answer means 1. The same question with no records returned gives 0
    // below.
    EXPECT_EQ(select->IsLinkedRecordInCondition(&link), 1);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries.back(),
              "SELECT BOOKID, TITLE FROM BOOKS WHERE (YEAR>2000) AND ((BOOKS.BOOKID=5) AND (BOOKS.TITLE='O''Neil'))");
    found = 0;
    EXPECT_EQ(select->IsLinkedRecordInCondition(&link), 0);

    // Related records bring the relation's join along and look under both names.
    found = 1;
    auto related = MakeRef<CRecordSet3>();
    // The relation knows BOOKS under a second name, B2, so each field is compared under both names
    // with OR, and the fields are joined with AND. The join text has to stand before WHERE, or B2
    // would be unknown to the statement.
    EXPECT_EQ(select->SelectRelatedRecords(&link, related.Get()), 0);
    EXPECT_EQ(queries.back(), "SELECT BOOKID, TITLE FROM BOOKS LEFT JOIN BOOKS B2 ON B2.BOOKID=BOOKS.BOOKID WHERE "
                              "(YEAR>2000) AND ((BOOKS.BOOKID=5 OR B2.BOOKID=5) AND (BOOKS.TITLE='O''Neil' OR "
                              "B2.TITLE='O''Neil'))");
    EXPECT_EQ(related->GetRecordCount(), 1);

    // A number field takes only the number of its value; a value without one never reaches the statement.
    CTableLink trailing("BOOKS", "BooksView");
    // Only the leading number is used: "5 OR 1=1" becomes BOOKID=5 and the rest is dropped.
    trailing.AddJoinField("BOOKID", "5 OR 1=1");
    select->IsLinkedRecordInCondition(&trailing);
    EXPECT_EQ(queries.back(), "SELECT BOOKID, TITLE FROM BOOKS WHERE (YEAR>2000) AND ((BOOKS.BOOKID=5))");
    const std::size_t asked = queries.size();
    CTableLink injected("BOOKS", "BooksView");
    // Here no number stands at the start, so there is no literal to compare with. Both calls
    // return 0 and the number of queries stays the same.
    injected.AddJoinField("BOOKID", "OR 1=1");
    EXPECT_EQ(select->IsLinkedRecordInCondition(&injected), 0);
    EXPECT_EQ(select->SelectRelatedRecords(&injected, related.Get()), 0);
    EXPECT_EQ(queries.size(), asked);

    CTableLink unrelated("AUTHORS", "Authors");
    // A link between other tables also gives 0, the value returned above when records were
    // fetched, so callers must look at the record set to know whether anything was found.
    EXPECT_EQ(select->SelectRelatedRecords(&unrelated, related.Get()), 0);
    // The own table is known by BOOKS although the dictionary is called Books, and "booksview"
    // counts as related through the relation added above; case doesn't matter.
    EXPECT_EQ(select->IsOwnDict("BOOKS"), 1);
    EXPECT_EQ(select->IsRelatedDict("booksview"), 1);
    EXPECT_EQ(select->IsRelatedDict("Authors"), 0);
}

// The three results are -1 when the format has no ordering at all, 2 when the dialog is closed
// without confirming, and 0 when the choice was taken over.
TEST_F(SqlSelectTest, SortDialogTakesThreeFieldsAndWritesTheChoiceBack)
{
    auto select = NewSelect();
    EXPECT_EQ(select->ShowSortDialog(), -1);
    EXPECT_EQ(select->GetErrorMessage(), "没有设置记录集的排序字段！");

    RefPtr<CExtendData> master = AdoptRef(m_format->FindChild(DataItem::MasterTableSection));
    CExtendDataSection *order = master->AddSection(DataItem::OrderSection);
    // Five entries test the selection: NOSUCH isn't in the dictionary and is skipped, so AUTHOR
    // moves up to third place. PRICE is left without a place of its own but is still offered in
    // orderFields. The lower-case d counts as descending and gives secondaryOrderType=1.
    for (const auto &[field, direction] : {std::pair{"TITLE", "A"}, std::pair{"YEAR", "d"}, std::pair{"NOSUCH", "A"},
                                           std::pair{"AUTHOR", "A"}, std::pair{"PRICE", "D"}})
    {
        CExtendDataSection *entry = order->AddSection(DataItem::FieldProperty);
        AddLiteralExpression(entry, DataItem::OrderSection, direction);
        AddLiteralExpression(entry, DataItem::FieldProperty, field);
    }
    EXPECT_EQ(select->ShowSortDialog(), 2);
    EXPECT_EQ(m_parser.dialogURL,
              "http://host.example/format/release/format1/system_order_wnd.htm?desktopID=DESK&orderFields="
              "TITLE|书名、YEAR|年份、AUTHOR|作者、PRICE|价格&primaryField=TITLE&primaryOrderType=0&secondaryField=YEAR"
              "&secondaryOrderType=1&thirdField=AUTHOR&thirdOrderType=0&wndType=D&desktopRegKey=SOFTWARE\\TivraSoft\\Desktops");
    EXPECT_EQ(m_parser.dialogFeatures, "dialogWidth:400px;dialogHeight:260px");
    // An unconfirmed dialog must leave the format alone, even the NOSUCH entry that it didn't
    // show.
    EXPECT_EQ(order->GetChildCount(), 5);

    m_parser.dialogConfirmed = true;
    m_parser.dialogAnswer = {{"primaryField", "YEAR"},  {"primaryOrderType", "1"},  {"secondaryField", "TITLE"},
                             {"secondaryOrderType", "0"}, {"thirdField", "PRICE"}, {"thirdOrderType", "1"}};
    EXPECT_EQ(select->ShowSortDialog(), 0);
    CExtendDataArray entries;
    order->CollectChildren(DataItem::FieldProperty, entries);
    // The confirmed choice replaces the old entries instead of adding to them: five become three,
    // in the order primary, secondary, third.
    ASSERT_EQ(entries.size(), 3u);
    std::string name;
    std::string direction;
    // Name and direction are written back as the same kind of nested expression the entries were
    // built from, so the result can be read as an ordering again. Order type 1 turns back into D
    // and 0 into A.
    entries[0]->GetStringByPath(name, DataItem::FieldProperty, DataItem::FieldProperty, DataItem::fieldValue, -1);
    entries[0]->GetStringByPath(direction, DataItem::OrderSection, DataItem::FieldProperty, DataItem::fieldValue, -1);
    EXPECT_EQ(name + direction, "YEARD");
    entries[1]->GetStringByPath(direction, DataItem::OrderSection, DataItem::FieldProperty, DataItem::fieldValue, -1);
    EXPECT_EQ(direction, "A");
    // The list of offered fields is kept beside the entries and still names AUTHOR, which is no
    // longer one of the three.
    EXPECT_EQ(order->GetString(DataItem::fieldName), "TITLE|书名、YEAR|年份、AUTHOR|作者、PRICE|价格");
}

TEST_F(SqlSelectTest, FunctionCallSection)
{
    auto select = NewSelect();
    // Without a section 85120 in the format there is no call to build, and the result is null
    // rather than an empty section.
    EXPECT_EQ(select->BuildFunctionCall(), nullptr);
    CExtendDataSection *function = m_format->AddSection(85120);
    function->AddStringItem(DataItem::URL, "http://calc/run");
    // Number 85010 is used on two levels: once for the container of all parameters, and again for
    // each parameter inside its input group 85015 or output group 85016.
    CExtendDataSection *inputs = function->AddSection(85010)->AddSection(85015);
    CExtendDataSection *whole = inputs->AddSection(85010);
    whole->AddStringItem(DataItem::paramName, "rows");
    // This input has no expression to evaluate; it is passed on with its FieldProperty section, as
    // checked below, while the next one is sent with its evaluated value 2001.
    whole->AddSection(DataItem::FieldProperty)->AddCharItem(DataItem::parameterType, 'a');
    CExtendDataSection *evaluated = inputs->AddSection(85010);
    evaluated->AddStringItem(DataItem::paramName, "year");
    AddLiteralExpression(evaluated, DataItem::ExpressionSection, "2001");
    RefPtr<CExtendData> parameters = AdoptRef(function->FindChild(85010));
    CExtendDataSection *outputs = parameters->AddSection(85016);
    outputs->AddSection(85010)->AddStringItem(DataItem::paramName, "kept");
    CExtendDataSection *dropped = outputs->AddSection(85010);
    dropped->AddStringItem(DataItem::paramName, "dropped");
    // The type 60 is what keeps this output out of the call; the one before it has no type and
    // stays.
    dropped->AddInt4Item(DataItem::dsType, 60);

    // The caller owns the returned section, so it is adopted here to be released at the end of the
    // test.
    const RefPtr<CExtendDataSection> call = AdoptRef(select->BuildFunctionCall());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->GetString(DataItem::URL), "http://calc/run");
    CExtendDataArray in;
    call->CollectByPath(in, 85010, 85015, 85010, -1);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_NE(AdoptRef(in[0]->FindChild(DataItem::FieldProperty)).Get(), nullptr);
    EXPECT_EQ(in[1]->GetString(DataItem::fieldValue), "2001");
    CExtendDataArray out;
    call->CollectByPath(out, 85010, 85016, 85010, -1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetString(DataItem::paramName), "kept");
}
} // namespace
