// The grid's query built apart from any page: the SELECT text of a plain table description.

#include "BaseLib/HtmlCtrl/DataGridQuery.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace datagrid;

namespace
{
// A null table or data source leaves its item out of the description altogether, which is how the
// cases below ask for a missing one. Field sections are added in list order, and that order is the
// order of the columns in the SELECT.
RefPtr<CExtendData> TableDictionary(const char *table, const char *dataSource, const std::vector<const char *> &fields)
{
    RefPtr<CExtendData> dictionary = NewExtendDataSection(kRootSection);
    CExtendData *description = dictionary->AddSection(kTablePropertySection);
    if (table != nullptr)
        description->SetString(kTableName, table);
    if (dataSource != nullptr)
        description->SetString(kDataSourceID, dataSource);
    for (const char *field : fields)
        description->AddSection(kFieldProperty)->SetString(kFieldName, field);
    return dictionary;
}
} // namespace

TEST(DataGridQueryTest, APlainTableGivesItsSelectTextAndDataSource)
{
    CHtmlElement owner;
    // A description without a data source is expected to give "system", and it gives it even where
    // the missing table name makes the build fail with -1.
    const struct
    {
        RefPtr<CExtendData> dictionary;
        std::int32_t result;
        const char *select;
        const char *dataSource;
        const char *error;
    } cases[] = {
        {TableDictionary("BOOKS", nullptr, {"RUID", "TITLE"}), 0, "SELECT RUID,TITLE FROM BOOKS", "system", ""},
        {TableDictionary("BOOKS", "DS1", {"RUID"}), 0, "SELECT RUID FROM BOOKS", "DS1", ""},
        {TableDictionary(nullptr, nullptr, {"RUID"}), -1, "", "system", ""},
        {TableDictionary("BOOKS", nullptr, {"RUID", ""}), -1, "", "system", "从数据库取值的第 1 个字段没有提供字段名"},
        {NewExtendDataSection(kRootSection), -1, "", "", ""},
    };
    for (const auto &item : cases)
    {
        // Made anew for each case, so that no builder or condition is carried from one description
        // to the next.
        CDataGridQuery query(owner);
        // The owner is shared by the cases, so the error text of a failed case has to go before
        // the next one is compared.
        owner.SetErrorMessage("");
        std::string select;
        std::string dataSource;
        std::string server;
        EXPECT_EQ(query.BuildSelect(item.dictionary.Get(), select, dataSource, server), item.result) << item.select;
        EXPECT_EQ(select, item.select);
        EXPECT_EQ(dataSource, item.dataSource) << item.select;
        EXPECT_EQ(owner.GetErrorMessage(), item.error) << item.select;
        // A plain table yields text alone: neither a builder nor a condition is expected, whether
        // the build succeeds or fails.
        EXPECT_EQ(query.Builder(), nullptr);
        EXPECT_EQ(query.Condition(), "");
    }
}
