#include "BaseLib/FormControls/FormFileText.h"

#include "BaseLib/Core/FormatText.h"

namespace formfiletext
{
std::string Attribute(const std::string &text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char ch : text)
    {
        switch (ch)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += ch;
        }
    }
    return escaped;
}

std::string SizeText(std::int64_t bytes)
{
    constexpr double kKilobyte = 1024.0;
    if (bytes < 1024)
        return std::to_string(bytes < 0 ? 0 : bytes) + " 字节";
    if (static_cast<double>(bytes) < kKilobyte * kKilobyte)
        return FormatText("%.1f KB", static_cast<double>(bytes) / kKilobyte);
    return FormatText("%.1f MB", static_cast<double>(bytes) / (kKilobyte * kKilobyte));
}
} // namespace formfiletext
