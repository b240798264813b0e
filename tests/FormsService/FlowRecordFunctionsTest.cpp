// A page's program flow writing records through the forms service program, over SQLite and PostgreSQL:
// "InsertRecord", "UpdateRecord" and "DeleteRecord" by name and as the system operations 65140-65142, a
// binary field among the values, and the rows the database then holds.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/SystemAddress.h"
#include "Platform/CodePage.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/FormsHost/LocalPostgres.h"
#include "tests/FormsService/TestDatabases.h"
#include "tests/support/ProcessOutput.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// This file's texts are compiled as GBK, the clients' code page.
const std::string kConditionRefused = "服务器不能按这个条件找出要修改的记录：";

// Gives the tests one entry for both ways a flow starts a record function, so the same call record
// can go down either path and the results can be compared.
class FlowParser : public CWindowParser
{
public:
    // A function by name, or by its system operation number when one is given.
    std::int32_t Run(const std::string &function, int operation, CExtendData *callRecord)
    {
        // A number other than 0 wins and the function name is then ignored: Run("InsertRecord",
        // 65140, ...) goes by the number alone.
        if (operation != 0)
            return ExecSystemOperation(this, operation, callRecord, nullptr, nullptr, 0);
        return InvokeMethod(this, function, callRecord, nullptr, nullptr, 0, nullptr);
    }
};

struct FieldValue
{
    std::string name;
    std::string value;
    char type = 0; // the item's own type letter, 0 for none
};

// Each test starts its own service process in a fresh folder. The parser reaches that service
// through the system URL, while database is a second, direct connection that reads the stored rows
// without passing through the service.
class FlowRecordFunctionsTest : public testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite() { InitExtendDataDictionary(); }
    void SetUp() override
    {
        parsertest::EnsureParserClasses();
        ASSERT_TRUE(folder.isValid());
        QStringList arguments{"--data", folder.path() + "/data"};
        std::string reason;
        if (GetParam() == "postgres")
        {
            // The service finds the demonstration's tables made afresh and keeps them.
            database = testdatabases::OpenDemoDatabase("postgres", reason);
            // Skipping here leaves SetUp before the process starts; TearDown still runs, which is
            // why it checks the process state first.
            if (!database)
                GTEST_SKIP() << "no PostgreSQL for this test: " << reason;
            arguments << "--postgres" << testdatabases::SharedPostgres(reason)->Connection();
        }
        service.start(PROGRAM_FOLDER "/forms-service", arguments);
        ASSERT_TRUE(service.waitForStarted());
        const std::string systemURL = WaitForLine("listening on ");
        ASSERT_FALSE(systemURL.empty()) << service.readAllStandardError().toStdString();
        // The SQLite file lies in the service's own data folder, so it is opened only after the
        // service reports that it listens. PostgreSQL goes the other way round: its tables must be
        // ready before the service starts.
        if (GetParam() == "sqlite")
            database = formsservice::OpenSqliteDatabase((folder.path() + "/data/forms.sqlite").toStdString(), reason);
        ASSERT_TRUE(database) << reason;
        SetProcessSystemURL(systemURL);
        parser = MakeRef<FlowParser>();
    }
    void TearDown() override
    {
        // The URL is not held by the fixture, so it is cleared here; otherwise it would still name
        // this test's stopped service afterwards.
        SetProcessSystemURL("");
        if (service.state() != QProcess::NotRunning)
        {
            service.terminate();
            service.waitForFinished(10000);
        }
    }

    std::string WaitForLine(const std::string &prefix) { return testsupport::WaitForPrintedLine(service, prefix); }

    // An expression item that reads a page parameter holding the value.
    void AddValueItem(CExtendData *expression, const std::string &value)
    {
        // The counter gives each value its own page parameter (value1, value2, ...), so a later
        // call in the same test does not overwrite what an earlier call's expressions read.
        const std::string name = "value" + std::to_string(++m_values);
        parser->SetParameterValue(name, value);
        parsertest::AddItem(expression, 'D', name);
    }
    void AddValue(CExtendData *owner, const std::string &value)
    {
        AddValueItem(owner->AddSection(DataItem::ExpressionSection), value);
    }

    // A call whose parameter 0 is a record value of the dictionary: the fields' values, and the records
    // named by field = value pairs, or by a condition text as a designer writes one.
    RefPtr<CExtendDataSection> RecordCall(const std::string &dictionary, const std::vector<FieldValue> &fields,
                                          const std::vector<std::pair<std::string, std::string>> &where = {},
                                          const std::string &conditionText = {})
    {
        // The single empty parameter is there only to carry the record value section.
        RefPtr<CExtendDataSection> call = parsertest::CallRecord({""});
        CExtendData *record = GetCallParameter(0, call.Get())->AddSection(DataItem::RecordValue);
        record->AddStringItem(DataItem::dataDictionaryID, dictionary.c_str());
        CExtendData *list = record->AddSection(DataItem::FieldValueSection);
        for (const FieldValue &field : fields)
        {
            // The list and its entries use the same section id, one nested in the other; the
            // filter and its conditions below are built the same way.
            CExtendData *entry = list->AddSection(DataItem::FieldValueSection);
            entry->AddStringItem(DataItem::fieldName, field.name.c_str());
            if (field.type != 0)
                entry->AddCharItem(DataItem::fieldType, field.type);
            AddValue(entry, field.value);
        }
        // An insert names no records, so it gets no filter section at all rather than an empty
        // one.
        if (!where.empty() || !conditionText.empty())
        {
            CExtendData *filter = record->AddSection(DataItem::FilterSection);
            if (!conditionText.empty())
                AddValue(filter, conditionText);
            for (const auto &[name, value] : where)
            {
                CExtendData *condition = filter->AddSection(DataItem::FilterSection);
                condition->AddStringItem(DataItem::fieldName, name.c_str());
                // Operator 0 is the equality that the where pairs stand for.
                condition->AddEmptyItem(DataItem::relativeOperator)->SetInt1Value(0);
                // A condition's value item sits directly in a field value section, without the
                // expression section that AddValue would put around it.
                AddValueItem(condition->AddSection(DataItem::FieldValueSection), value);
            }
        }
        return call;
    }

    std::string Scalar(const std::string &sql, const formsservice::BoundValues &values = {})
    {
        // The marker keeps a missing row apart from an empty text or a count of "0".
        return database->Scalar(sql, values).value_or("<none>");
    }
    std::string Sketch(const std::string &ruid)
    {
        return QByteArray::fromBase64(
                   QByteArray::fromStdString(Scalar("SELECT SKETCH FROM BOOKNOTES WHERE RUID=?", {ruid})))
            .toStdString();
    }

    // Members are destroyed in reverse order, so the database connection closes and the process
    // object goes before the folder is removed. Keep folder declared first.
    QTemporaryDir folder;
    QProcess service;
    std::unique_ptr<formsservice::FormsDatabase> database;
    RefPtr<FlowParser> parser;
    int m_values = 0;
};

