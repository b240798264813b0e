#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "Korvand/Registrations.h"

#include <gtest/gtest.h>

// The loader's start-up fills the control-type registry and the form-side data types, once.
TEST(LoaderRegistrations, ControlTypesAndFormDataTypesAreRegistered)
{
    RegisterLoaderClasses();
    RegisterLoaderClasses();
    for (const std::int32_t type : {20, 40, 45, 1500})
        EXPECT_NE(FindCtrlTypeRecord(type), nullptr) << type;
    for (const char *name : {"Parser", "WindowParser"})
        EXPECT_NE(FindControlDataType(name), nullptr) << name;
}
