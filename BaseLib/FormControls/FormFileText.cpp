#include "BaseLib/FormControls/FormFileText.h"

#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HtmlDOM/HtmlMarkup.h"

#include <cmath>

namespace formfiletext
{
std::string Attribute(const std::string &text)
{
    return htmlmarkup::EncodeEntities(text);
}

std::string SizeText(std::int64_t bytes)
{
    constexpr double kKilobyte = 1024.0;
    if (bytes < 1024)
        return std::to_string(bytes < 0 ? 0 : bytes) + " 字节";
    const double kilobytes = static_cast<double>(bytes) / kKilobyte;
    // Decided on the shown tenth, so that just under a megabyte reads "1.0 MB", not "1024.0 KB".
    if (std::round(kilobytes * 10.0) < kKilobyte * 10.0)
        return FormatText("%.1f KB", kilobytes);
    return FormatText("%.1f MB", kilobytes / kKilobyte);
}
} // namespace formfiletext