TEST_P(FlowRecordFunctionsTest, AFlowInsertsUpdatesAndDeletesRecordsThroughTheService)
{
    // By name and by number alike.
    for (const bool byNumber : {false, true})
    {
        SCOPED_TRACE(byNumber ? "system operations" : "functions by name");
        // Both passes share one database, so each works on its own book and the second does not
        // meet records the first has changed.
        const std::string book = byNumber ? "B05" : "B02";
        // Bytes such as 0xff are not valid UTF-8, so the sketch comes back equal only if it is
        // carried as binary and not converted as text.
        const std::string sketch = byNumber ? "\x89PNG\r\n\x1a\xff\x01" : "\xff\xfe\x80 sketch";

        // A new note with its sketch: the key the service made comes back to the page.
        const RefPtr<CExtendDataSection> insert =
            RecordCall("DD_BOOKNOTES", {{"BOOKRUID", book}, {"NOTE", "读后感"}, {"SKETCH", sketch}});
        // The path ends with -1. AdoptRef takes over the reference the lookup returns instead of
        // adding another.
        const RefPtr<CExtendData> record =
            AdoptRef(GetCallParameter(0, insert.Get())->FindItemByPath(DataItem::RecordValue, -1));
        CExtendData *output =
            record->AddSection(DataItem::NewSection)->AddSection(parseritem::ParameterSection);
        // The names read crosswise: paramName holds the record's field, RUID, and fieldName the
        // page parameter that receives it, newRUID.
        output->AddStringItem(DataItem::paramName, "RUID");
        output->AddStringItem(DataItem::fieldName, "newRUID");
        output->AddInt4Item(5059, 'D');
        // Emptied first, so a text found there after the call can only have come from the insert.
        parser->SetParameterValue("newRUID", "");
        ASSERT_EQ(parser->Run("InsertRecord", byNumber ? 65140 : 0, insert.Get()), 0) << parser->GetErrorMessage();
        std::string note;
        ASSERT_EQ(parser->GetParameterValue("newRUID", note), 0);
        ASSERT_FALSE(note.empty());
        EXPECT_EQ(Scalar("SELECT BOOKRUID FROM BOOKNOTES WHERE RUID=?", {note}), book);
        EXPECT_EQ(Scalar("SELECT NOTE FROM BOOKNOTES WHERE RUID=?", {note}), platform::ToUtf8("读后感"));
        EXPECT_EQ(Sketch(note), sketch);

        // The book's title, computed, replaces the stored one without a read value.
        const std::string title = byNumber ? "儒林外史新编" : "西游释厄传";
        // The numbers do not follow the order of the steps: update is 65142 and delete 65141. The
        // temporary call record lives until the whole expression ends, so the raw pointer stays
        // valid during Run.
        ASSERT_EQ(parser->Run("UpdateRecord", byNumber ? 65142 : 0,
                              RecordCall("DD_BOOKS", {{"TITLE", title}}, {{"RUID", book}}).Get()),
                  0)
            << parser->GetErrorMessage();
        EXPECT_EQ(Scalar("SELECT TITLE FROM BOOKS WHERE RUID=?", {book}), platform::ToUtf8(title));

        // The note's sketch redrawn, named by the book it belongs to.
        const std::string redrawn = sketch + "\x7f\xee";
        // The insert sent SKETCH without a type letter; here it carries 'B'. Both must end up
        // stored as the same base64 form.
        ASSERT_EQ(parser->Run("UpdateRecord", byNumber ? 65142 : 0,
                              RecordCall("DD_BOOKNOTES", {{"SKETCH", redrawn, 'B'}}, {{"BOOKRUID", book}}).Get()),
                  0)
            << parser->GetErrorMessage();
        EXPECT_EQ(Sketch(note), redrawn);

        ASSERT_EQ(parser->Run("DeleteRecord", byNumber ? 65141 : 0,
                              RecordCall("DD_BOOKNOTES", {}, {{"BOOKRUID", book}}).Get()),
                  0)
            << parser->GetErrorMessage();
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKNOTES WHERE RUID=?", {note}), "0");
    }
}

