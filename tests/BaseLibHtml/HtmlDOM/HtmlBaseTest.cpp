// The HTML base object without a page: status letters, the base operations, raised events and the
// form side's data types.

#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventBinding.h"

#include <gtest/gtest.h>

namespace
{
// Drives CHtmlBase without a browser, through a recording subclass where the virtual hooks matter
// and through plain objects where the defaults do. StatusObject hands the base class whatever
// section a test has stored and writes down what comes back: applied letters, refreshes and the
// last event. A test therefore sets the section first, calls a base operation and then reads the
// recorded fields. The data type test works on the global type dictionary instead and needs its
// registration call before any lookup.
class StatusObject : public CHtmlBase
{
public:
    CExtendData *GetStatusSection() override { return section.Get(); }
    // Letters are appended rather than overwritten, so a second application of the same letter
    // would show up as "HH".
    std::int32_t SetStatusFlag(char status) override
    {
        applied += status;
        return 0;
    }
    // The reference is kept so that a test can still read the parameters after FireEvent has
    // returned. The result 7 differs from the base class's 0, which lets a test see that FireEvent
    // passes this result on.
    std::int32_t ProcessEvent(const std::string &name, CExtendData *parameters) override
    {
        eventName = name;
        eventParameters = KeepRef(parameters);
        return 7;
    }
    std::int32_t Refresh(CBase *) override
    {
        ++refreshed;
        return 0;
    }

    RefPtr<CExtendDataSection> section;
    std::string applied;
    std::string eventName;
    RefPtr<CExtendData> eventParameters;
    int refreshed = 0;
};

// A status section of entries with these letters (0: an entry without a letter).
RefPtr<CExtendDataSection> Statuses(std::initializer_list<char> letters, char own = 0)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(DataItem::StatusSection);
    // The section's own letter is stored on the section itself, apart from its entries; 0 leaves
    // it out, so that the default can be tested.
    if (own != 0)
        section->SetChar(DataItem::statusFlag, own);
    for (const char letter : letters)
    {
        // Entries carry the same ID as the section that holds them, so a status section nests in a
        // status section.
        CExtendDataSection *entry = section->AddSection(DataItem::StatusSection);
        if (letter != 0)
            entry->SetChar(DataItem::statusFlag, letter);
    }
    return section;
}
} // namespace

TEST(HtmlBaseTest, StatusByPriorityAndFirstMatchingStatus)
{
    StatusObject object;
    struct Case
    {
        std::initializer_list<char> letters;
        char priority;
        char first;
    };
    // The two rules differ on the same letters. {'V', 'H'} gives 'H' by priority although 'V'
    // comes first, while the first-match rule gives 'V'. {'W', 'R'} gives 'V' by priority, the
    // letter passed in as second argument, although 'V' is not among the entries. In {0, 'R'} the
    // first rule answers 'W' and does not go on to the 'R'.
    const Case cases[] = {
        {{'W', 'R'}, 'V', 'W'}, {{'R', 'H'}, 'R', 'R'}, {{'H', 'W', 'R'}, 'H', 'H'},
        {{'V', 'H'}, 'H', 'V'}, {{0, 'R'}, 'R', 'W'},    {{}, 'V', 'W'},
    };
    for (const Case &c : cases)
    {
        RefPtr<CExtendDataSection> section = Statuses(c.letters);
        EXPECT_EQ(object.SelectStatusByPriority(section.Get(), 'V'), c.priority);
        // '?' is no expected answer, so a call that leaves the output untouched fails the
        // comparison.
        char first = '?';
        object.CalcStatusFlag(section.Get(), first, nullptr, nullptr);
        EXPECT_EQ(first, c.first);
    }
    char own = '?';
    // With no entries the section's own letter decides: 'R' here, against 'W' for the empty
    // section in the table, which has no own letter.
    object.CalcStatusFlag(Statuses({}, 'R').Get(), own, nullptr, nullptr);
    EXPECT_EQ(own, 'R');
}

TEST(HtmlBaseTest, UpdateStatusFlagAppliesOnlyAChange)
{
    StatusObject object;
    // No section has been set yet, so GetStatusSection returns null here and the letter is 'W'.
    EXPECT_EQ(object.GetStatusFlag(), 'W');
    // The section yields the letter the object already has, so the update succeeds without calling
    // SetStatusFlag.
    object.section = Statuses({'W'});
    EXPECT_EQ(object.UpdateStatusFlag(), 0);
    EXPECT_EQ(object.applied, "");
    object.section = Statuses({'H'});
    EXPECT_EQ(object.UpdateStatusFlag(), 0);
    EXPECT_EQ(object.GetStatusFlag(), 'H');
    // The section is unchanged since the last update, so this call must add nothing to the applied
    // letters.
    EXPECT_EQ(object.UpdateStatusFlag(), 0);
    EXPECT_EQ(object.applied, "H");
}

