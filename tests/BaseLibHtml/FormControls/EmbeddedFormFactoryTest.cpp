/*
 * Checks how a form control gets its embedded parser from a replaceable, process-wide factory.
 * Each test starts with the factory taken out, then puts in the registered one or one that
 * refuses, and makes a form control, which asks the factory while it is being made.
 */
#include "BaseLib/FormControls/EmbeddedFormFactory.h"
#include "BaseLib/FormControls/EmbeddedFormCtrl.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLibEx/Parser/EmbeddedFormParser.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"

#include <gtest/gtest.h>

namespace
{
CHtmlFormCtrl *g_askedFor = nullptr;

CParser *RefusingFactory(CHtmlFormCtrl *form)
{
    // Recording the caller lets the test prove that the control passed itself.
    g_askedFor = form;
    return nullptr;
}

class EmbeddedFormFactoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        RegisterAllCtrlTypes();
    }
    void TearDown() override { SetEmbeddedFormParserFactory(m_registered); }

    // The setter returns the factory it replaces, which TearDown() puts back for later tests.
    const EmbeddedFormParserFactory m_registered = SetEmbeddedFormParserFactory(nullptr);
};

// A program that links the form parsers has their factory registered from its start.
TEST_F(EmbeddedFormFactoryTest, AFormControlGetsTheFormParsersOwnEmbeddedParser)
{
    SetEmbeddedFormParserFactory(m_registered);
    const RefPtr<CHtmlFormCtrl> form = MakeRef<CHtmlFormCtrl>();
    auto *parser = dynamic_cast<CEmbeddedFormParser *>(form->GetFormParser());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->GetParentParser(), nullptr);
}

TEST_F(EmbeddedFormFactoryTest, AFormControlAsksTheRegisteredFactoryAndLivesWithoutAParser)
{
    SetEmbeddedFormParserFactory(&RefusingFactory);
    const RefPtr<CHtmlFormCtrl> form = MakeRef<CHtmlFormCtrl>();
    EXPECT_EQ(g_askedFor, form.Get());
    EXPECT_EQ(form->GetFormParser(), nullptr);
    // Without a parser the call must fail with -1, not crash.
    EXPECT_EQ(form->FocusFirstControl(), -1);
    form->DetachAllEvents();
}
} // namespace
