// What the browser side lends the framework core: its script classes, registered at their place in the
// class order as a program that links the browser side starts.

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HtmlDOM/HtmlClasses.h"

namespace
{
[[maybe_unused]] const bool g_htmlHooksRegistered = [] {
    SetHtmlClassRegistrar(&RegisterHtmlClasses);
    return true;
}();
} // namespace
