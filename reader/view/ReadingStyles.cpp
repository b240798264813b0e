/*
 * Fixed tables behind the font and theme choices, with lookups by index and by class name. An
 * unknown font class falls back to the default size, while an unknown theme gives null or an empty
 * colour that callers must expect.
 */
#include "reader/view/ReadingStyles.h"

namespace readingstyles
{

namespace
{

const char *const kFontClasses[kFontClassCount] = {"font-smaller", "font-small", "font-default", "font-large",
                                                   "font-larger"};

// The row order is the theme index. The fifth row lies past kThemeCount: themeOfIndex(4) gives
// null, and only a lookup by class finds "theme-pdf".
const Theme kThemes[] = {
    {"theme-default", "#f0f0f0", "theme-bg1", "#333", "#ddd"},
    {"theme-lightgray", "#f3f0e7", "theme-bg2", "#333", "#ddd7ca"},
    {"theme-yellow", "#ebe5dd", "theme-bg3", "#4a3526", "#d6cbb9"},
    {"theme-lightgreen", "#cce8cf", "theme-bg4", "#26352a", "#aecdb2"},
    {"theme-pdf", "#ababab", "", "#333", "#ddd"},
};

} // namespace

QString fontClassOfIndex(int index)
{
    return index >= 0 && index < kFontClassCount ? QString::fromLatin1(kFontClasses[index]) : QString();
}

int indexOfFontClass(const QString &fontClass)
{
    // The position is the index, so "font-large" gives 3 and fontClassOfIndex(3) gives it back.
    for (int i = 0; i < kFontClassCount; ++i)
        if (fontClass == QLatin1String(kFontClasses[i]))
            return i;
    return kDefaultFontIndex;
}

const Theme *themeOfIndex(int index)
{
    return index >= 0 && index < kThemeCount ? &kThemes[index] : nullptr;
}

const Theme *themeOfClass(const QString &themeClass)
{
    for (const Theme &theme : kThemes)
        if (themeClass == QLatin1String(theme.themeClass))
            return &theme;
    return nullptr;
}

QString backgroundOfTheme(const QString &themeClass)
{
    const Theme *theme = themeOfClass(themeClass);
    return theme ? QString::fromLatin1(theme->background) : QString();
}

} // namespace readingstyles
