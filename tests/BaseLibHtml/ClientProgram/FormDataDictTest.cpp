// The data dictionary of a form format: fields with their records and descriptions, names, key fields,
// relation tables, and loading from the web server.

#include <gtest/gtest.h>

#include "BaseLib/ClientProgram/FormDataDict.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::NewSection;

// Builds the record shared by the tests: three fields, a primary key over two of them and two
// relation tables. Each call makes a new record, so a test can add a formatID or a broken field
// without touching the others. No formatID is set here, which the first name check depends on.
RefPtr<CExtendDataSection> NewBooksFormat()
{
    RefPtr<CExtendDataSection> format = NewSection(DataItem::RootSection);
    format->AddStringItem(DataItem::tableName, "BOOKS");
    format->AddStringItem(DataItem::dataSourceID, "LIB");
    format->AddStringItem(DataItem::externalName, "图书");
    CExtendData *fields = format->AddSection(DataItem::FieldProperty);
    // The order fixes the indexes the tests use: CODE is 0, TITLE is 1 and the lower-case "code"
    // is 2. The third entry repeats the first name in another case, so a look-up by name must stop
    // at index 0, while its external name still leads to index 2.
    for (const auto &[name, external, type] : {std::tuple{"CODE", "编号", 'N'}, std::tuple{"TITLE", "题名", 'C'},
                                               std::tuple{"code", "重复", 'C'}})
    {
        CExtendData *field = fields->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name);
        field->AddStringItem(DataItem::externalName, external);
        field->AddCharItem(DataItem::fieldType, type);
    }
    CExtendData *key = format->AddSection(DataItem::PrimaryKey);
    key->AddStringItem(DataItem::RUID, "PK_BOOKS");
    // A key over several fields repeats the fieldName item within one section, so the second call
    // has to add to the first and not replace it. The order CODE, TITLE is the order in which the
    // key fields are expected back.
    key->AddStringItem(DataItem::fieldName, "CODE");
    key->AddStringItem(DataItem::fieldName, "TITLE");
    CExtendData *relations = format->AddSection(DataItem::RelationTableSection);
    // R2 has an empty dictionary id on purpose: the table itself can be found, but asking for its
    // dictionary must fail.
    for (const auto &[ruid, dictionary] : {std::pair{"R1", "DD_COPIES"}, std::pair{"R2", ""}})
    {
        CExtendData *relation = relations->AddSection(DataItem::RelationTableSection);
        relation->AddStringItem(DataItem::RUID, ruid);
        relation->AddStringItem(DataItem::dataDictionaryID, dictionary);
    }
    return format;
}

class FormDataDictTest : public testsupport::IsolatedTest
{
};