TEST(HtmlBaseTest, RefreshAssignmentAndDefaults)
{
    StatusObject object;
    // The odd spelling shows that method names are matched without regard to case before the call
    // is routed to the Refresh override.
    EXPECT_EQ(object.InvokeMethod(nullptr, "rEfReSh", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(object.refreshed, 1);
    // An unknown name fails with -1 and leaves a message that ends in the name as the caller wrote
    // it.
    EXPECT_EQ(object.InvokeMethod(nullptr, "Reload", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(object.GetErrorMessage(), "不存在方法-Reload");

    // The operand's children are taken by position: both have ID 100, the first is the target and
    // the second the source.
    auto operand = MakeRef<CExtendDataSection>();
    CExtendDataSection *first = operand->AddSection(100);
    first->SetString(DataItem::stringData, "old");
    CExtendDataSection *second = operand->AddSection(100);
    second->SetString(DataItem::stringData, "new");
    EXPECT_EQ(object.ExecOperation(operand.Get(), CHtmlBase::kAssignSecondToFirst), 0);
    EXPECT_EQ(first->GetString(DataItem::stringData), "new");
    // The operand is the one that has just worked, so this failure can only come from the
    // operation number.
    EXPECT_EQ(object.ExecOperation(operand.Get(), 64902), -1);
    // One child gives a target but no source, which the assignment reports as -1.
    auto lone = MakeRef<CExtendDataSection>();
    lone->AddSection(100);
    EXPECT_EQ(object.ExecOperation(lone.Get(), CHtmlBase::kAssignSecondToFirst), -1);

    // The plain base class shows the defaults that subclasses inherit: detaching events and
    // reading item data fail with -1, while an event nobody handles counts as success with 0.
    CHtmlBase plain;
    EXPECT_EQ(plain.DetachEvents(), -1);
    EXPECT_EQ(plain.ProcessEvent("x", nullptr), 0);
    RefPtr<CExtendData> value;
    EXPECT_EQ(plain.GetItemData(50001, value, nullptr), -1);
    auto source = MakeRef<CExtendDataSection>();
    // The type is a character code held in an integer, so '1' is stored as 49.
    source->SetInt(DataItem::dsType, '1');
    // The old text must be gone afterwards: the call succeeds and still clears its output.
    std::string text = "stale";
    EXPECT_EQ(plain.CalcDataSourceText(source.Get(), text), 0);
    EXPECT_EQ(text, "");
}

TEST(HtmlBaseTest, FireEventHandsThePairsAsAParameterSection)
{
    StatusObject object;
    CNameValueList pairs;
    // The order of the three additions matters, because the children of the parameter section are
    // read by position below.
    pairs.Add("name", "值");
    auto item = MakeRef<CExtendDataSection>();
    item->SetString(DataItem::stringData, "inside");
    pairs.AddExtendData("format", item.Get());
    pairs.AddObject("sender", &object);
    EXPECT_EQ(object.FireEvent("OnInit", &pairs), 7);
    EXPECT_EQ(object.eventName, "OnInit");
    ASSERT_TRUE(object.eventParameters);
    ASSERT_EQ(object.eventParameters->GetChildCount(), 3);
    // GetChildAt hands out a reference that the caller has to release, so it is adopted here and
    // not counted once more.
    RefPtr<CExtendData> text = AdoptRef(object.eventParameters->GetChildAt(0));
    EXPECT_EQ(text->GetString(5071), "name");
    EXPECT_EQ(text->GetString(3015), "值");
    RefPtr<CExtendData> format = AdoptRef(object.eventParameters->GetChildAt(1));
    // A section travels differently from a text: its entry carries the number 60 in int1Data and
    // has the section as a child under the CtrlFormatSection ID.
    int kind = 0;
    format->GetInt(DataItem::int1Data, kind, 0);
    EXPECT_EQ(kind, 60);
    RefPtr<CExtendData> copy = AdoptRef(format->FindChild(DataItem::CtrlFormatSection));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetString(DataItem::stringData), "inside");
    RefPtr<CExtendData> sender = AdoptRef(object.eventParameters->GetChildAt(2));
    // An object is passed as the pointer itself, so the receiver gets the very same instance.
    CBase *held = nullptr;
    sender->GetObject(3015, held, nullptr);
    EXPECT_EQ(held, &object);

    // Without pairs the handler still gets a parameter section, merely an empty one, so it need
    // not test for null.
    EXPECT_EQ(object.FireEvent("Empty", nullptr), 7);
    EXPECT_EQ(object.eventParameters->GetChildCount(), 0);
}

TEST(HtmlBaseTest, TheFormSideDataTypesHaveTheirRanges)
{
    RegisterHtmlDataTypes();
    struct Range
    {
        const char *name;
        int firstItem, lastItem, firstSection, lastSection;
    };
    // In each row the section range is the item range moved up by 20000, for example 51501 to
    // 51600 and 71501 to 71600.
    const Range ranges[] = {
        {"Parser", 65001, 65550, 85001, 85550},          {"WindowParser", 66001, 66050, 86001, 86050},
        {"HtmlCtrl", 50001, 50300, 70001, 70300},        {"HtmlButtonCtrl", 51501, 51600, 71501, 71600},
        {"HtmlEditCtrl", 51901, 52100, 71901, 72100},    {"HtmlComboBoxCtrl", 51701, 51800, 71701, 71800},
        {"HtmlTreeCtrl", 51001, 51100, 71001, 71100},    {"HtmlDataGridCtrl", 52401, 52450, 72401, 72450},
    };
    // Types that are not in the table may be registered as well. Filtering the names by the table
    // leaves the relative order to compare, and a type registered twice would make the list too
    // long.
    std::vector<std::string> order;
    GetControlDataTypeNames(order);
    std::vector<std::string> registered;
    for (const std::string &name : order)
        for (const Range &range : ranges)
            if (name == range.name)
                registered.push_back(name);
    EXPECT_EQ(registered, (std::vector<std::string>{"Parser", "WindowParser", "HtmlCtrl", "HtmlButtonCtrl",
                                                    "HtmlEditCtrl", "HtmlComboBoxCtrl", "HtmlTreeCtrl",
                                                    "HtmlDataGridCtrl"}));
    for (const Range &range : ranges)
    {
        CExtendDataDictionarySection *type = FindControlDataType(range.name);
        ASSERT_NE(type, nullptr) << range.name;
        EXPECT_EQ(type->m_firstItemID, range.firstItem) << range.name;
        EXPECT_EQ(type->m_lastItemID, range.lastItem) << range.name;
        EXPECT_EQ(type->m_firstSectionID, range.firstSection) << range.name;
        EXPECT_EQ(type->m_lastSectionID, range.lastSection) << range.name;
    }
    DataItemInfo info;
    // 51501 is the first item of the HtmlButtonCtrl range, so this also shows that the items
    // inside a range have been registered.
    ASSERT_EQ(LookupItemInfo(51501, info), 0);
    EXPECT_EQ(info.m_name, "btnType");
    // The pop-up position's client coordinates.
    for (const auto &[id, name] : {std::pair<int, const char *>{66002, "clientX"}, {66003, "clientY"}})
    {
        ASSERT_EQ(LookupItemInfo(id, info), 0) << name;
        EXPECT_EQ(info.m_name, name);
        EXPECT_EQ(info.m_baseType, BaseType::Int4) << name;
    }
}

TEST(HtmlBaseTest, AnUnboundElementTakesNoEventAndLeavesNoBinding)
{
    CHtmlBase object;
    CHtmlElement unbound;
    // Attaching to an element without a page object behind it is no error for the base class,
    // which answers 0.
    EXPECT_EQ(object.AttachEventCallback(unbound, "onclick", [](CHtmlEventObj *, void *) {}, nullptr), 0);
    EXPECT_EQ(object.AttachEventHandler(unbound, "onclick", nullptr, nullptr), 0);
    EXPECT_EQ(unbound.BindEventCallback(0, "onclick", nullptr, nullptr), 0);
    // This binding is made by hand and added to the same list. The count of 1 below therefore also
    // proves that the two attach calls above left nothing behind.
    RefPtr<CHtmlEventBinding> binding = MakeRef<CHtmlEventBinding>("", "onclick", 7);
    object.GetEventBindings().Add(binding.Get());
    EXPECT_EQ(object.GetEventBindings().GetCount(), 1);
    EXPECT_EQ(binding->GetBinding(), 7);
}
