/*
 * Checks the registered control types against a table of type and parent numbers, and makes some
 * of the controls to see that they answer for their type. The records are shared by the whole
 * process, so each test begins with RegisterAll(): it can then run alone or after the others, and
 * registering again must leave the existing records as they are.
 */
#include "BaseLib/FormControls/EmbeddedFormCtrl.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "BaseLib/FormControls/ReportViewerCtrl.h"
#include "BaseLib/FormControls/SubPageCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Controls keep their values in records of the control data types.
void RegisterAll()
{
    parsertest::EnsureParserClasses();
    RegisterHtmlDataTypes();
    RegisterAllCtrlTypes();
}

// A parent of -1 means that the type has none.
struct TypeAndParent
{
    std::int32_t type;
    std::int32_t parent;
};

// Every type of the start-up list with the parent it is registered under.
constexpr TypeAndParent kStartUpTypes[] = {
    {20, -1},    {45, -1},       {47, 45},       {46, 45},       {40, -1},       {75, -1},       {80, -1},
    {100, -1},   {65, -1},       {50170, -1},    {50171, 50170}, {50172, 50170}, {50173, 50170}, {63, -1},
    {50160, -1}, {50161, 50160}, {50162, 50160}, {50163, 50160}, {66, 65},       {50, 5},        {150, -1},
    {180, -1},   {50150, -1},    {181, 180},     {50155, 50150}, {55, -1},       {61, 180},      {90, -1},
    {91, 90},    {92, 90},       {62, -1},       {185, 180},     {1500, -1},     {1501, -1},     {1502, 1501},
    {230, 210},  {1000, -1},     {241, -1},      {240, -1},      {280, -1},      {250, -1}};
// Stops the build when a row is added or lost without the count being changed too.
static_assert(sizeof(kStartUpTypes) / sizeof(kStartUpTypes[0]) == 41, "the start-up list has 41 types");

TEST(FormCtrlRegistryTest, RegistersEveryStartUpTypeWithItsParent)
{
    RegisterAll();
    for (const TypeAndParent &item : kStartUpTypes)
    {
        const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(item.type);
        // The record is used through its pointer below, so a type without one has to end the test
        // here.
        ASSERT_NE(record, nullptr) << item.type;
        EXPECT_EQ(record->type, item.type);
        EXPECT_EQ(record->parent, item.parent) << item.type;
        EXPECT_NE(record->creator, nullptr) << item.type;
        // A registered parent makes the type one of its kind; 5 and 210 have no record.
        const bool parentRegistered = item.parent != -1 && FindCtrlTypeRecord(item.parent) != nullptr;
        if (item.parent != -1)
        {
            // For {47, 45} the parent has a record and the answer is 0; for {230, 210} it has none
            // and the answer is -1, although 230 names 210 as its parent.
            EXPECT_EQ(IsCtrlTypeKindOf(item.type, item.parent), parentRegistered ? 0 : -1) << item.type;
        }
    }
    // A parent number without a record ends the kind walk.
    EXPECT_EQ(IsCtrlTypeKindOf(50, 5), -1);
}

TEST(FormCtrlRegistryTest, MadeFormControlsAnswerTheirOwnType)
{
    RegisterAll();
    for (const std::int32_t type : {20, 45, 40, 65, 62, 1500, 1501, 1502, 230, 1000, 280, 250})
    {
        const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(type);
        ASSERT_NE(record, nullptr) << type;
        // The creator hands over a reference, which AdoptRef takes without adding another.
        const RefPtr<CHtmlCtrl> made = AdoptRef(record->creator());
        EXPECT_EQ(made->GetCtrlType(), type);
        EXPECT_EQ(made->CheckCtrlType(type), 0);
    }
    // A second call keeps one record per type.
    const CHtmlCtrlTypeRecord *before = FindCtrlTypeRecord(1502);
    RegisterAllCtrlTypes();
    // Comparing addresses shows that the record was not replaced, so a pointer from an earlier
    // lookup stays good after a second registration.
    EXPECT_EQ(FindCtrlTypeRecord(1502), before);
}

TEST(FormCtrlRegistryTest, TheSubWindowTypeIsLeftToTheHostAndListsAreForms)
{
    RegisterAll();
    EXPECT_EQ(FindCtrlTypeRecord(CHtmlSubWndCtrl::kCtrlType), nullptr);
    const RefPtr<CHtmlCtrl> list = AdoptRef(CHtmlFormListCtrl::Create());
    // The list answers 0 for the form's type as well, so it can be used where a form is asked for.
    EXPECT_EQ(list->CheckCtrlType(CHtmlFormCtrl::kCtrlType), 0);
    const RefPtr<CHtmlCtrl> viewer = AdoptRef(CHtmlReportViewerCtrl::Create());
    EXPECT_NE(viewer->CheckCtrlType(CHtmlSubWndCtrl::kCtrlType), 0);
}
} // namespace
