// The form parser against the loopback forms server: its form pages write the requests into the fixture's
// database, so every test sees what a save, a delete or a permission write left behind. Deletes are sent
// by key and never without one, new and changed records go table by table (changed tables only), a table
// that fails undoes the ones written before it, and permission edits go in one transaction.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLibEx/Parser/FormParser.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
using parsertest::NewSection;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

// The page's answers as a dialog would give them.
class FormUnderTest : public CFormParser
{
public:
    // Takes the place of the dialog window: notes the address, hands back dialogAnswer and answers
    // dialogResult, where 1 stands for a confirmed page and 0 for a cancelled one.
    int ShowWebPageDialog(const std::string &url, const std::string &,
                          std::map<std::string, std::string> &values) override
    {
        dialogs.push_back(url);
        values = dialogAnswer;
        return dialogResult;
    }
    int Alert(const std::string &text) override
    {
        alerts.push_back(text);
        return 0;
    }
    // The event overrides count or keep what they are told and then call the base class, so the
    // form behaves as it would without the test.
    std::int32_t OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        ++modifiedEvents;
        return CFormParser::OnRecordUpdated(kind, source, other, record);
    }
    std::int32_t OnRecordInserted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        ++insertedEvents;
        return CFormParser::OnRecordInserted(kind, source, other, record);
    }
    std::int32_t OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        // Held by reference because the test looks at the record after the command has ended.
        lastDeleted = KeepRef(record);
        return CFormParser::OnRecordDeleted(kind, source, other, record);
    }
    std::vector<std::string> dialogs;
    std::vector<std::string> alerts;
    std::map<std::string, std::string> dialogAnswer;
    int dialogResult = 1;
    int modifiedEvents = 0;
    int insertedEvents = 0;
    RefPtr<CExtendData> lastDeleted;
};

// Builds an SQL text literal and doubles inner quotes: p'2 becomes 'p''2'. Without that, a quote
// in a value would end the literal early.
std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// The type letter decides how a value is written into a condition: a 'C' field is quoted and an
// 'N' field is not, as in PK1='a' AND PK2=2.
void AddField(CExtendData *fields, const char *name, char type)
{
    CExtendData *field = fields->AddSection(DataItem::FieldProperty);
    field->AddStringItem(DataItem::fieldName, name);
    field->AddCharItem(DataItem::fieldType, type);
}

