// The fields of records read for a record-set query are named after the query's own field descriptions:
// the table part before the first "." goes, the external name comes along; only a record-set query
// (dsType 1) with as many descriptions as fields renames anything.

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlCtrl/QueryFieldNames.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Description = std::pair<const char *, const char *>;

// A negative dsType leaves item 5059 out altogether, so the -1 case stands for a query that names
// no type, as opposed to one with type 0.
RefPtr<CExtendDataSection> Dictionary(int dsType, const std::vector<Description> &descriptions)
{
    auto dictionary = MakeRef<CExtendDataSection>();
    dictionary->SetID(25006);
    if (dsType >= 0)
        dictionary->AddInt4Item(5059, dsType);
    // The descriptions lie three sections deep, and the innermost list has the same id, 23009, as
    // the descriptions added to it.
    CExtendData *list = dictionary->AddSection(23004)->AddSection(23030)->AddSection(23009);
    for (const auto &[name, external] : descriptions)
    {
        CExtendData *field = list->AddSection(23009);
        field->AddStringItem(3010, name);
        field->AddStringItem(153, external);
    }
    return dictionary;
}
} // namespace

TEST(QueryFieldNamesTest, NamesComeFromTheQuerysOwnDescriptions)
{
    const std::vector<Description> both = {{"B.TITLE", "题名"}, {"CODE", "编号"}};
    struct Case
    {
        int dsType;
        std::vector<Description> descriptions;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::vector<std::pair<std::string, std::string>> unchanged = {{"F1", ""}, {"F2", ""}};
    // The cut is at the first dot: "BOOKS.A.B" becomes "A.B", ".C" with its empty table part
    // becomes "C", and "CODE" has no dot and stays whole. One description for two fields renames
    // neither, not even the first.
    const Case cases[] = {
        {1, both, {{"TITLE", "题名"}, {"CODE", "编号"}}},
        {1, {{"BOOKS.A.B", "甲"}, {".C", "乙"}}, {{"A.B", "甲"}, {"C", "乙"}}},
        {1, {{"B.TITLE", "题名"}}, unchanged},
        {0, both, unchanged},
        {-1, both, unchanged},
    };
    for (const Case &entry : cases)
    {
        // The fields are renamed in place, so a fresh record set starts again at F1 and F2 for
        // each case.
        auto records = MakeRef<CRecordSet3>();
        for (const char *name : {"F1", "F2"})
        {
            auto field = MakeRef<CFieldInfo>();
            field->SetFieldName(name);
            records->GetFieldInfoList()->Add(field.Get());
        }
        NameFieldsFromQuery(Dictionary(entry.dsType, entry.descriptions).Get(), records.Get());
        for (int index = 0; index < 2; ++index)
        {
            const CFieldInfo *field = records->GetFieldInfoList()->GetFieldInfo(index);
            EXPECT_EQ(field->GetFieldName(), entry.expected[index].first) << entry.dsType << " " << index;
            EXPECT_EQ(field->GetExternalName(), entry.expected[index].second) << entry.dsType << " " << index;
        }
    }
    // Null for both arguments has to be accepted; the check is that the call returns.
    NameFieldsFromQuery(nullptr, nullptr);
}
