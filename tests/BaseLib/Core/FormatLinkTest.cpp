/*
 * Checks the address that CFormatLink::BuildURL makes out of a section of link data. Each LinkCase
 * row describes one section: the test body builds the matching item tree, attaches a
 * LiteralCalculator as evaluation context and, if the row asks for it, a SiteParser that supplies
 * the site address. The result is read back through GetURL and GetFormatId. The extend data
 * dictionary is shared by the whole process, so the fixture rebuilds it before each row.
 */
#include "BaseLib/Core/FormatLink.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "tests/BaseLib/Core/ExpressionTestTrees.h"
#include "tests/support/FakeFormObjects.h"
#include "tests/support/FakeProgramFlow.h"

#include <gtest/gtest.h>

namespace
{

class SiteParser : public testsupport::FlowParser
{
public:
    // Bases are constructed before members, so FlowParser receives the address of m_calls before
    // the vector exists and may only keep the pointer at that point.
    SiteParser() : FlowParser("page", &m_calls) {}
    std::string GetSystemURL() override { return "lib.example:8080/app"; }

private:
    std::vector<testsupport::MethodCall> m_calls;
};

struct Parameter
{
    const char *name;
    const char *literal; // null: no expression
    const char *constant;
    // The rows with 'F' and '<' expect the parameter to be left out of the query, although it has
    // a value.
    int kind; // 0: none
};

struct LinkCase
{
    const char *name;
    const char *ruid;
    const char *url;
    const char *expression; // null: no computed path
    std::vector<Parameter> parameters;
    bool withParser;
    const char *expected;
};

class FormatLinks : public testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

TEST_P(FormatLinks, BuildTheirURL)
{
    const LinkCase &entry = GetParam();
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(20020);
    // An empty text in the row means that the item is absent from the section, not that it is
    // stored empty.
    if (*entry.ruid != '\0')
        section->AddStringItem(10, entry.ruid);
    if (*entry.url != '\0')
        section->AddStringItem(50, entry.url);
    if (entry.expression != nullptr)
    {
        // The computed path needs both the flag 106 and the expression in section 23030. With
        // "ab12" stored and "cd34" computed, the address names cd34.htm while GetFormatId still
        // answers "ab12".
        section->AddBoolItem(106, 1);
        exprtest::AddLiterals(section->AddSection(23030), {{entry.expression}});
    }
    if (!entry.parameters.empty())
    {
        // The id 85010 is used twice: for the outer section and again for each parameter inside
        // 85015. Repeated AddSection calls must append siblings in order, as the query lists the
        // parameters in row order.
        CExtendData *inputs = section->AddSection(85010)->AddSection(85015);
        for (const Parameter &parameter : entry.parameters)
        {
            CExtendData *item = inputs->AddSection(85010);
            item->AddStringItem(5071, parameter.name);
            if (parameter.literal != nullptr)
                exprtest::AddLiterals(item->AddSection(23030), {{parameter.literal}});
            if (parameter.constant != nullptr)
                item->AddStringItem(3015, parameter.constant);
            if (parameter.kind != 0)
                item->AddCharItem(100, static_cast<char>(parameter.kind));
        }
    }
    SiteParser parser;
    testsupport::LiteralCalculator context;
    // With no parser there is no site address: the result stays a bare path, and the WithoutParser
    // row shows that its id=x is dropped too.
    if (entry.withParser)
        context.SetParser(&parser);
    const RefPtr<CFormatLink> link = MakeRef<CFormatLink>(section.Get());
    link->SetEvaluationContext(&context);
    // A starting value proves that BuildURL replaces the old address even when there is nothing to
    // build from: the Nothing row expects an empty text, not "before".
    link->SetURL("before");
    EXPECT_EQ(link->BuildURL(section.Get(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(link->GetURL(), entry.expected);
    EXPECT_EQ(link->GetFormatId(), entry.ruid);
}

// In ParametersJoined the constant "x&y" becomes a=x%26y, "empty" is skipped for its empty value,
// obj and sec for their kind, and "a+b" becomes b=a%2bb. The first parameter is joined with '?',
// or with '&' when the path already has a query, as in page.htm?x=1&id=7.
INSTANTIATE_TEST_SUITE_P(
    Links, FormatLinks,
    testing::Values(
        LinkCase{"FormatIdWithParameter",
                 "ab12",
                 "",
                 nullptr,
                 {{"id", "a b", nullptr, 0}},
                 true,
                 "http://lib.example:8080/app/format/release/format1/ab12.htm?id=a%20b"},
        LinkCase{"WithoutParser", "ab12", "", nullptr, {{"id", "x", nullptr, 0}}, false, "/release/format1/ab12.htm"},
        LinkCase{"ParametersJoined",
                 "ab12",
                 "",
                 nullptr,
                 {{"a", nullptr, "x&y", 0},
                  {"empty", "", nullptr, 0},
                  {"obj", "o", nullptr, 'F'},
                  {"sec", "s", nullptr, '<'},
                  {"b", "a+b", nullptr, 0}},
                 true,
                 "http://lib.example:8080/app/format/release/format1/ab12.htm?a=x%26y&b=a%2bb"},
        LinkCase{"ComputedName",
                 "ab12",
                 "",
                 "cd34",
                 {},
                 true,
                 "http://lib.example:8080/app/format/release/format1/cd34.htm"},
        LinkCase{"ComputedPath",
                 "ab12",
                 "",
                 "/custom/page.htm?x=1",
                 {{"id", "7", nullptr, 0}},
                 true,
                 "http://lib.example:8080/app/format/custom/page.htm?x=1&id=7"},
        LinkCase{"SectionURL",
                 "",
                 "/release/other.htm",
                 nullptr,
                 {},
                 true,
                 "http://lib.example:8080/app/format/release/other.htm"},
        LinkCase{"FormatIdHoldsPath", "dir/page.htm", "", nullptr, {}, false, "dir/page.htm"},
        LinkCase{"WholeAddress",
                 "",
                 "http://elsewhere.example/x.htm",
                 nullptr,
                 {{"id", "1", nullptr, 0}},
                 true,
                 "http://elsewhere.example/x.htm?id=1"},
        LinkCase{"Nothing", "", "", nullptr, {}, true, ""}),
    [](const testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

} // namespace