// Ties a loopback server with its own database to a form parser. The tests drive the form by
// command names and then check two sides: the requests in the server's log and the rows left in
// the tables.
class FormParserSaveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        // The form finds its server through this process-wide address, so it is set before
        // InitParameters, and TearDown clears it for later tests.
        SetProcessSystemURL(server.SystemURL());
        ASSERT_EQ(server.Exec("CREATE TABLE BOOKS (RUID TEXT, PK1 TEXT, PK2 INTEGER, TITLE TEXT, "
                              "PERMISSIONTYPE TEXT, IPTYPE TEXT, TIMETYPE TEXT)"),
                  0);
        // The CHECK is the tests' switch for a failing relation table: the note 'bad' makes the
        // insert or update on COPIES fail, after BOOKS has been written.
        ASSERT_EQ(server.Exec("CREATE TABLE COPIES (BOOKRUID TEXT, NOTE TEXT CHECK (NOTE <> 'bad'))"), 0);
        // Holds the permission edits, one row per post; RECORDID is the RUID of the book and
        // PERMISSIONTYPE the number of the permission.
        ASSERT_EQ(server.Exec("CREATE TABLE BOOKS_P_ (RUID TEXT, RECORDID TEXT, POSTID TEXT, PERMISSIONTYPE INTEGER)"),
                  0);
        ServeDictionaries();
        ServeFormPages();
        server.SetPage("System/DataSource/GenerateRUID.aspx", [this](const FormsRequest &) {
            RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
            // Shares its counter with the row ids of AddForm: after a "G1" the next row the server
            // numbers is "N2", not "N1".
            reply->AddStringItem(DataItem::RUID, ("G" + std::to_string(++generated)).c_str());
            return FormsServerFixture::Reply{reply, std::string()};
        });
        server.SetPage("system/DataSource/GetTableStruct.aspx", [](const FormsRequest &) {
            RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
            // The field list and its entries have the same id, one level apart: the outer
            // FieldProperty is the list, each inner one a column. The reply is the same whatever
            // table is asked for.
            CExtendData *fields =
                reply->AddSection(DataItem::DataDictionarySection)->AddSection(DataItem::FieldProperty);
            for (const char *name : {"RUID", "RECORDID", "POSTID"})
                AddField(fields, name, 'C');
            return FormsServerFixture::Reply{reply, std::string()};
        });
        // The format comes before InitParameters, which works from it. Tests that need another
        // format or other dictionaries set up a new form instead of changing this one.
        form->SetCtrlFormat(Format().Get());
        form->InitParameters();
    }
    void TearDown() override { SetProcessSystemURL(""); }

    // withCover: the dictionary has an attached-object field COVER under TITLE; withScan: the relation
    // table's has one, SCAN, under NOTE.
    void ServeDictionaries(const char *booksTable = "BOOKS", bool withCover = false, bool withScan = false)
    {
        // May be called again within a test to replace the dictionary files. This has to happen
        // before the form that is to use them is initialised.
        RefPtr<CExtendDataSection> books = NewSection(DataItem::RootSection);
        books->AddStringItem(DataItem::formatID, "DD_BOOKS");
        books->AddStringItem(DataItem::tableName, booksTable);
        books->AddStringItem(DataItem::dataSourceID, "LIB");
        CExtendData *fields = books->AddSection(DataItem::FieldProperty);
        for (const auto &[name, type] :
             {std::pair{"RUID", 'C'}, std::pair{"PK1", 'C'}, std::pair{"PK2", 'N'}, std::pair{"TITLE", 'C'},
              std::pair{"PERMISSIONTYPE", 'C'}, std::pair{"IPTYPE", 'C'}, std::pair{"TIMETYPE", 'C'}})
            AddField(fields, name, type);
        if (withCover)
        {
            CExtendData *cover = fields->AddSection(DataItem::FieldProperty);
            cover->AddStringItem(DataItem::fieldName, "COVER");
            cover->AddCharItem(DataItem::fieldType, 'O');
            // Names TITLE as the field COVER belongs to, so a save that sends a changed TITLE
            // sends COVER along with it.
            cover->AddSection(DataItem::CtrlFormatSection)->AddStringItem(5101, "TITLE");
        }
        // The key has two fields, and a condition must name both: PK1 alone can match several
        // books.
        CExtendData *key = books->AddSection(DataItem::PrimaryKey);
        key->AddStringItem(DataItem::RUID, "PK_BOOKS");
        key->AddStringItem(DataItem::fieldName, "PK1");
        key->AddStringItem(DataItem::fieldName, "PK2");
        CExtendData *relation =
            books->AddSection(DataItem::RelationTableSection)->AddSection(DataItem::RelationTableSection);
        // "R1" is the link between the two descriptions: the form's format has a table entry with
        // the same RUID that says which fields feed this relation.
        relation->AddStringItem(DataItem::RUID, "R1");
        relation->AddStringItem(DataItem::dataDictionaryID, "DD_COPIES");
        CExtendData *link = relation->AddSection(DataItem::FieldProperty)->AddSection(DataItem::FieldProperty);
        // A book's RUID is stored in BOOKRUID of its copies. From this pair comes the relation's
        // condition, such as BOOKRUID='r1'.
        link->AddStringItem(DataItem::fieldName, "RUID");
        link->AddStringItem(DataItem::relationField, "BOOKRUID");
        server.SetRecordFile("format/release/format2/DD_BOOKS.xml", books.Get());

        RefPtr<CExtendDataSection> copies = NewSection(DataItem::RootSection);
        copies->AddStringItem(DataItem::formatID, "DD_COPIES");
        copies->AddStringItem(DataItem::tableName, "COPIES");
        copies->AddStringItem(DataItem::dataSourceID, "LIB");
        CExtendData *copyFields = copies->AddSection(DataItem::FieldProperty);
        AddField(copyFields, "BOOKRUID", 'C');
        AddField(copyFields, "NOTE", 'C');
        if (withScan)
        {
            CExtendData *scan = copyFields->AddSection(DataItem::FieldProperty);
            scan->AddStringItem(DataItem::fieldName, "SCAN");
            scan->AddCharItem(DataItem::fieldType, 'O');
            scan->AddSection(DataItem::CtrlFormatSection)->AddStringItem(DataItem::superiorResourceID, "NOTE");
        }
        server.SetRecordFile("format/release/format2/DD_COPIES.xml", copies.Get());
    }

    // The three form pages over the fixture's tables (a row gets the RUID "N<n>" when it comes without one).
    void ServeFormPages()
    {
        // The lambdas tableOf and filterOf are captured by value below, because the pages run long
        // after this function has returned. A dictionary other than DD_BOOKS is taken for COPIES.
        const auto tableOf = [](const FormsRequest &request) {
            return request.block->GetString(DataItem::dataDictionaryID) == "DD_BOOKS" ? std::string("BOOKS")
                                                                                      : std::string("COPIES");
        };
        const auto filterOf = [](const FormsRequest &request) {
            std::string text;
            request.block->GetStringByPath(text, DataItem::FilterSection, DataItem::stringData);
            return text;
        };
        // Turns the entries of the request into an INSERT. A generated RUID goes back in the
        // reply, which is how the form learns the id of its new row.
        server.SetPage("system/Form/AddForm.aspx", [this, tableOf](const FormsRequest &request) {
            std::string columns;
            std::string values;
            std::string ruid;
            CExtendDataArray entries;
            request.block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
            for (const RefPtr<CExtendData> &entry : entries)
            {
                const std::string name = entry->GetString(DataItem::fieldName);
                std::string value = entry->GetString(DataItem::fieldValue);
                // Applies to an empty RUID column alone. BOOKRUID is not filled in here, so a copy
                // is linked to its book only if the form sends the id it got for the book.
                if (name == "RUID" && value.empty())
                    value = ruid = "N" + std::to_string(++generated);
                columns += (columns.empty() ? "" : ",") + name;
                values += (values.empty() ? "" : ",") + Quote(value);
            }
            // A violated CHECK comes back as a negative result and becomes an error reply, which
            // the form has to treat as a failed table.
            if (server.Exec("INSERT INTO " + tableOf(request) + " (" + columns + ") VALUES (" + values + ")") < 0)
                return FormsServerFixture::ErrorReply(server.LastSqlError());
            RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
            if (!ruid.empty())
            {
                CExtendData *returned = reply->AddSection(DataItem::FieldValueSection);
                returned->AddStringItem(DataItem::fieldName, "RUID");
                returned->AddStringItem(DataItem::fieldValue, ruid.c_str());
            }
            return FormsServerFixture::Reply{reply, std::string()};
        });
        server.SetPage("system/Form/UpdateForm.aspx", [this, tableOf, filterOf](const FormsRequest &request) {
            std::string assignments;
            CExtendDataArray entries;
            request.block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
            for (const RefPtr<CExtendData> &entry : entries)
            {
                int flag = 0;
                entry->GetCharAsInt(DataItem::parameterType, flag, 0);
                // Flag 2 marks a changed field; the others are sent for information and are not
                // written. With no changed field the SET list is empty, the statement is invalid
                // and the page answers an error.
                if (flag == 2)
                    assignments += (assignments.empty() ? "" : ",") + entry->GetString(DataItem::fieldName) + "=" +
                                   Quote(entry->GetString(DataItem::fieldValue));
            }
            // An empty filter is refused before the statement is built, since an UPDATE without a
            // condition would change every row.
            if (filterOf(request).empty() ||
                server.Exec("UPDATE " + tableOf(request) + " SET " + assignments + " WHERE " + filterOf(request)) < 0)
                return FormsServerFixture::ErrorReply(server.LastSqlError());
            return FormsServerFixture::Reply{FormsServerFixture::NewReply(), std::string()};
        });
        server.SetPage("system/Form/DeleteForm.aspx", [this, tableOf, filterOf](const FormsRequest &request) {
            // The same rule as for updates: without a condition nothing is deleted. A condition
            // that matches no row is not an error, so a delete on an empty table succeeds.
            if (filterOf(request).empty() ||
                server.Exec("DELETE FROM " + tableOf(request) + " WHERE " + filterOf(request)) < 0)
                return FormsServerFixture::ErrorReply("refused");
            return FormsServerFixture::Reply{FormsServerFixture::NewReply(), std::string()};
        });
    }

    // A form over BOOKS with COPIES as its relation table, fed by the form's RUID and NOTE.
    RefPtr<CExtendDataSection> Format(bool withKeys = true)
    {
        RefPtr<CExtendDataSection> format = parsertest::NewFormat("F400", "图书");
        CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
        dictionary->AddSection(DataItem::MasterTableSection)->AddStringItem(DataItem::formatID, "DD_BOOKS");
        // Tests that want a record loaded at start set this entry to 'A' in their own copy of the
        // format.
        dictionary->AddCharItem(50005, 'C');
        // One query feeds the fields of both tables. The LEFT JOIN keeps a book that has no copy,
        // and the alias gives the qualified RUID column its plain field name.
        dictionary->AddStringItem(DataItem::SQL, "SELECT B.RUID AS RUID,PK1,PK2,TITLE,PERMISSIONTYPE,NOTE FROM BOOKS B "
                                                 "LEFT JOIN COPIES C ON C.BOOKRUID=B.RUID");
        // These table entries make the form save table by table. WholeFormat has none, and a form
        // over it is saved with a single request.
        CExtendData *master = dictionary->AddSection(DataItem::TablePropertySection);
        master->AddStringItem(DataItem::RUID, "masterTable");
        CExtendData *columns = master->AddSection(DataItem::FieldProperty);
        for (const char *name : {"RUID", "PK1", "PK2", "TITLE", "PERMISSIONTYPE"})
            columns->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::fieldName, name);
        CExtendData *relation = dictionary->AddSection(DataItem::TablePropertySection);
        relation->AddStringItem(DataItem::RUID, "R1");
        relation->AddStringItem(DataItem::dataDictionaryID, "DD_COPIES");
        CExtendData *relationColumns = relation->AddSection(DataItem::FieldProperty);
        // Pairs of table column and form field. BOOKRUID is filled from the form's RUID, so the
        // book has to be inserted first: its id is known only from the reply to that insert.
        for (const auto &[column, source] : {std::pair{"BOOKRUID", "RUID"}, std::pair{"NOTE", "NOTE"}})
        {
            CExtendData *entry = relationColumns->AddSection(DataItem::FieldProperty);
            entry->AddStringItem(DataItem::fieldName, column);
            entry->AddStringItem(DataItem::externalName, source);
        }
        CExtendData *fields = format->AddSection(DataItem::FieldValueSection);
        for (const char *name : {"RUID", "PK1", "PK2", "TITLE", "NOTE", "PERMISSIONTYPE"})
            if (withKeys || std::string(name).rfind("PK", 0) != 0)
                fields->AddSection(DataItem::FieldValueSection)->AddStringItem(DataItem::fieldName, name);
        return format;
    }

    // Runs a command the way a script on the page would, without arguments. In these tests 0 is
    // success, -1 a refusal or failure and 2 a cancelled page.
    std::int32_t Command(const char *name)
    {
        const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
        return form->InvokeMethod(form.Get(), name, call.Get(), nullptr, nullptr, 0, nullptr);
    }
    // A new record with the values, saved.
    std::int32_t SaveNew(const std::map<std::string, std::string> &values)
    {
        // NewForm starts the record afresh, so the helper can be used again on the same form. The
        // result of the save is returned unchecked, because some tests expect it to fail.
        EXPECT_EQ(Command("NewForm"), 0);
        for (const auto &[name, value] : values)
            EXPECT_EQ(form->SetRecordFieldValue(name, value), 0) << name;
        return Command("SaveForm");
    }
    // Picks the requests for one page in the order they arrived. Page names are compared without
    // regard to case, as the form need not spell them like the test.
    std::vector<FormsRequest> Requests(const std::string &page)
    {
        std::vector<FormsRequest> found;
        for (const FormsRequest &request : server.Log())
            if (EqualsNoCase(request.page, page))
                found.push_back(request);
        return found;
    }
    static std::string Filter(const FormsRequest &request)
    {
        std::string text;
        request.block->GetStringByPath(text, DataItem::FilterSection, DataItem::stringData);
        return text;
    }

    // Declared before the form, so it is destroyed after it and the server is still there while
    // the form goes.
    FormsServerFixture server;
    RefPtr<FormUnderTest> form = MakeRef<FormUnderTest>();
    // The last number given out, for generated ids and for row ids together; it starts anew with
    // each test's fixture.
    int generated = 0;
};
} // namespace