TEST_F(FormDataDictTest, FieldsNamesKeysAndRelationTables)
{
    CFormDataDict dictionary;
    const RefPtr<CExtendDataSection> format = NewBooksFormat();
    dictionary.Attach(format.Get());
    // Stops the test on a wrong count, because the entries at index 1 are dereferenced below
    // without a null check.
    ASSERT_EQ(dictionary.GetFieldCount(), 3);
    EXPECT_EQ(dictionary.GetName(), "BOOKS"); // no formatID: the table name
    EXPECT_EQ(dictionary.GetDataSourceID(), "LIB");
    EXPECT_EQ(dictionary.GetFieldInfoAt(1)->GetFieldName(), "TITLE");
    EXPECT_EQ(dictionary.GetFieldAt(1)->GetString(DataItem::fieldName), "TITLE");
    // Valid indexes run from 0 to 2. One past the end and a negative index both give null and do
    // not throw.
    EXPECT_EQ(dictionary.GetFieldAt(3), nullptr);
    EXPECT_EQ(dictionary.GetFieldInfoAt(-1), nullptr);

    // Qualifiers dropped up to the last dot, case ignored, the first of two equal names.
    EXPECT_EQ(dictionary.FindFieldRecord("S.BOOKS.code", 0), dictionary.GetFieldAt(0));
    // The second argument picks what is compared: 0 the fieldName, 1 the externalName. "B.题名" with
    // 1 loses its "B." and matches the external name of index 1.
    EXPECT_EQ(dictionary.FindField("Title", 0), dictionary.GetFieldInfoAt(1));
    EXPECT_EQ(dictionary.FindField("B.题名", 1), dictionary.GetFieldInfoAt(1));
    EXPECT_EQ(dictionary.FindFieldRecord("重复", 1), dictionary.GetFieldAt(2));
    EXPECT_EQ(dictionary.FindField("AUTHOR", 0), nullptr);
    EXPECT_EQ(dictionary.FindField("CODE", 0)->GetType(), 'N');

    // The starting entry shows that the key fields are appended: the caller's list is not cleared,
    // so KEPT stays in front.
    std::vector<std::string> keys{"KEPT"};
    dictionary.GetPrimaryKeyFields(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"KEPT", "CODE", "TITLE"}));

    std::string id = "old";
    EXPECT_EQ(dictionary.GetRelationDataDictID("R1", id), 0);
    EXPECT_EQ(id, "DD_COPIES");
    EXPECT_NE(dictionary.FindRelationTable("R2"), nullptr);
    // The table R2 exists, yet its empty dictionary id counts as a failure, just like the unknown
    // table R9. After the two failed calls the id is empty, so the DD_COPIES found before does not
    // linger in the caller's string.
    EXPECT_EQ(dictionary.GetRelationDataDictID("R2", id), -1);
    EXPECT_EQ(dictionary.FindRelationTable("R9"), nullptr);
    EXPECT_EQ(dictionary.GetRelationDataDictID("R9", id), -1);
    EXPECT_EQ(id, "");
    std::string external;
    EXPECT_EQ(dictionary.GetExternalName(external), 0);
    EXPECT_EQ(external, "图书");

    // Detached: no fields and no table, while the name and the data source stay.
    format->AddStringItem(DataItem::formatID, "DD_BOOKS");
    dictionary.Attach(format.Get());
    // Once the record has a formatID it wins over the table name, which is still BOOKS.
    EXPECT_EQ(dictionary.GetName(), "DD_BOOKS");
    dictionary.Attach(nullptr);
    EXPECT_EQ(dictionary.GetFieldCount(), 0);
    EXPECT_EQ(dictionary.GetTableName(), "");
    EXPECT_EQ(dictionary.GetName(), "DD_BOOKS");
    EXPECT_EQ(dictionary.GetDataSourceID(), "LIB");
    EXPECT_EQ(dictionary.GetExternalName(external), -1);
    // Needed because GetPrimaryKeyFields appends: the three names from above would otherwise still
    // be in the list.
    keys.clear();
    dictionary.GetPrimaryKeyFields(keys);
    EXPECT_TRUE(keys.empty());
}

// A record with no field section at all attaches without an error and simply has zero fields, so
// index 0 is already out of range. Compare the field without a name in the next test, which is
// refused.
TEST_F(FormDataDictTest, AFormatWithoutFieldsHasNone)
{
    CFormDataDict dictionary;
    const RefPtr<CExtendDataSection> format = NewSection(DataItem::RootSection);
    format->AddStringItem(DataItem::tableName, "EMPTY");
    dictionary.Attach(format.Get());
    EXPECT_EQ(dictionary.GetFieldCount(), 0);
    EXPECT_EQ(dictionary.GetFieldAt(0), nullptr);
    EXPECT_EQ(dictionary.GetFieldInfoAt(0), nullptr);
}

TEST_F(FormDataDictTest, LoadingReportsWhatWentWrong)
{
    testsupport::FormsServerFixture server;
    const RefPtr<CExtendDataSection> good = NewBooksFormat();
    server.SetRecordFile("format/release/format2/BOOKS.xml", good.Get());
    CFormDataDict loaded;
    ASSERT_EQ(loaded.LoadFromURL(server.URL("format/release/format2/BOOKS.xml")), 0) << loaded.GetErrorMessage();
    EXPECT_EQ(loaded.GetFieldCount(), 3);

    const RefPtr<CExtendDataSection> nameless = NewBooksFormat();
    const RefPtr<CExtendData> fields = AdoptRef(nameless->FindChild(DataItem::FieldProperty));
    // The fourth field has an external name but no fieldName. The three good fields before it do
    // not help: one such field makes the whole load fail.
    fields->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::externalName, "无名");
    server.SetRecordFile("format/release/format2/BAD.xml", nameless.Get());
    CFormDataDict bad;
    EXPECT_EQ(bad.LoadFromURL(server.URL("format/release/format2/BAD.xml")), -1);
    EXPECT_EQ(bad.GetErrorMessage(), "创建字段属性有错误：没有字段名称");
    // The same record given to Attach directly raises CThrow, whereas LoadFromURL turns the
    // failure into -1 and a message. Callers of Attach must be ready for the exception.
    EXPECT_THROW(bad.Attach(nameless.Get()), CThrow);

    CFormDataDict missing;
    EXPECT_EQ(missing.LoadFromURL(server.URL("format/release/format2/NONE.xml")), -1);
    EXPECT_FALSE(missing.GetErrorMessage().empty());
}
} // namespace
