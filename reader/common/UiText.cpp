/*
 * Picks the family that stands in for the UI font, registers it as a substitute, and measures,
 * cuts and wraps text with it. The choice is made once, on first use, and needs a running
 * QGuiApplication. Both measuring helpers register the substitute first, so they can be called in
 * any order.
 */
#include "reader/common/UiText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace
{

const char kUiFontName[] = "微软雅黑";

QString installedChineseFamily()
{
    QFontDatabase database;
    const QStringList families = database.families(QFontDatabase::SimplifiedChinese);
    for (const QString &preferred : {QString("WenQuanYi Micro Hei"), QString("Noto Sans CJK SC")})
        if (families.contains(preferred))
            return preferred;
    // Prefers a family without "Mono" in its name, and takes the first one when all have it.
    for (const QString &family : families)
        if (!family.contains("Mono"))
            return family;
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

QString uiFontFamily()
{
    static const QString family = [] {
        const QString name = QString::fromUtf8(kUiFontName);
        if (QFontDatabase().families().contains(name))
            return name;
        QString installed = installedChineseFamily();
        // With no Chinese font at all the original name is kept, and installUiFontFallback() then
        // has nothing to map.
        return installed.isEmpty() ? name : installed;
    }();
    return family;
}

void installUiFontFallback()
{
    const QString name = QString::fromUtf8(kUiFontName);
    const QString family = uiFontFamily();
    // The contains() check keeps repeated calls from adding the same substitute again.
    if (family != name && !QFont::substitutes(name).contains(family))
        QFont::insertSubstitution(name, family);
}

QFont uiFont(int pixelSize, bool bold)
{
    installUiFontFallback();
    QFont font(uiFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString elideText(int pixelSize, const QString &text, int width)
{
    QFontMetrics metrics(uiFont(pixelSize));
    if (metrics.horizontalAdvance(text) < width)
        return text;
    QString elided = metrics.elidedText(text, Qt::ElideRight, width);
    // A text exactly as wide as the room is cut too, which the font metrics would leave whole.
    if (elided == text)
        elided = metrics.elidedText(text, Qt::ElideRight, width - 1);
    return elided;
}

QSize textBlockSize(int pointSize, QString &text, int width)
{
    installUiFontFallback();
    QFont font(uiFontFamily());
    font.setPointSize(pointSize);
    QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    const int textWidth = metrics.horizontalAdvance(text);
    if (textWidth <= width)
        return QSize(textWidth, lineHeight);

    int sum = 0;
    int lineStart = 0;
    for (int i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            sum = 0;
            lineStart = i + 1;
            continue;
        }
        sum += metrics.horizontalAdvance(text[i]);
        if (sum <= width)
            continue;
        // The character before the one that overflowed starts the next line.
        int breakAt = i - 1;
        // Moving back a character that itself starts the line would leave an empty line and repeat
        // without end.
        if (breakAt <= lineStart)
        {
            // Too narrow for two characters: the overflowing one starts the line instead.
            if (i > lineStart)
            {
                text.insert(i, '\n');
                ++i;
            }
            lineStart = i;
            sum = metrics.horizontalAdvance(text[i]);
            continue;
        }
        // With characters 10 wide and width 35, "abcdef" overflows at "d", so the feed goes before
        // "c". The loop then measures "c" again from zero, and the text ends as "ab", "cd", "ef":
        // three lines.
        text.insert(breakAt, '\n');
        lineStart = breakAt + 1;
        sum = 0;
        i = breakAt;
    }
    return QSize(width, lineHeight * (text.count('\n') + 1));
}