TEST_F(FormParserSaveTest, DeleteSendsTheKeyConditionAndAnnouncesTheKeyAsItWas)
{
    // SetRecordField puts a value in place as if it had been read. Together with mode 'R' the form
    // then holds an existing record, although the tables are empty.
    for (const auto &[name, value] : {std::pair{"RUID", "r1"}, std::pair{"PK1", "a"}, std::pair{"PK2", "2"}})
    {
        const std::string text = value;
        form->SetRecordField(name, &text);
    }
    form->SetMode('R');
    ASSERT_EQ(Command("deleteFORM"), 0) << form->GetErrorMessage();
    const std::vector<FormsRequest> deletes = Requests("system/Form/DeleteForm.aspx");
    // Two requests, the book first and then its copies, each with a condition of its own: the key
    // fields for BOOKS, the link column for COPIES.
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].block->GetString(DataItem::dataDictionaryID), "DD_BOOKS");
    EXPECT_EQ(Filter(deletes[0]), "PK1='a' AND PK2=2");
    EXPECT_EQ(deletes[1].block->GetString(DataItem::dataDictionaryID), "DD_COPIES");
    EXPECT_EQ(Filter(deletes[1]), "BOOKRUID='r1'");
    ASSERT_TRUE(form->lastDeleted);
    CExtendDataArray keys;
    // The announced record carries the key in its own section, so listeners can tell which record
    // went even though the form has emptied its fields by then.
    form->lastDeleted->CollectByPath(keys, DataItem::DataSourceProperty, DataItem::TablePropertySection,
                                     DataItem::RecordValue, DataItem::PrimaryKey, DataItem::FieldValueSection, -1);
    ASSERT_EQ(keys.size(), 2u);
    // The second entry is PK2 and still has the value "2" that the form held before the delete.
    EXPECT_EQ(keys[1]->GetString(DataItem::fieldValue), "2");
    EXPECT_EQ(form->FindRecordField("PK1")->GetString(DataItem::fieldValue), "");
    EXPECT_EQ(form->GetMode(), 'R');
}

