#include "BaseLib/FormControls/FormFileText.h"

#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HtmlDOM/HtmlMarkup.h"
#include "BaseLib/HtmlDOM/HtmlText.h"

#include <QString>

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

std::string ScriptString(const std::string &text)
{
    // Escaped as characters, not bytes: a trailing byte of a two-byte character may look like a backslash.
    QString literal = QStringLiteral("'");
    for (const QChar c : htmltext::ToQString(text))
    {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit == 0x7F || unit == 0x2028 || unit == 0x2029 || c == QLatin1Char('\\') ||
            c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>'))
            literal += QStringLiteral("\\u%1").arg(static_cast<int>(unit), 4, 16, QLatin1Char('0'));
        else
            literal += c;
    }
    return htmltext::FromQString(literal + QLatin1Char('\''));
}
} // namespace formfiletext
