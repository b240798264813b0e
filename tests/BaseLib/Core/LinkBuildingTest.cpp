/*
 * Checks which window parameters CLink adds to a page address for each kind of target. LinkRecord
 * builds the data of one link, LinkParser plays the window the link sits in, and up to two more of
 * them stand for its parent and grandparent. A link is made from the record, given parser and
 * evaluation context by Init, and then asked for its address by BuildURL. Parsers appear in
 * addresses as CHandleTable numbers, which change from run to run, so expected texts hold marks
 * that Expand fills in.
 */
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatLink.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Link.h"
#include "BaseLib/Core/Parser.h"
#include "tests/support/FakeFormObjects.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The link items the window parser layer registers at start-up.
void RegisterLinkItems()
{
    // The dictionary is global: dropping it first gives each test a fresh one, without
    // registrations left by earlier tests.
    FreeExtendDataDictionary();
    InitExtendDataDictionary();
    CExtendDataDictionarySection *type = RegisterControlDataType("LinkTarget", 65501, 65510, 85410, 85411);
    // LinkRecord stores the target name under this item, so registration has to come before any
    // record is built.
    AddItem(type, 65501, "frameName", BaseType::String);
}

// Answers from public fields, so that a test can shape each window on its own.
class LinkParser : public CParser
{
public:
    CDesktopInfo *GetDesktopInfo() override { return nullptr; }
    std::string GetDesktopID() override { return desktopID; }
    std::string GetDesktopRegKey() override { return "SOFTWARE\\TivraSoft\\Desktops"; }
    char GetWndType() override { return windowType; }
    std::int32_t GetParameterValue(const std::string &name, std::string &value) override
    {
        // An empty subWindow acts like a missing parameter: -1 is returned and value stays
        // untouched.
        if (name != "subWndID" || subWindow.empty())
            return -1;
        value = subWindow;
        return 0;
    }
    CParser *GetParentParser() override { return parent; }
    bool HasDebugLog() override { return debugging; }

    std::string desktopID = "D1";
    char windowType = 'B';
    std::string subWindow;
    CParser *parent = nullptr;
    bool debugging = false;
};

// Two places carry the kind: item 102 separates 'F' (1000) from the rest (1002), and item 100 in
// the description holds the letter itself. 'P' and 'O' therefore differ only in the letter.
RefPtr<CExtendData> LinkRecord(char type, const std::string &target, const std::string &url)
{
    RefPtr<CExtendData> record = NewExtendDataSection(25200);
    record->AddInt4Item(102, type == 'F' ? 1000 : 1002);
    record->AddCharItem(3027, 'K');
    CExtendData *description = record->AddSection(20020);
    description->AddCharItem(100, type);
    description->AddStringItem(65501, target.c_str());
    // A second 20020 section inside the first holds the window features and the address. The
    // address is an expression with a single literal, which is why Init needs something to
    // evaluate it on.
    CExtendData *part = description->AddSection(20020);
    part->AddStringItem(156, "dialogWidth:400px");
    part->AddSection(23030)->AddSection(23009)->AddStringItem(3010, url.c_str());
    return record;
}

struct LinkCase
{
    const char *name;
    char type;
    std::string target;
    std::string url;
    std::string subWindow;
    char parentType; // 0: no parent
    bool debugging;
    std::int32_t result;
    // When result is not 0, this is the expected error message instead of an address.
    std::string expected; // "{P}" this parser's handle, "{Q}" the parent's, "{G}" the parent's parent's
};

class LinkBuildingTest : public testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override { RegisterLinkItems(); }
};

// HandleOf gives the same number for as long as an object lives, so asking after BuildURL yields
// the number that is in the address. The inner loop ends because the digits put in can never form
// a new mark; 3 is the length of each mark. A mark for a null parser would become 0.
std::string Expand(std::string text, CParser *self, CParser *parent, CParser *grandParent)
{
    const std::pair<const char *, CParser *> marks[] = {{"{P}", self}, {"{Q}", parent}, {"{G}", grandParent}};
    for (const auto &[mark, parser] : marks)
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, 3, std::to_string(CHandleTable::HandleOf(parser)));
    return text;
}

