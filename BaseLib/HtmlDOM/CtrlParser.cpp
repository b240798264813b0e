/*
 * Decides from the text alone, ignoring case, whether a page stays below the system address.
 */
#include "BaseLib/HtmlDOM/CtrlParser.h"

#include "BaseLib/Core/NoCaseCompare.h"

namespace
{
bool StartsWithNoCase(const std::string &text, const char *prefix)
{
    const std::string head(prefix);
    return text.size() >= head.size() && EqualsNoCase(text.substr(0, head.size()), head);
}
} // namespace

bool ICtrlParser::IsSystemPage(const std::string &page, const std::string &systemURL)
{
    const char *schemes[] = {"http://", "https://"};
    for (const char *scheme : schemes)
        if (StartsWithNoCase(page, scheme))
        {
            const std::string rest = page.substr(std::string(scheme).size());
            // The added slash keeps "host/app" from accepting "host/app2/x". The page's scheme is
            // already cut off, so systemURL is compared without one.
            return !systemURL.empty() && StartsWithNoCase(rest, (systemURL + "/").c_str());
        }
    // A path below the system address; "//host/..." would leave it.
    return page.compare(0, 2, "//") != 0;
}
