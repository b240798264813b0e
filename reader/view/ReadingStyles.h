#pragma once

// The text sizes and themes of QVBF pages: the font selector's size index and theme index against the
// class names the page template knows, and each theme's background around the pages.

#include <QString>

namespace readingstyles
{

constexpr int kFontClassCount = 5;
constexpr int kDefaultFontIndex = 2;

// "font-smaller" .. "font-larger" for 0 .. 4; empty outside.
QString fontClassOfIndex(int index);
// The index of a font class; 2 for any other text.
int indexOfFontClass(const QString &fontClass);

struct Theme
{
    const char *themeClass;
    const char *background;   // around the pages
    const char *emptyPage;    // class sent to an empty right-hand page
    const char *headerColour; // chapter titles above the pages
    const char *ruleColour;   // the line under them
};

// Theme indexes 0 .. 3: day, light paper, sepia, green.
constexpr int kThemeCount = 4;
const Theme *themeOfIndex(int index);
const Theme *themeOfClass(const QString &themeClass);
// The background of a theme class, "#ababab" for "theme-pdf", empty for an unknown class.
QString backgroundOfTheme(const QString &themeClass);

} // namespace readingstyles
