// The form parser as a host creates it: through the parser component of the component registry.

#include <gtest/gtest.h>

#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/DispatchDriver.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"

namespace
{
// Takes the parser component out of the global registry as a bare dispatch pointer, wraps it in a
// driver, and asks that driver for one known and one unknown parser type.
TEST(FormParserTest, TheParserComponentMakesParsersByType)
{
    parsertest::EnsureParserClasses();
    void *object = nullptr;
    ASSERT_EQ(
        automation::ComponentRegistry::Global().Create(kParserComponentClassID, automation::IID_IDispatch, &object),
        automation::S_OK);
    auto *component = static_cast<automation::IDispatch *>(object);
    CParserComDriver driver(component);
    // The test gives up its own reference here, so from this point on the component is reached
    // through the driver alone.
    component->Release();

    automation::IDispatch *made = nullptr;
    ASSERT_EQ(driver.CreateParser(parsertype::kFormParser, made), automation::S_OK);
    ASSERT_NE(made, nullptr);
    auto *parser = dynamic_cast<CFormParser *>(made);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->GetMode(), 'E');
    EXPECT_TRUE(parser->IsParserType(parsertype::kWindowParser));
    automation::IDispatch *again = nullptr;
    // GetParser hands back the parser made last, as another counted reference to the same object,
    // which is why both pointers are released below.
    ASSERT_EQ(driver.GetParser(again), automation::S_OK);
    EXPECT_EQ(again, made);
    again->Release();
    made->Release();

    automation::IDispatch *unknown = nullptr;
    // The return code is left unchecked: what counts is that the out pointer stays null for an
    // unknown type.
    driver.CreateParser(4711, unknown);
    EXPECT_EQ(unknown, nullptr);
}
} // namespace