TEST_F(FormParserSaveTest, AFormWithoutKeyValuesDeletesNothing)
{
    const RefPtr<FormUnderTest> keyless = MakeRef<FormUnderTest>();
    // The format has no PK1 and no PK2 field, so no key condition can be built. The form has to
    // stop there, without a request.
    keyless->SetCtrlFormat(Format(false).Get());
    keyless->InitParameters();
    keyless->SetMode('R');
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    EXPECT_EQ(keyless->InvokeMethod(keyless.Get(), "DeleteForm", call.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_TRUE(Requests("system/Form/DeleteForm.aspx").empty());
    EXPECT_NE(keyless->GetErrorMessage(), "");
}

TEST_F(FormParserSaveTest, ANewRecordGoesToBothTablesAndAChangeOnlyToTheChangedOne)
{
    // The form has no RUID at this point. The server numbers the book's row N1, and the form then
    // uses that id for the copy.
    ASSERT_EQ(SaveNew({{"PK1", "a"}, {"PK2", "2"}, {"TITLE", "红楼梦"}, {"NOTE", "一册"}}), 0)
        << form->GetErrorMessage();
    EXPECT_EQ(form->GetMode(), 'R');
    EXPECT_EQ(server.Scalar("SELECT RUID || '|' || TITLE FROM BOOKS WHERE PK1='a' AND PK2=2"), "N1|红楼梦");
    EXPECT_EQ(server.Scalar("SELECT BOOKRUID || '|' || NOTE FROM COPIES"), "N1|一册");
    std::string ruid;
    form->GetRecordFieldValue("RUID", ruid);
    EXPECT_EQ(ruid, "N1");
    // The row id goes as the server's RUID.
    const std::vector<FormsRequest> adds = Requests("system/Form/AddForm.aspx");
    ASSERT_EQ(adds.size(), 2u);
    // The first entry is the RUID column. The dictionary gives it type 'C', but it is sent as 'U'.
    const RefPtr<CExtendData> first =
        AdoptRef(adds[0].block->FindItemByPath(DataItem::FieldValueSection, DataItem::FieldValueSection, -1));
    ASSERT_TRUE(first);
    char type = 0;
    first->GetChar(DataItem::fieldType, type, 0);
    EXPECT_EQ(type, 'U');

    ASSERT_EQ(form->SetRecordFieldValue("TITLE", "石头记"), 0);
    // Counted from here, since saving the new record may have raised such events already.
    const int before = form->modifiedEvents;
    ASSERT_EQ(Command("SaveForm"), 0) << form->GetErrorMessage();
    const std::vector<FormsRequest> updates = Requests("system/Form/UpdateForm.aspx");
    // Only TITLE was changed, so BOOKS is updated and COPIES gets no request.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].block->GetString(DataItem::dataDictionaryID), "DD_BOOKS");
    EXPECT_EQ(Filter(updates[0]), "PK1='a' AND PK2=2");
    // The changed field carries the value the form read; the unchanged ones carry none.
    CExtendDataArray sentFields;
    updates[0].block->CollectByPath(sentFields, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    std::string readValues;
    for (const RefPtr<CExtendData> &entry : sentFields)
        if (const RefPtr<CExtendData> read = AdoptRef(entry->FindChild(DataItem::oldValue)))
            readValues += entry->GetString(DataItem::fieldName) + "=" + entry->GetString(DataItem::oldValue) + ";";
    EXPECT_EQ(readValues, "TITLE=红楼梦;");
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS"), "石头记");
    // The record read back is announced.
    EXPECT_GT(form->modifiedEvents, before);
    // After a successful save the new values are the stored ones, so the form no longer counts as
    // changed and the next SaveForm has nothing to send.
    EXPECT_EQ(form->IsRecordModified(), 0);
    EXPECT_EQ(form->GetMode(), 'R');

    // Nothing changed: nothing sent.
    ASSERT_EQ(Command("SaveForm"), 0);
    EXPECT_EQ(Requests("system/Form/UpdateForm.aspx").size(), 1u);
}

TEST_F(FormParserSaveTest, ARelationTableThatFailsLeavesTheDatabaseAsItWas)
{
    // The book is inserted first and succeeds, then the CHECK refuses the copy. The save takes the
    // book's row back and answers -1.
    EXPECT_EQ(SaveNew({{"PK1", "a"}, {"PK2", "2"}, {"TITLE", "红楼梦"}, {"NOTE", "bad"}}), -1);
    // The master row was undone: nobody hears of it.
    EXPECT_EQ(form->insertedEvents, 0);
    EXPECT_NE(form->GetErrorMessage(), "");
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS"), "0");
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM COPIES"), "0");
    // The form still holds a new record, since no row of it is left; another save would insert it
    // again.
    EXPECT_EQ(form->GetMode(), 'N');

    ASSERT_EQ(SaveNew({{"PK1", "b"}, {"PK2", "3"}, {"TITLE", "西游记"}, {"NOTE", "good"}}), 0);
    // One event for the whole record, although two tables were written.
    EXPECT_EQ(form->insertedEvents, 1);
    // Now both tables have a change. The title is written, the note is refused, and the title has
    // to be set back by a further update.
    ASSERT_EQ(form->SetRecordFieldValue("TITLE", "西游释厄传"), 0);
    ASSERT_EQ(form->SetRecordFieldValue("NOTE", "bad"), 0);
    EXPECT_EQ(Command("SaveForm"), -1);
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS"), "西游记");
    EXPECT_EQ(server.Scalar("SELECT NOTE FROM COPIES"), "good");
    // Every change names the value it replaces: the master row's, the relation row's, and the undo's,
    // which replaces what the save wrote.
    std::vector<std::string> reads;
    for (const FormsRequest &update : Requests("system/Form/UpdateForm.aspx"))
    {
        CExtendDataArray sent;
        update.block->CollectByPath(sent, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
        std::string named;
        for (const RefPtr<CExtendData> &entry : sent)
        {
            int flag = 0;
            entry->GetCharAsInt(DataItem::parameterType, flag, 0);
            const std::string name = entry->GetString(DataItem::fieldName);
            const RefPtr<CExtendData> read = AdoptRef(entry->FindChild(DataItem::oldValue));
            // Only changed fields count, and RUID is left aside. A field without an old value
            // shows as "(none)", so it makes the comparison fail visibly instead of dropping out
            // of the list.
            if (flag == 2 && !EqualsNoCase(name, "RUID"))
                named += name + "=" + (read ? entry->GetString(DataItem::oldValue) : std::string("(none)")) + ";";
        }
        reads.push_back(named);
    }
    // In order: the title's change names the title read, the note's change names "good", and the
    // undo names the title that the first update had just written.
    EXPECT_EQ(reads, (std::vector<std::string>{"TITLE=西游记;", "NOTE=good;", "TITLE=西游释厄传;"}));
}

TEST_F(FormParserSaveTest, AMasterRowThatCannotBeTakenBackIsTheFormsRecordAndIsNeverInsertedTwice)
{
    // The relation table refuses its row and the database refuses to delete the master row again.
    ASSERT_EQ(server.Exec("CREATE TRIGGER KEEP_BOOKS BEFORE DELETE ON BOOKS BEGIN SELECT RAISE(ABORT, 'kept'); END"),
              0);
    EXPECT_EQ(SaveNew({{"PK1", "a"}, {"PK2", "2"}, {"TITLE", "红楼梦"}, {"NOTE", "bad"}}), -1);
    EXPECT_NE(form->GetErrorMessage().find("没能撤销"), std::string::npos) << form->GetErrorMessage();
    // The book's row is in the database, so the form must hold an existing record. In mode 'N' the
    // next save would insert the book a second time.
    EXPECT_EQ(form->GetMode(), 'R');
    ASSERT_EQ(form->SetRecordFieldValue("NOTE", "good"), 0);
    // The result is left open; what matters is that the second save adds no second book.
    Command("SaveForm");
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS"), "1");
}

TEST_F(FormParserSaveTest, PermissionsChosenInTheDialogAreWrittenInOneTransactionWithEscapedValues)
{
    ASSERT_EQ(SaveNew({{"PK1", "a"}, {"PK2", "2"}, {"TITLE", "t"}, {"NOTE", "n"}}), 0);
    // The dialog gives the posts as one text, divided by an ideographic comma. The second id has a
    // quote in it to test the escaping.
    form->dialogAnswer = {{"recordPermissionType", "R"}, {"postIDs", "p1、p'2"}};
    ASSERT_EQ(Command("SetupRecordReadPermission"), 0) << form->GetErrorMessage();
    ASSERT_EQ(form->dialogs.size(), 1u);
    EXPECT_NE(form->dialogs[0].find("permissionType=2&permissionTableName=BOOKS_P_&recordPermissionType=A"),
              std::string::npos);
    std::string letters;
    form->GetRecordFieldValue("PERMISSIONTYPE", letters);
    // One letter per permission, with its number as the position counted from 0: reading is
    // permission 2, so the 'R' stands after two blanks.
    EXPECT_EQ(letters, "  R       ");

    ASSERT_EQ(Command("SaveForm"), 0) << form->GetErrorMessage();
    const std::vector<FormsRequest> transactions = Requests("system/DataSource/ExecTrans.aspx");
    ASSERT_EQ(transactions.size(), 1u);
    CExtendDataArray statements;
    transactions[0].block->CollectChildren(DataItem::SQL, statements);
    // One delete of the old rows and then one insert for each of the two posts. As one
    // transaction, a failure cannot leave the old rows deleted and the new ones half written.
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0]->AsText(), "DELETE FROM BOOKS_P_ WHERE RECORDID='N1' AND PERMISSIONTYPE=2");
    EXPECT_NE(statements[2]->AsText().find("'N1','p''2',2)"), std::string::npos) << statements[2]->AsText();
    // The stored id has a single quote again, so the doubling was only part of the statement.
    EXPECT_EQ(server.Scalar("SELECT GROUP_CONCAT(POSTID, ',') FROM BOOKS_P_ WHERE PERMISSIONTYPE=2"), "p1,p'2");
    // The edit waits in a parameter named after the permission's number and is removed once it has
    // been written.
    EXPECT_EQ(form->FindParameter("_recordPermission_2_"), nullptr);

    // A write that fails is reported and stays pending for the next save.
    form->dialogAnswer = {{"recordPermissionType", "R"}, {"postIDs", "p3"}};
    ASSERT_EQ(Command("SetupRecordReadPermission"), 0);
    ASSERT_GE(server.Exec("DROP TABLE BOOKS_P_"), 0);
    // Writes the pending edits without a save of the record, so the dropped table is the only
    // cause of the failure.
    EXPECT_EQ(form->UpdateRecordPermissions(), -1);
    EXPECT_NE(form->GetErrorMessage().find("保存记录权限错误"), std::string::npos);
    std::string pending;
    EXPECT_EQ(form->GetParameterValue("_recordPermission_2_", pending), 0);
    EXPECT_EQ(pending, "p3");

    // A cancelled page changes nothing.
    form->dialogResult = 0;
    // A cancelled page answers 2, which a caller can tell from success and from an error.
    EXPECT_EQ(Command("SetupRecordCtrlPermission"), 2);
}

TEST_F(FormParserSaveTest, ACommandFromADataThreadIsRefusedBeforeItTouchesThePage)
{
    EXPECT_EQ(Command("NewForm"), 0);
    ASSERT_EQ(form->SetRecordFieldValue("PK1", "z"), 0);
    std::int32_t result = 0;
    // The worker writes result through a reference; join makes sure it has finished before the
    // value is read.
    std::thread worker([&] { result = Command("SaveForm"); });
    worker.join();
    // The refusal names the command in its message. Nothing was sent, and the form is still in
    // mode 'N' with its new record.
    EXPECT_EQ(result, -1);
    EXPECT_NE(form->GetErrorMessage().find("SaveForm"), std::string::npos);
    EXPECT_TRUE(Requests("system/Form/AddForm.aspx").empty());
    EXPECT_EQ(form->GetMode(), 'N');
}

TEST_F(FormParserSaveTest, AFormLoadsItsRecordAtStartAndKeepsChangesWhenLeftWithoutSaving)
{
    ASSERT_GE(server.Exec("INSERT INTO BOOKS (RUID,PK1,PK2,TITLE,PERMISSIONTYPE,IPTYPE) "
                          "VALUES ('r9','k',7,'水浒传','','AB')"),
              0);
    // Format builds a new object on each call, so the changes below do not reach the format of the
    // fixture's form.
    RefPtr<CExtendDataSection> format = Format();
    const RefPtr<CExtendData> dictionary = AdoptRef(format->FindChild(DataItem::DataDictionarySection));
    dictionary->SetChar(50005, 'A');
    dictionary->SetChar(65020, 'C');
    // Declared as an input, the parameter is filled while the form starts.
    parsertest::DeclareInput(format.Get(), "_recordIPPermissionType_1");
    const RefPtr<FormUnderTest> loaded = MakeRef<FormUnderTest>();
    loaded->SetCtrlFormat(format.Get());
    loaded->InitParameters();
    EXPECT_EQ(loaded->GetMode(), 'R');
    std::string value;
    loaded->GetRecordFieldValue("TITLE", value);
    EXPECT_EQ(value, "水浒传");
    loaded->GetParameterValue("_recordIPPermissionType_1", value);
    // IPTYPE is "AB" and positions count from 0, so type 1 has the letter 'B'. Type 5 lies past
    // the end of the text and answers 'A'.
    EXPECT_EQ(value, "B");
    EXPECT_EQ(loaded->GetProperty("_recordIPPermissionType_5", value), 0);
    EXPECT_EQ(value, "A");
    EXPECT_EQ(loaded->GetProperty("_RecordState_", value), 0);
    // The state is 'R' while the loaded record is unchanged and becomes 'I' once a field has been
    // changed, further down.
    EXPECT_EQ(value, "R");
    EXPECT_EQ(loaded->GetProperty("DDRUID", value), 0);
    EXPECT_EQ(value, "DD_BOOKS");
    std::string sql;
    ASSERT_EQ(loaded->BuildSelectSQL(sql, 1), 0);
    // The condition has 24 characters, and only this tail is compared, so the test does not depend
    // on how the column list is written.
    EXPECT_EQ(sql.substr(sql.size() - 24), " WHERE PK1='k' AND PK2=7");

    // Left changed, the question finds no page window: nothing is saved and the change stays.
    ASSERT_EQ(loaded->SetRecordFieldValue("TITLE", "忠义水浒传"), 0);
    EXPECT_EQ(loaded->GetProperty("_RecordState_", value), 0);
    EXPECT_EQ(value, "I");
    EXPECT_EQ(loaded->OnLeaveForm(), 0);
    EXPECT_TRUE(Requests("system/Form/UpdateForm.aspx").empty());
    loaded->GetRecordFieldValue("TITLE", value);
    EXPECT_EQ(value, "忠义水浒传");
}

TEST_F(FormParserSaveTest, ANewRecordIsSavedEvenWhenItsPermissionsCannotBeWrittenAndTheEditStaysPending)
{
    EXPECT_EQ(Command("NewForm"), 0);
    // The permissions are set before the record has been saved, so there is no row yet to which
    // they could belong.
    form->dialogAnswer = {{"recordPermissionType", "A"}, {"postIDs", "p1"}};
    ASSERT_EQ(Command("SetupRecordRWPermission"), 0) << form->GetErrorMessage();
    // The set-up of an unsaved record names a fresh RUID; the form's own stays empty.
    ASSERT_EQ(form->dialogs.size(), 1u);
    EXPECT_NE(form->dialogs[0].find("&recordRUID=G1&"), std::string::npos) << form->dialogs[0];
    std::string ruid;
    form->GetRecordFieldValue("RUID", ruid);
    EXPECT_EQ(ruid, "");

    ASSERT_GE(server.Exec("DROP TABLE BOOKS_P_"), 0);
    for (const auto &[name, value] : {std::pair{"PK1", "c"}, std::pair{"PK2", "4"}, std::pair{"NOTE", "n"}})
        ASSERT_EQ(form->SetRecordFieldValue(name, value), 0);
    // The save answers -1 because of the permissions, but the book stays. Unlike a failed relation
    // table, a failed permission write does not undo the record.
    EXPECT_EQ(Command("SaveForm"), -1);
    EXPECT_NE(form->GetErrorMessage().find("保存记录权限错误"), std::string::npos) << form->GetErrorMessage();
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM BOOKS"), "1");
    // With mode 'R' the next save updates the row instead of inserting another, and the pending
    // edit is still there for it.
    EXPECT_EQ(form->GetMode(), 'R');
    std::string pending;
    EXPECT_EQ(form->GetParameterValue("_recordPermission_1_", pending), 0);
    EXPECT_EQ(pending, "p1");
}

namespace
{
TEST_F(FormParserSaveTest, AMasterTableNameThatIsNotAPlainNameIsNeverQueried)
{
    // The table name goes into SQL as it is and cannot be quoted like a value. A name that brings
    // its own WHERE has to be refused before a statement is built from it.
    ServeDictionaries("BOOKS WHERE 1=1 OR RUID");
    // A form of its own, so that it works from the dictionary just replaced.
    const RefPtr<FormUnderTest> other = MakeRef<FormUnderTest>();
    other->SetCtrlFormat(Format().Get());
    for (const auto &[name, value] : {std::pair{"PK1", "k"}, std::pair{"PK2", "7"}, std::pair{"RUID", "r1"}})
    {
        const std::string text = value;
        other->SetRecordField(name, &text);
    }
    // Marks where the log stands now, so that only requests sent by the calls below are searched.
    const std::size_t before = server.Log().size();
    std::string letters;
    EXPECT_EQ(other->GetRecordIPType(letters), -1);
    EXPECT_NE(other->GetErrorMessage().find("不合法的数据库对象名称"), std::string::npos) << other->GetErrorMessage();
    std::vector<std::string> ids;
    char letter = 0;
    // The answer is not checked. What counts is that this way of reading permissions sends no
    // statement with the bad name either.
    other->GetRecordPermission(0, letter, ids);
    for (std::size_t index = before; index < server.Log().size(); ++index)
    {
        std::string sql;
        // A request without a statement leaves the text empty and so passes the check.
        server.Log()[index].block->GetString(DataItem::SQL, sql);
        EXPECT_EQ(sql.find("WHERE 1=1"), std::string::npos) << sql;
    }
}
} // namespace

namespace
{
// A form over BOOKS without table entries: saved as a whole.
RefPtr<CExtendDataSection> WholeFormat()
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("F401", "整表单");
    CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
    // The master table is named, but there are no table entries to say which field belongs where;
    // the form sends its whole field list to this one table.
    dictionary->AddSection(DataItem::MasterTableSection)->AddStringItem(DataItem::formatID, "DD_BOOKS");
    dictionary->AddStringItem(DataItem::SQL, "SELECT RUID,PK1,PK2,TITLE FROM BOOKS");
    CExtendData *fields = format->AddSection(DataItem::FieldValueSection);
    for (const char *name : {"RUID", "PK1", "PK2", "TITLE"})
        fields->AddSection(DataItem::FieldValueSection)->AddStringItem(DataItem::fieldName, name);
    return format;
}

// A request's entries as "name:type:flag:mode", in order; attached entries beside the field list are
// prefixed with "root ".
std::string Entries(const FormsRequest &request)
{
    // An entry without a type shows '-', one without a flag or mode shows 0. A changed title thus
    // reads "TITLE:-:2:0".
    std::string text;
    const auto describe = [&](CExtendData *entry, const char *prefix) {
        int flag = 0;
        int mode = 0;
        char type = '-';
        entry->GetCharAsInt(DataItem::parameterType, flag, 0);
        entry->GetCharAsInt(DataItem::valueMode, mode, 0);
        entry->GetChar(DataItem::fieldType, type, '-');
        text += (text.empty() ? "" : ",") + std::string(prefix) + entry->GetString(DataItem::fieldName) + ":" + type +
                ":" + std::to_string(flag) + ":" + std::to_string(mode);
    };
    CExtendDataArray root;
    request.block->CollectChildren(DataItem::FieldValueSection, root);
    for (const RefPtr<CExtendData> &entry : root)
        if (!entry->GetString(DataItem::fieldName).empty())
            describe(entry.Get(), "root ");
    CExtendDataArray entries;
    request.block->CollectByPath(entries, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    for (const RefPtr<CExtendData> &entry : entries)
        describe(entry.Get(), "");
    return text;
}

TEST_F(FormParserSaveTest, AWholeFormIsInsertedAndUpdatedWithItsAttachedFieldsBesideTheFieldList)
{
    // Adds COVER to the dictionary. The form's format does not list it; it comes into the request
    // by way of TITLE.
    ServeDictionaries("BOOKS", true);
    const RefPtr<FormUnderTest> whole = MakeRef<FormUnderTest>();
    whole->SetCtrlFormat(WholeFormat().Get());
    whole->InitParameters();
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    ASSERT_EQ(whole->InvokeMethod(whole.Get(), "NewForm", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    for (const auto &[name, value] : {std::pair{"PK1", "w"}, std::pair{"PK2", "5"}, std::pair{"TITLE", "三国"}})
        ASSERT_EQ(whole->SetRecordFieldValue(name, value), 0);
    ASSERT_EQ(whole->InvokeMethod(whole.Get(), "SaveForm", call.Get(), nullptr, nullptr, 0, nullptr), 0)
        << whole->GetErrorMessage();
    const std::vector<FormsRequest> added = Requests("system/Form/AddForm.aspx");
    ASSERT_EQ(added.size(), 1u);
    // Unchanged values go with flag 1, changed ones with 2 and their attached fields beside the list; the
    // RUID column as the server's row id.
    EXPECT_EQ(Entries(added[0]), "root COVER:O:2:2,RUID:U:2:2,PK1:-:2:0,PK2:-:2:0,TITLE:-:2:0");
    // The row id the server made is the form's value, stored and current.
    std::string ruid;
    whole->GetRecordFieldValue("RUID", ruid);
    EXPECT_EQ(ruid, "N1");
    EXPECT_EQ(whole->FindRecordField("RUID")->GetString(DataItem::fieldValue), "N1");
    EXPECT_EQ(whole->GetMode(), 'R');

    ASSERT_EQ(whole->SetRecordFieldValue("TITLE", "三国演义"), 0);
    ASSERT_EQ(whole->InvokeMethod(whole.Get(), "SaveForm", call.Get(), nullptr, nullptr, 0, nullptr), 0)
        << whole->GetErrorMessage();
    const std::vector<FormsRequest> updated = Requests("system/Form/UpdateForm.aspx");
    ASSERT_EQ(updated.size(), 1u);
    // Every field goes, the RUID without the row-id rule; the key condition is the filter.
    EXPECT_EQ(Entries(updated[0]), "root COVER:O:2:2,RUID:-:1:0,PK1:-:1:0,PK2:-:1:0,TITLE:-:2:0");
    EXPECT_EQ(Filter(updated[0]), "PK1='w' AND PK2=5");
    // Scalar may give no value, for example when no row matches; value_or turns that into an empty
    // text, so the comparison fails plainly.
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE PK1='w'").value_or(""), "三国演义");
}

TEST_F(FormParserSaveTest, AnUpdateNeverSendsAColumnOfTypeI)
{
    ASSERT_GE(server.Exec("INSERT INTO BOOKS (RUID,PK1,PK2,TITLE,PERMISSIONTYPE) VALUES ('r5','p',1,'旧','AAAA')"), 0);
    RefPtr<CExtendDataSection> format = Format();
    CExtendDataArray columns;
    // The path leads through the table entries to their columns. The column entries have no type
    // of their own so far, and only PERMISSIONTYPE gets one.
    format->CollectByPath(columns, DataItem::DataDictionarySection, DataItem::TablePropertySection,
                          DataItem::FieldProperty, DataItem::FieldProperty, -1);
    for (const RefPtr<CExtendData> &column : columns)
        if (column->GetString(DataItem::fieldName) == "PERMISSIONTYPE")
            column->AddCharItem(DataItem::fieldType, 'I');
    // Loaded at start.
    AdoptRef(format->FindChild(DataItem::DataDictionarySection))->SetChar(50005, 'A');
    const RefPtr<FormUnderTest> loaded = MakeRef<FormUnderTest>();
    loaded->SetCtrlFormat(format.Get());
    loaded->InitParameters();
    ASSERT_EQ(loaded->GetMode(), 'R');
    ASSERT_EQ(loaded->SetRecordFieldValue("TITLE", "新"), 0);
    // Changed together with TITLE, so the save has something to send and the column is left out
    // because of its type, not for want of a change.
    ASSERT_EQ(loaded->SetRecordFieldValue("PERMISSIONTYPE", "BBBB"), 0);
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    ASSERT_EQ(loaded->InvokeMethod(loaded.Get(), "SaveForm", call.Get(), nullptr, nullptr, 0, nullptr), 0)
        << loaded->GetErrorMessage();
    const std::vector<FormsRequest> updated = Requests("system/Form/UpdateForm.aspx");
    ASSERT_FALSE(updated.empty());
    EXPECT_EQ(Entries(updated[0]).find("PERMISSIONTYPE"), std::string::npos) << Entries(updated[0]);
    // The row keeps "AAAA" although the form held "BBBB", while the title from the same save has
    // been written.
    EXPECT_EQ(server.Scalar("SELECT PERMISSIONTYPE FROM BOOKS WHERE RUID='r5'").value_or(""), "AAAA");
    EXPECT_EQ(server.Scalar("SELECT TITLE FROM BOOKS WHERE RUID='r5'").value_or(""), "新");
}
} // namespace

namespace
{
TEST_F(FormParserSaveTest, AKeyConditionMissingAKeyFieldWritesAndDeletesNothing)
{
    // Both books have PK1 'a'. A condition built from PK1 alone would hit both rows, so half a key
    // must count as no key.
    ASSERT_GE(server.Exec("INSERT INTO BOOKS (RUID,PK1,PK2,TITLE) VALUES ('r1','a',1,'一'),('r2','a',2,'二')"), 0);
    // The form holds PK1 but not PK2 of the composite key.
    RefPtr<CExtendDataSection> format = Format();
    CExtendDataArray fields;
    format->CollectByPath(fields, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
    // Renaming the field takes PK2 out of the form, while the dictionary goes on naming it as part
    // of the key.
    for (const RefPtr<CExtendData> &field : fields)
        if (field->GetString(DataItem::fieldName) == "PK2")
            field->SetString(DataItem::fieldName, "OTHER");
    const RefPtr<FormUnderTest> partial = MakeRef<FormUnderTest>();
    partial->SetCtrlFormat(format.Get());
    partial->InitParameters();
    for (const auto &[name, value] : {std::pair{"RUID", "r1"}, std::pair{"PK1", "a"}, std::pair{"TITLE", "一"}})
    {
        const std::string text = value;
        partial->SetRecordField(name, &text);
    }
    // Makes the record an existing one before TITLE is changed, so that SaveForm goes the way of
    // an update and needs the key condition.
    partial->SetMode('R');
    ASSERT_EQ(partial->SetRecordFieldValue("TITLE", "改"), 0);
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    EXPECT_EQ(partial->InvokeMethod(partial.Get(), "SaveForm", call.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(partial->InvokeMethod(partial.Get(), "DeleteForm", call.Get(), nullptr, nullptr, 0, nullptr), -1);
    // Neither the save nor the delete reached a row: both titles are as inserted.
    EXPECT_EQ(server.Scalar("SELECT GROUP_CONCAT(TITLE, ',') FROM BOOKS").value_or(""), "一,二");
    EXPECT_TRUE(Requests("system/Form/DeleteForm.aspx").empty());
}

TEST_F(FormParserSaveTest, AWholeFormSavedWithAPendingPermissionIsUpdatedNotInsertedAgain)
{
    const RefPtr<FormUnderTest> whole = MakeRef<FormUnderTest>();
    whole->SetCtrlFormat(WholeFormat().Get());
    whole->InitParameters();
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    ASSERT_EQ(whole->InvokeMethod(whole.Get(), "NewForm", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    whole->dialogAnswer = {{"recordPermissionType", "A"}, {"postIDs", "p1"}};
    ASSERT_EQ(whole->InvokeMethod(whole.Get(), "SetupRecordRWPermission", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    // With the table gone the permission write fails, but only after the book has been inserted.
    ASSERT_GE(server.Exec("DROP TABLE BOOKS_P_"), 0);
    for (const auto &[name, value] : {std::pair{"PK1", "w"}, std::pair{"PK2", "5"}, std::pair{"TITLE", "三国"}})
        ASSERT_EQ(whole->SetRecordFieldValue(name, value), 0);
    EXPECT_EQ(whole->InvokeMethod(whole.Get(), "SaveForm", call.Get(), nullptr, nullptr, 0, nullptr), -1);
    // The first save answers -1, and still the record counts as existing from here on.
    EXPECT_EQ(whole->GetMode(), 'R');
    ASSERT_EQ(whole->SetRecordFieldValue("TITLE", "三国志"), 0);
    // The result is not checked, as the pending permission can still not be written. The point is
    // that this save sends an update and no second AddForm.
    whole->InvokeMethod(whole.Get(), "SaveForm", call.Get(), nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Requests("system/Form/AddForm.aspx").size(), 1u);
    // One row with the later title: the second save found the row of the first.
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) || '|' || TITLE FROM BOOKS").value_or(""), "1|三国志");
}

TEST_F(FormParserSaveTest, ARelationUpdateTakesTheValuesTheServerGivesBack)
{
    ASSERT_EQ(SaveNew({{"PK1", "a"}, {"PK2", "2"}, {"TITLE", "红楼梦"}, {"NOTE", "一册"}}), 0);
    // The server keeps notes trimmed and says so in its reply.
    server.SetPage("system/Form/UpdateForm.aspx", [this](const FormsRequest &request) {
        // Replaces the ordinary update page after the record has been inserted. It writes to
        // COPIES whatever table is named, which fits because only NOTE is changed below.
        std::string filter;
        request.block->GetStringByPath(filter, DataItem::FilterSection, DataItem::stringData);
        if (filter.empty() || server.Exec("UPDATE COPIES SET NOTE='两册' WHERE " + filter) < 0)
            return FormsServerFixture::ErrorReply("refused");
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendData *returned = reply->AddSection(DataItem::FieldValueSection);
        returned->AddStringItem(DataItem::fieldName, "NOTE");
        returned->AddStringItem(DataItem::fieldValue, "两册");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    // The record is not read back this time: what the form holds comes from the reply alone.
    server.SetPage("system/datasource/selectrecordset.aspx",
                   [](const FormsRequest &) { return FormsServerFixture::ErrorReply("busy"); });
    // Sent with blanks and stored without them, so the form's text and the server's differ unless
    // the reply is taken over.
    ASSERT_EQ(form->SetRecordFieldValue("NOTE", " 两册 "), 0);
    ASSERT_EQ(Command("SaveForm"), 0) << form->GetErrorMessage();
    EXPECT_EQ(server.Scalar("SELECT NOTE FROM COPIES").value_or(""), "两册");
    std::string note;
    form->GetRecordFieldValue("NOTE", note);
    EXPECT_EQ(note, "两册");
    // The stored value is checked beside the current one: both must follow the reply, or the form
    // would differ from the row it has just saved.
    EXPECT_EQ(form->FindRecordField("NOTE")->GetString(DataItem::fieldValue), "两册");
}

TEST_F(FormParserSaveTest, AFieldAttachedToARelationColumnTakesTheValueTheServerGivesBack)
{
    // The relation table's SCAN is an attached object of its NOTE column; the form holds a SCAN field too.
    ASSERT_GE(server.Exec("ALTER TABLE COPIES ADD COLUMN SCAN TEXT"), 0);
    ServeDictionaries("BOOKS", false, true);
    RefPtr<CExtendDataSection> format = Format();
    AdoptRef(format->FindChild(DataItem::FieldValueSection))
        ->AddSection(DataItem::FieldValueSection)
        ->AddStringItem(DataItem::fieldName, "SCAN");
    // Takes the place of the fixture's form, so that SaveNew and Command work on the form with the
    // SCAN field.
    form = MakeRef<FormUnderTest>();
    form->SetCtrlFormat(format.Get());
    form->InitParameters();
    ASSERT_EQ(SaveNew({{"PK1", "a"}, {"PK2", "2"}, {"TITLE", "红楼梦"}, {"NOTE", "一册"}}), 0)
        << form->GetErrorMessage();

    // The server files the new scan of the copies under a name of its own and says so in its reply.
    server.SetPage("system/Form/UpdateForm.aspx", [this](const FormsRequest &request) {
        std::string filter;
        request.block->GetStringByPath(filter, DataItem::FilterSection, DataItem::stringData);
        if (filter.empty() || server.Exec("UPDATE COPIES SET NOTE='两册',SCAN='scan-7' WHERE " + filter) < 0)
            return FormsServerFixture::ErrorReply("refused");
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendData *returned = reply->AddSection(DataItem::FieldValueSection);
        // Written in lower case on purpose: the form has to find its field SCAN whatever the case
        // of the name in the reply.
        returned->AddStringItem(DataItem::fieldName, "scan");
        returned->AddStringItem(DataItem::fieldValue, "scan-7");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    ASSERT_EQ(form->SetRecordFieldValue("NOTE", "两册"), 0);
    ASSERT_EQ(Command("SaveForm"), 0) << form->GetErrorMessage();
    const std::vector<FormsRequest> updated = Requests("system/Form/UpdateForm.aspx");
    ASSERT_EQ(updated.size(), 1u);
    // Only NOTE was set, yet SCAN is sent as changed too, because it is attached to that column.
    EXPECT_NE(Entries(updated[0]).find("SCAN:O:2:2"), std::string::npos) << Entries(updated[0]);
    std::string value;
    form->GetRecordFieldValue("SCAN", value);
    EXPECT_EQ(value, "scan-7");
    // The value given back for an attached field is taken over like that of an ordinary column, as
    // the current and as the stored value.
    EXPECT_EQ(form->FindRecordField("SCAN")->GetString(DataItem::fieldValue), "scan-7");
}
} // namespace