TEST_P(FlowRecordFunctionsTest, AnUpdateChangesEveryRecordItsConditionNamesAndARefusedConditionSaysSo)
{
    ASSERT_EQ(parser->Run("UpdateRecord", 0,
                          RecordCall("DD_BOOKS", {{"AUTHOR", "佚名"}}, {{"CATEGORY", "散文"}}).Get()),
              0)
        << parser->GetErrorMessage();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS WHERE AUTHOR=?", {platform::ToUtf8("佚名")}), "3");
    // The same count with and without the category shows that no book outside it was changed.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS WHERE AUTHOR=? AND CATEGORY=?",
                     {platform::ToUtf8("佚名"), platform::ToUtf8("散文")}),
              "3");

    // Taken as written, OR 1=1 would match every book. The call must fail with -1, and the message
    // must start with the refusal text (rfind at position 0), whatever detail follows.
    EXPECT_EQ(parser->Run("UpdateRecord", 65142,
                          RecordCall("DD_BOOKS", {{"AUTHOR", "坏"}}, {}, "TITLE = upper(TITLE) OR 1=1").Get()),
              -1);
    EXPECT_EQ(parser->GetErrorMessage().rfind(kConditionRefused, 0), 0u) << parser->GetErrorMessage();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS WHERE AUTHOR=?", {platform::ToUtf8("坏")}), "0");

    ASSERT_EQ(parser->Run("DeleteRecord", 0, RecordCall("DD_BOOKS", {}, {{"CATEGORY", "诗歌"}}).Get()), 0)
        << parser->GetErrorMessage();
    // The demonstration has 24 books and three of them are in the deleted category, which leaves
    // 21.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BOOKS"), "21");
}

// SetUp compares these exact texts; a value it does not know would open no database and fail
// there. The lambda uses the value itself as the end of the test's name, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, FlowRecordFunctionsTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });
} // namespace
