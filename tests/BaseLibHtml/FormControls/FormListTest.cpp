/*
 * Runs a form container with its form list and page navigator in a real web page against a forms
 * server fixture that answers from a table of twelve books. A container made from ContainerFormat
 * asks the server for the item format and for one page of records, and the list then builds one
 * form per record, each with its own parser. Replies are taken in while the event loop runs, so
 * tests wait with PumpUntil before they look at forms. The fixture's flags shape the replies and
 * must be set before the request they concern. What the forms write goes back into the same table,
 * where the tests read it with SQL.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlEditCtrl.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLibEx/Parser/EmbeddedFormParser.h"
#include "tests/BaseLib/HttpClient/RecordStreamBytes.h"
#include "tests/BaseLibHtml/ClientProgram/ScriptedHostObject.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"

#include <QWebElement>

#include <map>
#include <set>
#include <tuple>

namespace
{
using namespace ctrltest;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

// The item forms go into the FormContainer part, while the navigator's inputs stand outside it, so
// counting the inputs inside that part counts item forms alone. There are two page inputs,
// "_fc1_nav_goto_top" and "_fc1_nav_goto", because a container has to cope with both.
const char *const kPage =
    "<html><head><style>body{font-family:'WenQuanYi Micro Hei';font-size:13px} td{padding:2px 6px}"
    " input{font:inherit} .item{border:1px solid #9ab;margin:3px;padding:2px}</style></head><body>"
    "<div id='fc1'><div id='_ctrlPart_fc1_FormContainer_0'></div>"
    "<table><tr id='_ctrlPart_fc1_Operate_0'><td>"
    "<input id='_fc1_nav_goto_top' size='2'>"
    "<button id='_fc1_nav_first'>首页</button><button id='_fc1_nav_prev'>上一页</button>"
    "<button id='_fc1_nav_next'>下一页</button><button id='_fc1_nav_last'>末页</button>"
    " <input id='_fc1_nav_goto' size='2'><button id='_fc1_nav_go'>转到</button>"
    " 共<span id='_fc1_nav_total'></span>条，第<span id='_fc1_nav_page'></span>/<span id='_fc1_nav_pages'></span>页"
    "</td></tr></table></div></body></html>";

// The markup of one item form, repeated for each record. Its ids are fixed here, so the list has
// to give each copy new ones, part ids included, or the page would hold the same id several times.
// It has two inputs, which is why ten forms make 20.
const char *const kItemHtml = "<table class='item'><tr><td>编号</td><td><input id='code' size='4'></td>"
                              "<td>题名</td><td><input id='title' size='16'></td>"
                              "<td><span id='_ctrlPart_title_Hint_0'>馆藏</span></td></tr></table>";

// Adds one navigator element to an area, tied to the page by its id. The kind under 52404 tells
// what the element does: in ContainerFormat the buttons use 1 to 4 and 11, the displayed numbers
// 5, 7 and 8, and both page inputs 10.
void AddNavigator(CExtendData *area, const char *id, int kind)
{
    CExtendData *control = area->AddSection(70001);
    control->AddStringItem(DataItem::ctrlID, id);
    control->AddInt4Item(52404, kind);
}

// The format of the container "fc1". A page size of 0 leaves section 72402 out, and the container
// then asks for 10 records a page; with 5, list and navigator both use 5.
RefPtr<CExtendDataSection> ContainerFormat(int pageSize)
{
    RefPtr<CExtendDataSection> format = ControlFormat("fc1", CHtmlFormContainerCtrl::kCtrlType);
    CExtendData *item = format->AddSection(71003)->AddSection(71003);
    item->AddStringItem(DataItem::RUID, "ITEM_BOOK");
    if (pageSize > 0)
        format->AddSection(72402)->AddInt4Item(DataItem::recordCount, pageSize);
    CExtendData *area = format->AddSection(DataItem::AreaSection);
    area->AddStringItem(DataItem::RUID, "OPERATE");
    CExtendData *controls = area->AddSection(70001);
    AddNavigator(controls, "_fc1_nav_goto_top", 10);
    AddNavigator(controls, "_fc1_nav_first", 1);
    AddNavigator(controls, "_fc1_nav_prev", 2);
    AddNavigator(controls, "_fc1_nav_next", 3);
    AddNavigator(controls, "_fc1_nav_last", 4);
    AddNavigator(controls, "_fc1_nav_total", 5);
    AddNavigator(controls, "_fc1_nav_page", 7);
    AddNavigator(controls, "_fc1_nav_pages", 8);
    AddNavigator(controls, "_fc1_nav_goto", 10);
    AddNavigator(controls, "_fc1_nav_go", 11);
    return format;
}

// respond: what leaving a changed form does ('A' saves, 'C' asks, 0 nothing); codeShown: whether the key
// field CODE has a control of its own.
RefPtr<CExtendDataSection> ItemControlFormat(char respond = 0, bool codeShown = true)
{
    // The format refers to the dictionary DD_BOOKS, the name under which SetUp serves the record
    // file with the table and its key.
    RefPtr<CExtendDataSection> format = NewSection(DataItem::CtrlFormatSection);
    CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
    dictionary->AddSection(DataItem::MasterTableSection)->AddStringItem(DataItem::formatID, "DD_BOOKS");
    if (respond != 0)
        dictionary->AddCharItem(65020, respond);
    // Both fields are listed here whether or not they get a control, so a form still holds the key
    // CODE when the user cannot see it.
    CExtendData *values = format->AddSection(DataItem::FieldValueSection);
    for (const char *name : {"CODE", "TITLE"})
        values->AddSection(DataItem::FieldValueSection)->AddStringItem(DataItem::fieldName, name);
    CExtendData *controls = format->AddSection(70001);
    // The order matters to the tests: the code control comes first and the title last, so front()
    // and back() of a form's controls mean these two.
    for (const auto &[id, field] : {std::pair{"code", "CODE"}, std::pair{"title", "TITLE"}})
    {
        if (!codeShown && std::string(id) == "code")
            continue;
        CExtendData *control = controls->AddSection(70001);
        control->AddStringItem(DataItem::ctrlID, id);
        control->AddInt4Item(DataItem::ctrlType, 40);
        control->AddStringItem(DataItem::fieldName, field);
    }
    return format;
}

// The item format's record-set query, naming its fields in order (name, external name).
void DescribeQuery(CExtendData *itemFormat, const std::vector<std::pair<std::string, std::string>> &fields)
{
    // The dictionary section must already be there, as ItemControlFormat makes it. The reference
    // that FindChild returns is taken over here, not counted a second time.
    const RefPtr<CExtendData> dictionary = AdoptRef(itemFormat->FindChild(DataItem::DataDictionarySection));
    dictionary->AddInt4Item(DataItem::dsType, 1);
    // The fields sit three sections below the dictionary: record set, expression, then a field
    // list whose entries each carry a name and an external name.
    CExtendData *described = dictionary->AddSection(DataItem::RecordSetSection)
                                 ->AddSection(DataItem::ExpressionSection)
                                 ->AddSection(DataItem::FieldProperty);
    for (const auto &[name, external] : fields)
    {
        CExtendData *field = described->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name.c_str());
        field->AddStringItem(DataItem::externalName, external.c_str());
    }
}

// Describes table BOOKS in data source LIB with a field CODE of type 'N', a field TITLE of type
// 'C' and CODE as the primary key. The key is what lets a saved form address its own row.
RefPtr<CExtendDataSection> Dictionary()
{
    RefPtr<CExtendDataSection> dictionary = NewSection(DataItem::RootSection);
    dictionary->AddStringItem(DataItem::tableName, "BOOKS");
    dictionary->AddStringItem(DataItem::dataSourceID, "LIB");
    CExtendData *fields = dictionary->AddSection(DataItem::FieldProperty);
    for (const auto &[name, type] : {std::pair{"CODE", 'N'}, std::pair{"TITLE", 'C'}})
    {
        CExtendData *field = fields->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name);
        field->AddCharItem(DataItem::fieldType, type);
    }
    dictionary->AddSection(DataItem::PrimaryKey)->AddStringItem(DataItem::fieldName, "CODE");
    return dictionary;
}

// Holds the page, the forms server and the container under test. Tests set the flags first, then
// make the container, wait for the forms and reach them through List() and FormParser().
class FormListTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        RegisterAllCtrlTypes();
        ASSERT_EQ(server.Exec("CREATE TABLE BOOKS (CODE INTEGER, TITLE TEXT)"), 0);
        // Twelve records split into 10 and 2 at the default page size, and into 5, 5 and 2 at a
        // size of five, so the last page is partly filled in both cases.
        for (int code = 1; code <= 12; ++code)
            ASSERT_EQ(server.Exec("INSERT INTO BOOKS VALUES (" + std::to_string(code) + ", '中文图书第" +
                                  std::to_string(code) + "册')"),
                      1);
        server.SetRecordFile("format/release/format2/DD_BOOKS.xml", Dictionary().Get());
        // The handler reads the fixture's flags when a request arrives, not when it is installed.
        // A test can therefore set respond, codeShown, closingFlow or describedFields after SetUp,
        // as long as it does so before the container is made.
        server.SetPage("system/format/GetFormListItemFormat.aspx", [this](const FormsRequest &) {
            RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
            CExtendData *html = reply->AddSection(DataItem::ReturnValueSection);
            html->AddStringItem(DataItem::paramName, "outerHtml");
            html->AddStringItem(DataItem::fieldValue, kItemHtml);
            // The reply has two named values: the markup as a string, and the control format as a
            // child section below its own entry.
            CExtendData *format = reply->AddSection(DataItem::ReturnValueSection);
            format->AddStringItem(DataItem::paramName, "ctrlFmt");
            format->AddCharItem(DataItem::int1Data, '<');
            const RefPtr<CExtendDataSection> item = ItemControlFormat(respond, codeShown);
            if (closingFlow)
                OnEvent(item.Get(), "OnDestroy", 0, "closing");
            if (!describedFields.empty())
                DescribeQuery(item.Get(), describedFields);
            format->AddChild(item.Get());
            return FormsServerFixture::Reply{reply, std::string()};
        });
        server.SetPage("system/DataSource/GetDataGridCtrlResult.aspx",
                       [this](const FormsRequest &request) { return PageOfRecords(request); });
        LoadPage(kPage);
        // Both the parser and the process get the fixture's address, so requests reach this server
        // whichever of the two they take it from.
        parser->systemURL = server.SystemURL();
        SetProcessSystemURL(server.SystemURL());
    }
    // The container lets go of its page events while the page still exists, so this comes before
    // the base class clears up. The pointer is null when a test failed before making the container
    // or released it itself.
    void TearDown() override
    {
        if (container)
            container->DetachAllEvents();
        ControlPageTest::TearDown();
    }

    // The page the request asks for, read from the fixture's database by the request's own SQL.
    FormsServerFixture::Reply PageOfRecords(const FormsRequest &request)
    {
        // A well-formed reply block followed by a single byte in place of a record stream. The
        // request itself succeeds, and the list has to notice that no records came.
        if (brokenStream)
            return FormsServerFixture::Reply{FormsServerFixture::NewReply(), std::string("\xF5")};
        const std::string sql = request.block->GetString(DataItem::SQL);
        // The page number counts from 0. Both values stay 0 when the request does not carry them,
        // and the loop below then yields no rows.
        int pageNo = 0;
        int size = 0;
        request.block->GetIntByPath(pageNo, 72402, 52403);
        request.block->GetIntByPath(size, 72402, DataItem::recordCount);
        {
            // The lists of seen requests are written under the lock; the tests' request counters
            // take the same lock to read them.
            std::lock_guard lock(seenLock);
            seenSQL.push_back(sql);
            seenSizes.push_back(size);
        }
        // The request's SQL is wrapped as a subquery to count its rows. If it cannot run, the
        // total falls back to 0 and the reply has no records.
        const int total = std::stoi(server.Scalar("SELECT COUNT(*) FROM (" + sql + ")").value_or("0"));
        std::vector<httptest::FieldValues> rows;
        // Page 1 at size 10 of 12 records gives rows 10 and 11, because the end, 20, is cut to the
        // total.
        for (int row = pageNo * size; row < std::min(total, (pageNo + 1) * size); ++row)
        {
            // Scalar returns a single value, so each row costs two queries, one per field, at the
            // row's own offset.
            const std::string at = " LIMIT 1 OFFSET " + std::to_string(row);
            rows.push_back({server.Scalar("SELECT CODE FROM (" + sql + ")" + at),
                            server.Scalar("SELECT TITLE FROM (" + sql + ")" + at)});
        }
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        // The total is sent both at the top of the reply and in its paging section, next to the
        // page number that was asked for.
        reply->AddInt4Item(DataItem::recordCount, total);
        CExtendData *paging = reply->AddSection(72402);
        paging->AddInt4Item(52403, pageNo);
        paging->AddInt4Item(DataItem::recordCount, total);
        // The stream names its fields after streamFields, not after the columns read above, so a
        // test can have the server call them something else.
        return FormsServerFixture::Reply{reply, httptest::RecordStream(streamFields, rows)};
    }

    // The update page writes the changed fields into the fixture's table under the request's condition.
    void ServeUpdates()
    {
        // Must be called before a form saves. From each field entry it takes those flagged 2 as
        // changed, so a form with a new title sends one assignment, TITLE='...', and the request's
        // filter picks the row.
        server.SetPage("system/Form/UpdateForm.aspx", [this](const FormsRequest &request) {
            std::string assignments;
            CExtendDataArray entries;
            request.block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
            for (const RefPtr<CExtendData> &entry : entries)
            {
                int flag = 0;
                entry->GetCharAsInt(DataItem::parameterType, flag, 0);
                if (flag == 2)
                    assignments += (assignments.empty() ? "" : ",") + entry->GetString(DataItem::fieldName) + "='" +
                                   entry->GetString(DataItem::fieldValue) + "'";
            }
            std::string filter;
            request.block->GetStringByPath(filter, DataItem::FilterSection, DataItem::stringData);
            // Without a condition the statement would change the whole table, and without
            // assignments it would not be valid SQL, so both are refused, as is an update the
            // database rejects.
            if (filter.empty() || assignments.empty() ||
                server.Exec("UPDATE BOOKS SET " + assignments + " WHERE " + filter) < 0)
                return FormsServerFixture::ErrorReply("refused");
            return FormsServerFixture::Reply{FormsServerFixture::NewReply(), std::string()};
        });
    }
    // Null until a test has made the container, so the tests assert the container before they use
    // this.
    CHtmlFormListCtrl *List() { return container ? container->GetFormList(0) : nullptr; }
    // The index counts from 0 within the page now shown. Paging replaces the forms, so a parser
    // fetched before a page change must be fetched again afterwards.
    CEmbeddedFormParser *FormParser(std::size_t index)
    {
        return dynamic_cast<CEmbeddedFormParser *>(List()->GetForm(index)->GetFormParser());
    }
    std::string Value(CHtmlFormCtrl *form, const std::string &id)
    {
        auto *control = dynamic_cast<CHtmlCtrl *>(form->GetFormParser()->FindControl(id, 1));
        if (control == nullptr)
            return "<none>";
        std::string value;
        control->GetBindingValue(value);
        return value;
    }
    // Takes the script as UTF-8 and returns the result in the encoding that the controls' own
    // strings use, so the two can be compared directly.
    std::string Text(const char *script) { return ToSystem(page.Run(QString::fromUtf8(script)).toString()); }

    FormsServerFixture server;
    RefPtr<CHtmlFormContainerCtrl> container;
    // Passed to ItemControlFormat for the item format: 'A' saves a changed form on leaving, 'C'
    // asks first, and 0 leaves the choice out of the format.
    char respond = 0;
    bool codeShown = true;
    // Can be switched on after a first good page, so that the next page is the one that fails.
    bool brokenStream = false;
    // The item format closes with a flow labelled "closing".
    bool closingFlow = false;
    // The names the record stream gives its fields, and the item format's own description of them.
    std::vector<std::pair<std::string, char>> streamFields{{"CODE", 'N'}, {"TITLE", 'C'}};
    std::vector<std::pair<std::string, std::string>> describedFields;
    // Guards seenSQL and seenSizes, which the record handler fills while the test waits.
    std::mutex seenLock;
    std::vector<std::string> seenSQL;
    std::vector<int> seenSizes;
};

// Returns the ids that occur more than once, joined by commas, and an empty string when all are
// unique. Each repeat is listed, so an id used three times appears twice.
const char *const kDuplicateIds = "(function(){var seen={},dup=[];var all=document.getElementsByTagName('*');"
                                  "for(var i=0;i<all.length;i++){var id=all[i].id;if(!id)continue;"
                                  "if(seen[id])dup.push(id);seen[id]=1;}return dup.join(',');})()";

TEST_F(FormListTest, TwelveRecordsPageIntoTenFormsThenTwoAndANewOne)
{
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_NE(List(), nullptr);
    // The forms appear when the replies are processed, so the test runs the event loop until they
    // are there. On a timeout the list's own error message tells why.
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    // The field list comes from the item format in its order, CODE then TITLE, and the table name
    // from the dictionary. The size of 10 is the default, as this container format gives none.
    EXPECT_EQ(seenSQL.front(), "SELECT CODE,TITLE FROM BOOKS");
    EXPECT_EQ(seenSizes.front(), 10);
    EXPECT_EQ(Text(kDuplicateIds), "");
    EXPECT_EQ(page.Run(QStringLiteral(
                           "document.getElementById('_ctrlPart_fc1_FormContainer_0').querySelectorAll('input').length"))
                  .toInt(),
              20);
    // The control's id is asked of the parser, since the "code" of the markup was replaced by a
    // new one for this form.
    EXPECT_EQ(Value(List()->GetForm(0), FormParser(0)->GetControls()[0]->GetCtrlID()), "1");
    // The tenth form still shows a record: a page that is not the last gets no form for a new one.
    EXPECT_EQ(FormParser(9)->GetFormMode(), 'R');
    // Part ids follow their control's new id.
    const std::string codeID = FormParser(0)->GetControls()[1]->GetCtrlID();
    EXPECT_EQ(
        page.Run(QString::fromStdString("document.getElementById('_ctrlPart_" + codeID + "_Hint_0') != null")).toBool(),
        true);
    EXPECT_EQ(Text("document.getElementById('_fc1_nav_total').innerHTML"), "12");
    // Twelve records at ten a page make 1.2 pages, rounded up to 2. On the first page there is
    // nothing before it, hence the disabled previous button.
    EXPECT_EQ(Text("document.getElementById('_fc1_nav_pages').innerHTML"), "2");
    EXPECT_TRUE(page.Run(QStringLiteral("document.getElementById('_fc1_nav_prev').disabled")).toBool());
    EXPECT_FALSE(page.Run(QStringLiteral("document.getElementById('_fc1_nav_next').disabled")).toBool());

    // Tab from the last control of form 1 lands on the first control of form 2.
    CEmbeddedFormParser *first = FormParser(0);
    first->GetControls().back()->SetFocus(1);
    EXPECT_EQ(first->GetActiveControl(), first->GetControls().back().Get());
    // The form has no control after the active one, so the focus has to leave this form and go to
    // the list's next one.
    first->InvokeMethod(first, "TabNextCtrl", nullptr, nullptr, nullptr, 0, nullptr);
    const std::string secondCode = FormParser(1)->GetControls().front()->GetCtrlID();
    EXPECT_EQ(Text("document.activeElement.id"), secondCode);

    // The navigator's next button.
    page.Run(QStringLiteral("document.getElementById('_fc1_nav_next').click()"));
    // Records 11 and 12 plus one empty form in mode 'N', which the last page adds for a new
    // record. That also makes the six inputs counted below.
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 3; })) << List()->GetErrorMessage();
    EXPECT_EQ(Value(List()->GetForm(0), FormParser(0)->GetControls()[0]->GetCtrlID()), "11");
    EXPECT_EQ(FormParser(1)->GetFormMode(), 'R');
    EXPECT_EQ(FormParser(2)->GetFormMode(), 'N');
    EXPECT_EQ(page.Run(QStringLiteral(
                           "document.getElementById('_ctrlPart_fc1_FormContainer_0').querySelectorAll('input').length"))
                  .toInt(),
              6);
    EXPECT_EQ(Text(kDuplicateIds), "");
    EXPECT_EQ(Text("document.getElementById('_fc1_nav_page').innerHTML"), "2");
    EXPECT_TRUE(page.Run(QStringLiteral("document.getElementById('_fc1_nav_next').disabled")).toBool());

    // Typing into the new-record form opens exactly one more below it, once.
    CHtmlCtrl *typed = FormParser(2)->GetControls().back().Get();
    // The result -1 would mean that the value was refused. The extra form is opened within this
    // call, so the count is checked at once, without running the event loop.
    EXPECT_NE(typed->SetBindingValue("新书", nullptr), -1);
    ASSERT_EQ(List()->GetFormCount(), 4U);
    EXPECT_EQ(FormParser(3)->GetFormMode(), 'N');
    // This form has opened its follower already, so a second change may not add another.
    typed->SetBindingValue("新书二", nullptr);
    EXPECT_EQ(List()->GetFormCount(), 4U);
    EXPECT_EQ(Text(kDuplicateIds), "");

    ShowPage(QRect(0, 0, 640, 300));
    QTest::qWait(50);
    const QString shot = htmlwndtest::ScreenshotPath("formlist-page2.png");
    EXPECT_TRUE(view->grab().save(shot));
}

TEST_F(FormListTest, FormListAndNavigatorShareOnePageSize)
{
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(5).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 5; })) << List()->GetErrorMessage();
    EXPECT_EQ(seenSizes.front(), 5);
    // Twelve records at five a page are rounded up to 3 pages, and the last holds records 11 and
    // 12 and the form for a new one.
    EXPECT_EQ(container->GetPageCount(), 3);
    EXPECT_EQ(container->InvokeMethod(container.Get(), "LastPage", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 3; }));
    EXPECT_EQ(Value(List()->GetForm(0), FormParser(0)->GetControls()[0]->GetCtrlID()), "11");
    EXPECT_EQ(List()->GetFormCount(), 3U);
    // The input shows page numbers counted from 1, while the requests count from 0: the last page
    // is "3" here and 2 in the request.
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('_fc1_nav_goto').value")).toString(),
              QStringLiteral("3"));

    // Past the last page nothing is requested.
    const std::size_t requests = seenSQL.size();
    // Being on the last page, the call fails with -1, and both the number of requests and the
    // forms stay as they were.
    EXPECT_EQ(container->InvokeMethod(container.Get(), "NextPage", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(seenSQL.size(), requests);
    EXPECT_EQ(List()->GetFormCount(), 3U);

    // The typed page number, in the second of two page inputs (the first one emptied).
    page.Run(QStringLiteral("document.getElementById('_fc1_nav_goto_top').value = ''"));
    page.Run(QStringLiteral("document.getElementById('_fc1_nav_goto').value = '2'"));
    EXPECT_EQ(container->InvokeMethod(container.Get(), "MoveToInputPage", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 5; }));
    // Page 2 as typed is page 1 counted from 0, so it starts at row offset 5, which is record 6.
    EXPECT_EQ(Value(List()->GetForm(0), FormParser(0)->GetControls()[0]->GetCtrlID()), "6");
    // A form added by hand is a new-record form.
    EXPECT_EQ(List()->AppendNewForm(), 0);
    ASSERT_EQ(List()->GetFormCount(), 6U);
    EXPECT_EQ(FormParser(5)->GetFormMode(), 'N');
    EXPECT_EQ(Text(kDuplicateIds), "");
    // A typed number followed by other text goes to that page.
    page.Run(QStringLiteral("document.getElementById('_fc1_nav_goto_top').value = ''"));
    page.Run(QStringLiteral("document.getElementById('_fc1_nav_goto').value = '3页'"));
    EXPECT_EQ(container->InvokeMethod(container.Get(), "MoveToInputPage", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 3; }));
}

TEST_F(FormListTest, AReplyWithoutARecordStreamShowsNoOldRecords)
{
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; }));
    // The first page has been shown by now, so there are old forms and records that could wrongly
    // stay visible.
    brokenStream = true;
    // The call answers 0 because the request could be started. The failure is known only when the
    // reply is processed, which is why the test waits for the message and not for a form count.
    EXPECT_EQ(container->InvokeMethod(container.Get(), "NextPage", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return !List()->GetErrorMessage().empty(); }));
    EXPECT_EQ(List()->GetErrorMessage(), "没有返回记录集");
    // Forms, record set and inputs all go, so the user cannot mistake the previous page for the
    // one asked for.
    EXPECT_EQ(List()->GetFormCount(), 0U);
    EXPECT_EQ(List()->GetRecordSet(), nullptr);
    EXPECT_EQ(page.Run(QStringLiteral(
                           "document.getElementById('_ctrlPart_fc1_FormContainer_0').querySelectorAll('input').length"))
                  .toInt(),
              0);
}

TEST_F(FormListTest, HeldConditionIsKeptSoAnUnchangedOneDoesNotReload)
{
    RefPtr<CExtendDataSection> format = ContainerFormat(0);
    format->AddCharItem(50005, 'C');
    // Gives the container a query with a condition section that has no entries, which is enough
    // for it to have a condition to compare.
    CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
    dictionary->AddInt4Item(DataItem::dsType, 1);
    CExtendData *filter = dictionary->AddSection(23010)->AddSection(23014);
    (void)filter;
    container = CreateAs<CHtmlFormContainerCtrl>(format.Get());
    ASSERT_TRUE(container);
    // The first question finds nothing kept yet and answers 1, keeping the condition as it does
    // so; the second compares with that and answers 0. Asking is therefore not free of effect. No
    // query was sent up to here.
    EXPECT_EQ(container->IsDataConditionChanged(), 1);
    EXPECT_EQ(container->IsDataConditionChanged(), 0);
    EXPECT_TRUE(seenSQL.empty());
}
} // namespace

namespace
{
TEST_F(FormListTest, UpAndDownKeysAndTabMoveBetweenTheItemForms)
{
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    // Real key events need a shown window with the focus in the view, otherwise they would not
    // reach the page.
    ShowPage(QRect(0, 0, 640, 400));
    view->activateWindow();
    view->setFocus();
    // The ids are looked up on each call, because they are made by the list and cannot be written
    // down in the test.
    auto firstOf = [&](std::size_t form) { return FormParser(form)->GetControls().front()->GetCtrlID(); };
    auto lastOf = [&](std::size_t form) { return FormParser(form)->GetControls().back()->GetCtrlID(); };

    // Starting from the last control shows that Down goes to the first control of the next form,
    // not to the same place in it.
    FormParser(0)->GetControls().back()->SetFocus(1);
    ASSERT_EQ(Text("document.activeElement.id"), lastOf(0));
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(Text("document.activeElement.id"), firstOf(1));
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(Text("document.activeElement.id"), firstOf(2));
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(Text("document.activeElement.id"), firstOf(1));

    // Up in the first form and Down in the last stay where they are.
    List()->GetForm(0)->FocusFirstControl();
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(Text("document.activeElement.id"), firstOf(0));
    List()->GetForm(9)->FocusFirstControl();
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(Text("document.activeElement.id"), firstOf(9));

    // The Tab key from the last control of form 1 reaches form 2.
    FormParser(0)->GetControls().back()->SetFocus(1);
    // The first test calls the method "TabNextCtrl" directly; here the same move has to come from
    // the key itself.
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(Text("document.activeElement.id"), firstOf(1));
}

// A container whose query takes SHELF = the page's parameter "shelf".
RefPtr<CExtendDataSection> ShelfConditionFormat()
{
    RefPtr<CExtendDataSection> format = ContainerFormat(0);
    CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
    dictionary->AddInt4Item(DataItem::dsType, 1);
    // The entry sits in a 23014 section within another 23014, and its value is given as an item of
    // kind 'D' naming "shelf" instead of a constant. So the condition follows the parameter each
    // time it is worked out.
    CExtendData *entry = dictionary->AddSection(23010)->AddSection(23014)->AddSection(23014);
    entry->AddStringItem(DataItem::fieldName, "SHELF");
    entry->AddEmptyItem(3031)->SetInt1Value(static_cast<signed char>(0));
    parsertest::AddItem(entry->AddSection(23002), 'D', "shelf");
    entry->AddCharItem(3011, 'C');
    return format;
}

TEST_F(FormListTest, UpdatingThePagesControlsReloadsAContainerOnlyWhenItsConditionChanged)
{
    // The parameter must exist before the container is made, since its first query already uses
    // the condition. Both shelves give ten records in this fixture, so reloads are told by the
    // number of requests and not by what is shown.
    parser->AddParameter("shelf", "A");
    container = CreateAs<CHtmlFormContainerCtrl>(ShelfConditionFormat().Get());
    ASSERT_TRUE(container);
    // The container becomes one of the page's controls, so that UpdateControls reaches it. It is
    // taken out again at the end of the test, before the fixture clears up.
    parser->AddControl(container.Get());
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    auto requests = [&] {
        std::lock_guard lock(seenLock);
        return seenSQL.size();
    };
    parser->UpdateControls(0);
    // That no request is sent cannot be waited for, so the test lets the event loop run for 50 ms
    // and then counts.
    QTest::qWait(50);
    EXPECT_EQ(requests(), 1U);
    parser->SetParameterValue("shelf", "B");
    parser->UpdateControls(0);
    // The form count alone would already hold from the first load, so the second request is part
    // of the condition.
    ASSERT_TRUE(parsertest::PumpUntil([&] { return requests() == 2U && List()->GetFormCount() == 10; }));
    // The condition for shelf "B" was kept by the reload before, so a further update changes
    // nothing.
    parser->UpdateControls(0);
    QTest::qWait(50);
    EXPECT_EQ(requests(), 2U);
    parser->RemoveControl(container->GetCtrlID());
}

TEST_F(FormListTest, AParameterChangeOfThePageReloadsTheFormsOnCommitOnlyWhenTheConditionChanges)
{
    parser->AddParameter("shelf", "A");
    container = CreateAs<CHtmlFormContainerCtrl>(ShelfConditionFormat().Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    auto requests = [&] {
        std::lock_guard lock(seenLock);
        return seenSQL.size();
    };
    ASSERT_EQ(requests(), 1U);
    // Tells the container that the page's parameters changed, within the given transaction. The
    // tests below then decide whether that transaction is committed or rolled back.
    auto announce = [&](CTransaction *transaction) {
        return container->OnParentParametersChanged(parser.Get(), nullptr, nullptr, nullptr, nullptr, transaction);
    };

    // The same condition as the first load: nothing to do.
    const RefPtr<CTransaction> same = KeepRef(new CTransaction());
    // The answer 0 means just that the change is accepted; it is the same whether or not a reload
    // will follow.
    EXPECT_EQ(announce(same.Get()), 0);
    same->Commit();
    QTest::qWait(50);
    EXPECT_EQ(requests(), 1U);

    // A changed condition that is rolled back loads nothing.
    parser->SetParameterValue("shelf", "C");
    // The condition differs from the loaded one, "C" against "A", so a reload is due, but it hangs
    // on the transaction and is dropped with it.
    const RefPtr<CTransaction> undone = KeepRef(new CTransaction());
    EXPECT_EQ(announce(undone.Get()), 0);
    undone->Rollback();
    QTest::qWait(50);
    EXPECT_EQ(requests(), 1U);

    // A committed one loads the first page again, once.
    parser->SetParameterValue("shelf", "B");
    const RefPtr<CTransaction> changed = KeepRef(new CTransaction());
    EXPECT_EQ(announce(changed.Get()), 0);
    // Still one request: announcing the change loads nothing, and the load starts with the commit.
    // That way the forms are not replaced for a change that may yet be undone.
    EXPECT_EQ(requests(), 1U);
    changed->Commit();
    ASSERT_TRUE(parsertest::PumpUntil([&] { return requests() == 2U && List()->GetFormCount() == 10; }));
    // The condition for "B" has been loaded now, so the same announcement in a new transaction
    // leads to no third request.
    const RefPtr<CTransaction> again = KeepRef(new CTransaction());
    announce(again.Get());
    again->Commit();
    QTest::qWait(50);
    EXPECT_EQ(requests(), 2U);
    EXPECT_EQ(container->GetPageNo(), 0);
}
} // namespace

namespace
{
TEST_F(FormListTest, LeavingAChangedItemFormOrSaveFormWritesItsRecord)
{
    // Both this and the update page are needed before the container asks for its item format: 'A'
    // makes leaving a changed form save it without a question.
    respond = 'A';
    ServeUpdates();
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();

    // Tabbing out of the changed first form saves it before the next form takes the focus.
    CEmbeddedFormParser *first = FormParser(0);
    EXPECT_EQ(first->GetMode(), 'R');
    CHtmlCtrl *title = first->GetControls().back().Get();
    // The title is the form's last control, so stepping on from it leaves the form, and leaving is
    // what starts the save.
    title->SetFocus(1);
    ASSERT_NE(title->SetBindingValue("改过的题名", nullptr), -1);
    EXPECT_EQ(first->IsRecordModified(), 1);
    first->InvokeMethod(first, "TabNextCtrl", nullptr, nullptr, nullptr, 0, nullptr);
    // The row is read right after the call without running the event loop, so the save is complete
    // when the method returns.
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=1").value_or(""), "改过的题名");
    EXPECT_EQ(Text("document.activeElement.id"), FormParser(1)->GetControls().front()->GetCtrlID());

    // "SaveForm" in an item form writes its record.
    CEmbeddedFormParser *second = FormParser(1);
    // This form is not left at all; the method alone must write it, and to row 2, not to the row
    // of the form saved before.
    ASSERT_NE(second->GetControls().back()->SetBindingValue("另一个题名", nullptr), -1);
    EXPECT_EQ(second->InvokeMethod(second, "SaveForm", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << second->GetErrorMessage();
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=2").value_or(""), "另一个题名");
}

TEST_F(FormListTest, ADoubleClickOnNextShowsOnePage)
{
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; }));
    // Asks for page 1, counted from 0, twice before any reply is processed, as two quick clicks
    // would. Both calls are accepted.
    EXPECT_EQ(List()->LoadPage(1, 0), 0);
    EXPECT_EQ(List()->LoadPage(1, 0), 0);
    // Waits for both requests to end and then lets their results be processed, so that a second
    // reply has had its chance to add forms.
    ASSERT_TRUE(parsertest::PumpUntil([&] { return parser->GetRunningThreadCount() == 0; }));
    QCoreApplication::processEvents();
    // Waits for at least 3 and not exactly 3, since forms added twice would go past that number.
    // The exact count is checked below.
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() >= 3; }));
    QCoreApplication::processEvents();
    // Two records of the last page and the form for a new one, each once.
    EXPECT_EQ(List()->GetFormCount(), 3U);
    EXPECT_EQ(page.Run(QStringLiteral(
                           "document.getElementById('_ctrlPart_fc1_FormContainer_0').querySelectorAll('input').length"))
                  .toInt(),
              6);
}
} // namespace

namespace
{
TEST_F(FormListTest, AnItemFormSavesTheTextTypedIntoItUnderTheKeyItDoesNotShow)
{
    // The item format now has the title control alone, while CODE stays among the form's fields.
    codeShown = false;
    ServeUpdates();
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    CEmbeddedFormParser *third = FormParser(2);
    ASSERT_EQ(third->GetControls().size(), 1U);
    // Typed into the title's input, not yet taken by the control.
    const QString title =
        QString::fromStdString("document.getElementById('" + third->GetControls()[0]->GetCtrlID() + "')");
    // The script changes the input directly, so the control has not been told. Saving has to fetch
    // the text from the page first.
    page.Run(title + ".focus();" + title + QStringLiteral(".value='第三册新题名'"));
    EXPECT_EQ(third->InvokeMethod(third, "SaveForm", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << third->GetErrorMessage();
    // Row 3 is found by the key the form keeps without showing it. Row 2 is read as well, to see
    // that the condition did not reach a neighbour.
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=3").value_or(""), "第三册新题名");
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=2").value_or(""), "中文图书第2册");
}
} // namespace

namespace
{
// The ids of the edits asked to save their content, in the order they were asked. It outlives a
// single test, so a test clears it first.
std::vector<std::string> g_contentSaved;
bool g_contentRefused = false;

// An edit that says when it is asked to save its content, and refuses as an attachment list whose upload
// failed does while the test says so.
class ContentSavingEdit : public CHtmlEditCtrl
{
public:
    // Notes the request and then either refuses with a message and -1, or passes it on to the
    // plain edit like all other methods.
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override
    {
        if (methodName == "SaveContent")
        {
            g_contentSaved.push_back(GetCtrlID());
            if (g_contentRefused)
            {
                SetErrorMessage("附件没有上传");
                return -1;
            }
        }
        return CHtmlEditCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                           runningFlow);
    }
};

TEST_F(FormListTest, SaveFormInAnItemFormAsksItsOwnControlsToSaveTheirContentFirst)
{
    // From here on an edit control made for the item forms is a ContentSavingEdit. This has to
    // come before the container is made, because existing controls keep their class.
    RegisterCtrlType(CHtmlEditCtrl::kCtrlType, -1, []() -> CHtmlCtrl * { return new ContentSavingEdit(); });
    // Puts the plain edit back when the test ends, also when an ASSERT leaves it early. The
    // registration is shared, so later tests would otherwise get the special class.
    struct PlainEditsAgain
    {
        ~PlainEditsAgain() { CHtmlEditCtrl::RegisterCtrlType(); }
    } plainEditsAgain;
    g_contentSaved.clear();
    g_contentRefused = true;
    ServeUpdates();
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    // Any form of the page would do; record 3 lets the checks below name its row.
    CEmbeddedFormParser *third = FormParser(2);
    std::vector<std::string> ownControls;
    for (const RefPtr<CHtmlCtrl> &control : third->GetControls())
        ownControls.push_back(control->GetCtrlID());
    ASSERT_EQ(ownControls.size(), 2U);
    const QString title = QString::fromStdString("document.getElementById('" + ownControls[1] + "')");
    page.Run(title + QStringLiteral(".value='第三册新题名'"));

    // A control that cannot save its content stops the save: nothing is sent.
    EXPECT_EQ(third->InvokeMethod(third, "SaveForm", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(third->GetErrorMessage(), "附件没有上传");
    // Just the first control was asked: the refusal ends the round before the second one, and its
    // message becomes the form's.
    EXPECT_EQ(g_contentSaved, std::vector<std::string>{ownControls[0]});
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=3").value_or(""), "中文图书第3册");

    g_contentSaved.clear();
    g_contentRefused = false;
    // The same save is tried again with no new typing, so the title entered before the refusal
    // must still be in the form.
    EXPECT_EQ(third->InvokeMethod(third, "SaveForm", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << third->GetErrorMessage();
    // Now both controls were asked, in the form's own order, and the record is written after that.
    EXPECT_EQ(g_contentSaved, ownControls);
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=3").value_or(""), "第三册新题名");
}
} // namespace

namespace
{
TEST_F(FormListTest, ItemFormsAndTheListsQueryReachTheHostOfTheirPage)
{
    // The parser takes its own reference to the host object, so the one from new is given back at
    // once. The host is set before the container is made, so forms and query can find it.
    auto *host = new parsertest::ScriptedHostObject();
    parser->SetHostObject(host);
    host->Release();
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    ASSERT_NE(parser->GetHostDriver(), nullptr);
    // The pointers are compared, so the item forms must share the page's driver and not have one
    // of their own. The first and the last form stand for the page.
    EXPECT_EQ(FormParser(0)->GetHostDriver(), parser->GetHostDriver());
    EXPECT_EQ(FormParser(9)->GetHostDriver(), parser->GetHostDriver());
    // The list's query runs with a parser of its own, which is a further way to the host. It is
    // checked for null before its driver is read.
    ASSERT_NE(CtrlParserOf(List()->GetQueryParser()), nullptr);
    EXPECT_EQ(CtrlParserOf(List()->GetQueryParser())->GetHostDriver(), parser->GetHostDriver());
}
} // namespace

namespace
{
TEST_F(FormListTest, LeavingAChangedItemFormAsksWhetherToSaveIt)
{
    respond = 'C';
    ServeUpdates();
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    // Refused, the record stays as it was; accepted, the form's record is written.
    for (const auto &[accept, code, expected] :
         {std::tuple{false, 1, "中文图书第1册"}, std::tuple{true, 2, "改过的题名"}})
    {
        // The questions of the pass before are dropped and the answer is set beforehand, because
        // the question is asked within TabNextCtrl.
        page.Web().alerts.clear();
        page.Web().confirmAnswer = accept;
        // Codes start at 1 and forms at 0 on the first page, so code 2 is the form at index 1.
        // Each pass uses another form, so the refused change of the first cannot disturb the
        // second.
        CEmbeddedFormParser *form = FormParser(static_cast<std::size_t>(code - 1));
        CHtmlCtrl *title = form->GetControls().back().Get();
        title->SetFocus(1);
        ASSERT_NE(title->SetBindingValue("改过的题名", nullptr), -1);
        form->InvokeMethod(form, "TabNextCtrl", nullptr, nullptr, nullptr, 0, nullptr);
        // The list must hold exactly this one text, so a question asked twice would fail as well.
        // It is asked in both passes; just the answer decides about the row.
        EXPECT_EQ(page.Web().alerts, QStringList{QStringLiteral("保单内容发生变化，是否保存？")}) << accept;
        EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=" + std::to_string(code)).value_or(""), expected)
            << accept;
    }
}
} // namespace

namespace
{
// A query whose server names its columns otherwise: the list asked for its item's fields (CODE, TITLE), so
// the records take those names, with the external names the item format's description gives them wherever
// they stand in it, and the forms show the records under the fields their controls are bound to.
TEST_F(FormListTest, TheItemFormatsQueryNamesTheRecordsFields)
{
    // The same two fields in both orders. "B.CODE" has a table name in front and must still be
    // matched to the field CODE.
    const std::vector<std::pair<std::string, std::string>> descriptions[] = {{{"B.CODE", "编号"}, {"TITLE", "题名"}},
                                                                             {{"TITLE", "题名"}, {"B.CODE", "编号"}}};
    for (const auto &described : descriptions)
    {
        // The stream's names match neither the item's fields nor the description, so the first
        // column can become CODE only through its place in the field list that was asked for.
        streamFields = {{"C1", 'N'}, {"C2", 'C'}};
        describedFields = described;
        container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
        ASSERT_TRUE(container);
        ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
        CFieldInfoList *fields = List()->GetRecordSet()->GetFieldInfoList();
        ASSERT_EQ(fields->GetFieldCount(), 2);
        // The expected result is the same for both orders. If external names were given out by
        // position, the second pass would name CODE "题名".
        const std::pair<std::string, std::string> expected[] = {{"CODE", "编号"}, {"TITLE", "题名"}};
        for (int index = 0; index < 2; ++index)
        {
            EXPECT_EQ(fields->GetFieldInfo(index)->GetFieldName(), expected[index].first) << described[0].first;
            EXPECT_EQ(fields->GetFieldInfo(index)->GetExternalName(), expected[index].second) << described[0].first;
        }
        // The controls are bound to CODE and TITLE, so they stay empty unless the records took
        // those names.
        EXPECT_EQ(Value(List()->GetForm(0), FormParser(0)->GetControls()[0]->GetCtrlID()), "1");
        EXPECT_EQ(Value(List()->GetForm(2), FormParser(2)->GetControls()[1]->GetCtrlID()), "中文图书第3册");
        // The next pass makes a new container on the same page, so this one lets go of its events
        // and is released first. The pointer is then null, which TearDown allows for.
        container->DetachAllEvents();
        container.Reset();
    }
}
} // namespace

namespace
{
// The controls each item form still had when its closing flow ran.
std::vector<int> g_controlsAtClosing;

// Stands in for the executor of program flows: it runs no statement, but notes how many controls
// the form has at the moment its closing flow would run.
class ClosingFlowWatch : public CProgramFlowExecutor
{
public:
    // The form is the owner of the flow, or the caller when there is no owner. If that object is
    // not an item form's parser the pointer is null, and Execute notes -1.
    ClosingFlowWatch(CBase *owner, CBase *caller, CExtendData *flow)
        : m_form(dynamic_cast<CEmbeddedFormParser *>(owner != nullptr ? owner : caller)), m_flow(KeepRef(flow))
    {
    }
    // Has the form the executor factory calls for; the arguments this watch does not need are left
    // unnamed.
    static CProgramFlowExecutor *Create(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *, CExtendData *,
                                        CBase *)
    {
        return new ClosingFlowWatch(owner, caller, flow);
    }
    std::int32_t Execute() override
    {
        // Other flows may run through the same factory, so the first statement's label "closing",
        // put there by the fixture, picks out the right one.
        const RefPtr<CExtendData> statement = AdoptRef(m_flow->GetChildAt(0));
        if (statement && statement->GetString(DataItem::stringData) == "closing")
            g_controlsAtClosing.push_back(m_form != nullptr ? static_cast<int>(m_form->GetControls().size()) : -1);
        return 0;
    }

private:
    // Does not own the form, whereas the flow below is held by a reference of its own.
    CEmbeddedFormParser *m_form;
    RefPtr<CExtendData> m_flow;
};

TEST_F(FormListTest, AnItemFormsClosingFlowStillReachesItsControls)
{
    // Has the item format carry an "OnDestroy" flow labelled "closing", so it must be set before
    // the format is asked for.
    closingFlow = true;
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    // The list is emptied and the watch installed after the first page is complete, so that just
    // the closing of its ten forms is noted.
    g_controlsAtClosing.clear();
    SetProgramFlowExecutorFactory(&ClosingFlowWatch::Create);
    // The next page takes the place of the first page's forms, which close.
    page.Run(QStringLiteral("document.getElementById('_fc1_nav_next').click()"));
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 3; })) << List()->GetErrorMessage();
    // Ten entries of 2: each of the ten forms ran its flow once, with code and title still there.
    // If the controls went first, the entries would be 0.
    EXPECT_EQ(g_controlsAtClosing, std::vector<int>(10, 2));
}
} // namespace

namespace
{
// A form turned to a new record keeps nothing of the record it showed, shown or not: its insert carries
// no key of the old record, and the table makes the new one.
TEST_F(FormListTest, ANewRecordInAnItemFormCarriesNoFieldOfTheRecordShownBefore)
{
    codeShown = false;
    std::vector<std::map<std::string, std::string>> inserts;
    // Plays the insert page and keeps the fields of each request for the checks below. The list is
    // local to the test and captured by reference.
    server.SetPage("system/Form/AddForm.aspx", [this, &inserts](const FormsRequest &request) {
        std::map<std::string, std::string> fields;
        CExtendDataArray entries;
        request.block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
        for (const RefPtr<CExtendData> &entry : entries)
            fields[entry->GetString(DataItem::fieldName)] = entry->GetString(DataItem::fieldValue);
        // The copy is made before the look-ups below, as asking the map for a missing "CODE" adds
        // an empty entry to it. What is kept is what the request carried.
        inserts.push_back(fields);
        std::string code = fields["CODE"];
        // With no key in the request the table makes one: the highest code is 12, so the new
        // record gets 13. A key left over from the old record would be used as it is, and the
        // checks would show it.
        if (code.empty())
            code = server.Scalar("SELECT MAX(CODE) + 1 FROM BOOKS").value_or("1");
        if (server.Exec("INSERT INTO BOOKS VALUES (" + code + ", '" + fields["TITLE"] + "')") < 0)
            return FormsServerFixture::ErrorReply("refused");
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendData *returned = reply->AddSection(DataItem::FieldValueSection);
        // The key that was made goes back to the form as a field value, so the form can know its
        // record.
        returned->AddStringItem(DataItem::fieldName, "CODE");
        returned->AddStringItem(DataItem::fieldValue, code.c_str());
        return FormsServerFixture::Reply{reply, std::string()};
    });
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    CEmbeddedFormParser *third = FormParser(2);
    std::string code;
    // The form has no control for CODE, so the value is read from its record. This makes sure
    // there is an old key that could be carried along.
    ASSERT_EQ(third->GetRecordFieldValue("CODE", code), 0);
    ASSERT_EQ(code, "3");

    EXPECT_EQ(third->InvokeMethod(third, "NewForm", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(third->GetFormMode(), 'N');
    EXPECT_EQ(Value(List()->GetForm(2), third->GetControls()[0]->GetCtrlID()), "");
    // The variable still holds "3" from above, so finding it empty shows that the call really
    // replaced it.
    third->GetRecordFieldValue("CODE", code);
    EXPECT_EQ(code, "") << "the key the form does not show is the old record's no more";
    ASSERT_NE(third->GetControls()[0]->SetBindingValue("新书", nullptr), -1);
    EXPECT_EQ(third->InvokeMethod(third, "SaveForm", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << third->GetErrorMessage();
    // One save makes one insert, and its CODE is empty both when the field was sent without a
    // value and when it was not sent at all.
    ASSERT_EQ(inserts.size(), 1U);
    EXPECT_EQ(inserts[0]["CODE"], "");
    EXPECT_EQ(inserts[0]["TITLE"], "新书");
    // Record 3 is there once, so the insert did not repeat its key, and the new title stands under
    // 13.
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS WHERE CODE=3").value_or(""), "1");
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE CODE=13").value_or(""), "新书");
}

// Only a change of the new record opens one more empty form below it: a control set to what the record
// already holds opens none.
TEST_F(FormListTest, AnUnchangedNewRecordFormOpensNoFurtherForm)
{
    container = CreateAs<CHtmlFormContainerCtrl>(ContainerFormat(0).Get());
    ASSERT_TRUE(container);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 10; })) << List()->GetErrorMessage();
    // The last page is where the list has a form for a new record: records 11 and 12, then the
    // empty form at index 2.
    EXPECT_EQ(container->InvokeMethod(container.Get(), "LastPage", nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return List()->GetFormCount() == 3; })) << List()->GetErrorMessage();
    CEmbeddedFormParser *fresh = FormParser(2);
    ASSERT_EQ(fresh->GetFormMode(), 'N');
    CHtmlCtrl *title = fresh->GetControls().back().Get();
    // The title is empty already, so the call succeeds but leaves the record unmodified. Opening a
    // form on each call instead of on a change would show up in the count below.
    EXPECT_NE(title->SetBindingValue("", nullptr), -1);
    EXPECT_EQ(fresh->IsRecordModified(), 0);
    EXPECT_EQ(List()->GetFormCount(), 3U) << "nothing was changed";
    // The same control with a real text does open the fourth form, which proves that the count
    // stayed at 3 before for want of a change.
    EXPECT_NE(title->SetBindingValue("新书", nullptr), -1);
    EXPECT_EQ(List()->GetFormCount(), 4U);
}
} // namespace