TEST_P(LinkBuildingTest, BuildsThePageURL)
{
    const LinkCase &test = GetParam();
    // The parsers and the owner are declared before the link and so outlive it; the link is given
    // plain pointers to them.
    LinkParser grandParent;
    LinkParser parent;
    parent.windowType = test.parentType;
    parent.subWindow = "SW-P";
    parent.desktopID = "PD";
    parent.parent = &grandParent;
    LinkParser self;
    self.subWindow = test.subWindow;
    self.debugging = test.debugging;
    // The parent is filled in for every row but attached only if the row names a parent type.
    // Without it the link sees a window at the top level.
    self.parent = test.parentType != 0 ? &parent : nullptr;
    testsupport::LiteralCalculator owner;

    const RefPtr<CExtendData> record = LinkRecord(test.type, test.target, test.url);
    // The URL is the literal of the record's expression, whatever the link kind.
    const RefPtr<CLink> link = MakeRef<CLink>(record.Get());
    ASSERT_EQ(link->Init(&self, &owner, record.Get(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(link->GetFeatures(), "dialogWidth:400px");
    // This start value shows up in the failure output if BuildURL reports success without writing
    // an address.
    std::string built = "unchanged";
    EXPECT_EQ(link->BuildURL(built), test.result);
    if (test.result == 0)
        EXPECT_EQ(built, Expand(test.expected, &self, &parent, &grandParent));
    else
        EXPECT_EQ(link->GetErrorMessage(), test.expected);
}

// Follows desktopID=... in the expected texts. Rows whose address already has a desktopID expect
// neither of the two. The text must match LinkParser::GetDesktopRegKey.
const std::string kKey = "desktopRegKey=SOFTWARE\\TivraSoft\\Desktops";

// For _parent_ the parent's window type decides. Under 'S' the page replaces the parent's sub
// window: wndType=S, subWndID=SW-P, desktop PD, and the grandparent as parentParser. Under 'D'
// there is no subWndID and the link's own parser is named. _self_ adds window data only if the
// parser has a subWndID, and is recognised in capitals too. A '?' at position 0 does not count as
// the start of a query, so "?a=1" gets a second one. debug=1 comes last, and an 'O' address stays
// unchanged even when debugging.
INSTANTIATE_TEST_SUITE_P(
    Targets, LinkBuildingTest,
    testing::Values(
        LinkCase{"BlankAddsDesktop", 'F', "_blank_", "p.htm", "", 0, false, 0, "p.htm?desktopID=D1&" + kKey},
        LinkCase{"BlankWithDesktopStays", 'F', "_blank_", "p.htm?desktopID=X", "", 0, true, 0,
                 "p.htm?desktopID=X&debug=1"},
        LinkCase{"LeadingQuestionMarkOnly", 'F', "_blank_", "?a=1", "", 0, false, 0, "?a=1?desktopID=D1&" + kKey},
        LinkCase{"SelfInCapitalsWithSubWindow", 'F', "_SELF_", "p.htm?a=1", "SW1", 'S', false, 0,
                 "p.htm?a=1&wndType=B&subWndID=SW1&desktopID=D1&parentParser={Q}&" + kKey},
        LinkCase{"SelfWithoutSubWindow", 'F', "_self_", "p.htm", "", 0, false, 0, "p.htm?desktopID=D1&" + kKey},
        LinkCase{"SelfDesktopPresent", 'F', "_self_", "p.htm?desktopID=X", "SW1", 'S', false, 0,
                 "p.htm?desktopID=X&wndType=B&subWndID=SW1&parentParser={Q}"},
        LinkCase{"SelfDesktopPresentNoSubWindow", 'F', "_self_", "p.htm?desktopID=X", "", 0, false, 0,
                 "p.htm?desktopID=X"},
        LinkCase{"ParentWithoutParentUsesItself", 'F', "_parent_", "p.htm", "", 0, false, 0,
                 "p.htm?wndType=B&desktopID=D1&parentParser={P}&" + kKey},
        LinkCase{"ParentSubWindow", 'F', "_parent_", "p.htm", "", 'S', false, 0,
                 "p.htm?wndType=S&subWndID=SW-P&desktopID=PD&parentParser={G}&" + kKey},
        LinkCase{"ParentSubWindowDesktopPresent", 'F', "_parent_", "p.htm?desktopID=X", "", 'S', false, 0,
                 "p.htm?desktopID=X&wndType=S&subWndID=SW-P&parentParser={G}"},
        LinkCase{"ParentDialog", 'F', "_parent_", "p.htm?desktopID=X", "", 'D', true, 0,
                 "p.htm?desktopID=X&wndType=D&parentParser={P}&debug=1"},
        LinkCase{"ModalDialog", 'F', "_modalDialog_", "p.htm", "", 0, false, 0,
                 "p.htm?wndType=D&desktopID=D1&parentParser={P}&" + kKey},
        LinkCase{"ModalDialogDesktopPresent", 'F', "_modalDialog_", "p.htm?desktopID=X", "", 0, false, 0,
                 "p.htm?desktopID=X&wndType=D&parentParser={P}"},
        LinkCase{"SubWindowByName", 'F', "detail", "p.htm", "", 0, true, 0,
                 "p.htm?wndType=S&SubWndID=detail&desktopID=D1&parentParser={P}&" + kKey + "&debug=1"},
        LinkCase{"SubWindowDesktopPresent", 'F', "detail", "p.htm?desktopID=X", "", 0, false, 0,
                 "p.htm?desktopID=X&wndType=S&SubWndID=detail&parentParser={P}"},
        LinkCase{"OtherUrlToSubWindowUnchanged", 'O', "detail", "http://x/y", "", 0, true, 0, "http://x/y"}),
    [](const testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

TEST(LinkKinds, KindsAndUnknownTargetTypes)
{
    // A plain TEST has no fixture, so it registers the items itself.
    RegisterLinkItems();
    RefPtr<CExtendData> record = LinkRecord('P', "_self_", "p.htm");
    EXPECT_EQ(GetLinkKind(record.Get()), linkkind::kPageLink);
    EXPECT_EQ(GetLinkKind(LinkRecord('F', "x", "p").Get()), linkkind::kFormLink);
    EXPECT_EQ(GetLinkKind(LinkRecord('O', "x", "p").Get()), linkkind::kPlainLink);

    LinkParser self;
    testsupport::LiteralCalculator owner;
    CLink link(record.Get());
    ASSERT_EQ(link.Init(&self, &owner, record.Get(), nullptr, nullptr, nullptr), 0);
    std::string built = "unchanged";
    // GetLinkKind knows 'P' as a page link, but BuildURL has no target handling for it: it fails
    // after a successful Init and leaves the output as it was.
    EXPECT_EQ(link.BuildURL(built), -1);
    EXPECT_EQ(link.GetErrorMessage(), "不认识的连接目标类型（P）");
    EXPECT_EQ(built, "unchanged");

    CLink orphan(record.Get());
    // BuildURL before Init must fail rather than use a parser that was never given.
    EXPECT_EQ(orphan.BuildURL(built), -1);
    // Without an owner to evaluate on, the link type is not one it can open.
    EXPECT_EQ(orphan.Init(&self, nullptr, record.Get(), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(orphan.GetErrorMessage(), "不认识的连接类型（P）");
    // CreateLink returns a pointer whose reference belongs to the caller, so AdoptRef takes it
    // over without counting it again.
    const RefPtr<CLink> form = AdoptRef(CreateLink(LinkRecord('F', "x", "p").Get()));
    EXPECT_NE(dynamic_cast<CFormatLink *>(form.Get()), nullptr);
    const RefPtr<CLink> plain = AdoptRef(CreateLink(LinkRecord('O', "x", "p").Get()));
    // The null test comes first because dynamic_cast of a null pointer is null as well, and a
    // failed CreateLink would otherwise pass.
    EXPECT_TRUE(plain && dynamic_cast<CFormatLink *>(plain.Get()) == nullptr);
    const RefPtr<CExtendData> unknown = NewExtendDataSection(25200);
    // 7 is neither 1000 nor 1002, so there is no link class to create and the result is null.
    unknown->AddInt4Item(102, 7);
    EXPECT_EQ(CreateLink(unknown.Get()), nullptr);
}

} // namespace
