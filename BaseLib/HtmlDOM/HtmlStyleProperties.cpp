// The style wrapper's members by name, its tests, and its script properties: names the old browser's
// style answered, and the removal of a declaration when a script writes an empty value.

#include "BaseLib/HtmlDOM/HtmlStyle.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "Platform/AsciiCase.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace htmlstyle
{
// A leading number decides first, so "700" is bold and "400" is not; only a text without one, such
// as "Bold", is compared with the names, in any case.
bool IsBoldWeight(const std::string &weight)
{
    int number = 0;
    if (std::sscanf(weight.c_str(), "%d", &number) == 1)
        return number > 400;
    return EqualsNoCase(weight, "bold") || EqualsNoCase(weight, "bolder");
}

bool HasUnderline(const std::string &decoration)
{
    const std::string folded = platform::LowerAscii(decoration);
    std::size_t start = 0;
    // Walks the words between blanks, tabs and commas and compares each one whole. In "overline
    // underline" the first word ends at 8, the next starts at 9 and matches; a longer word that
    // merely contains "underline" does not.
    while (start < folded.size())
    {
        const std::size_t end = folded.find_first_of(" \t,", start);
        if (folded.compare(start, (end == std::string::npos ? folded.size() : end) - start, "underline") == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Only the names in the table get a dash. Others come back unchanged: "backgroundColor" then finds
// no declaration in "background-color: red", and RemoveByName goes on to clear the page's member
// instead.
std::string CssNameForRemoval(const std::string &name)
{
    static const char *const kNames[][2] = {
        {"borderLeft", "border-left"},       {"borderRight", "border-right"}, {"borderTop", "border-top"},
        {"borderBottom", "border-bottom"},   {"marginTop", "margin-top"},     {"marginBottom", "margin-bottom"},
        {"marginLeft", "margin-left"},       {"marginRight", "margin-right"}, {"paddingTop", "padding-top"},
        {"paddingBottom", "padding-bottom"}, {"paddingLeft", "padding-left"}, {"paddingRight", "padding-right"},
    };
    for (const auto &entry : kNames)
        if (EqualsNoCase(name, entry[0]))
            return entry[1];
    return name;
}

bool RemoveCssDeclaration(std::string &cssText, const std::string &cssName)
{
    if (cssName.empty())
        return false;
    // Positions found in the folded copy are used to erase from cssText itself, so folding must
    // not change the length.
    const std::string folded = platform::LowerAscii(cssText);
    const std::string wanted = platform::LowerAscii(cssName);
    // Looks at each hit until one is a real declaration. For "color" in "background-color: red;
    // color: blue;" the hit at 11 follows a '-' and is skipped; the one at 23 follows a blank and
    // a ';' and is erased, which leaves "background-color: red; ".
    for (std::size_t at = folded.find(wanted); at != std::string::npos; at = folded.find(wanted, at + 1))
    {
        // The name must begin a declaration: only blanks between it and the text's start or a ';'.
        std::size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(folded[before - 1])))
            --before;
        if (before > 0 && folded[before - 1] != ';')
            continue;
        std::size_t after = at + wanted.size();
        while (after < folded.size() && folded[after] == ' ')
            ++after;
        // Without the colon test, "border" would match the start of "border-left: 0" and remove
        // the wrong declaration.
        if (after >= folded.size() || folded[after] != ':')
            continue;
        const std::size_t end = folded.find(';', after);
        // A last declaration may lack its ';', and then everything from the name on belongs to it.
        if (end == std::string::npos)
            cssText.erase(at);
        else
            cssText.erase(at, end - at + 1);
        return true;
    }
    return false;
}
} // namespace htmlstyle

int CHtmlStyle::ReadMember(const char *member, std::string &text)
{
    text.clear();
    return m_style.GetText(member, text);
}

int CHtmlStyle::WriteMember(const char *member, const std::string &text)
{
    return IsComputed() ? -1 : m_style.SetText(member, text);
}

int CHtmlStyle::ReadPixels(const char *member, int &value)
{
    value = 0;
    std::string text;
    if (ReadMember(member, text) != 0)
        return -1;
    // Takes the leading whole number and ignores the rest: "12.5px" gives 12, and "auto" gives 0
    // with the result still 0.
    value = std::atoi(text.c_str());
    return 0;
}

int CHtmlStyle::WritePixels(const char *member, int value)
{
    return WriteMember(member, std::to_string(value) + "px");
}

int CHtmlStyle::SetZIndex(int value)
{
    return IsComputed() ? -1 : m_style.SetValue("zIndex", value);
}

int CHtmlStyle::IsBold()
{
    std::string weight;
    // The && binds before the ?, so a failed read and a weight that is not bold both end in -1.
    return GetFontWeight(weight) == 0 && htmlstyle::IsBoldWeight(weight) ? 0 : -1;
}

int CHtmlStyle::IsItalic()
{
    std::string style;
    return GetFontStyle(style) == 0 && !style.empty() && !EqualsNoCase(style, "normal") ? 0 : -1;
}

int CHtmlStyle::IsUnderline()
{
    std::string decoration;
    return GetTextDecoration(decoration) == 0 && htmlstyle::HasUnderline(decoration) ? 0 : -1;
}

int CHtmlStyle::RemoveAttribute(const std::string &name)
{
    if (IsComputed())
        return -1;
    return m_style.Call("styleRemove", {htmltext::ToQString(name)}).toBool() ? 0 : -1;
}

int CHtmlStyle::RemoveExpression(const std::string &)
{
    return -1;
}

namespace
{
// Sets member to the list's own spelling and not the caller's, so "BORDERLEFT" yields "borderLeft"
// for the page. The candidates are string literals, so the pointer stays valid after the list is
// gone.
bool IsOneOf(const std::string &name, std::initializer_list<const char *> names, const char *&member)
{
    for (const char *candidate : names)
        if (EqualsNoCase(name, candidate))
        {
            member = candidate;
            return true;
        }
    return false;
}

// The inline members the script names stand for; null for names read through the page's property.
const char *NamedMember(const std::string &name)
{
    const char *member = nullptr;
    if (IsOneOf(name,
                {"borderLeftStyle", "borderRightStyle", "borderTopStyle", "borderBottomStyle", "borderLeftColor",
                 "borderRightColor", "borderTopColor", "borderBottomColor", "borderLeftWidth", "borderRightWidth",
                 "borderTopWidth", "borderBottomWidth", "borderLeft", "borderTop", "borderRight", "borderBottom",
                 "color", "cssText"},
                member))
        return member;
    // These names arrive in CSS spelling and are turned into the script spelling that the page's
    // members have.
    static const char *const kDashed[][2] = {{"text-decoration", "textDecoration"},
                                             {"font-family", "fontFamily"},
                                             {"font-size", "fontSize"},
                                             {"font-style", "fontStyle"},
                                             {"font-weight", "fontWeight"}};
    for (const auto &entry : kDashed)
        if (EqualsNoCase(name, entry[0]))
            return entry[1];
    return nullptr;
}

// The page's answer as the framework writes it: texts as they are, numbers with "%d", a true flag -1.
bool AnswerText(const QVariant &value, std::string &text)
{
    switch (value.userType())
    {
    case QMetaType::QString:
        // The text is set even when the answer is null and false is returned, so GetProperty
        // clears it again before it asks CBase.
        text = htmltext::FromQString(value.toString());
        return !value.isNull();
    case QMetaType::Bool:
        text = value.toBool() ? "-1" : "0";
        return true;
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::LongLong:
        // Fractions are cut off, not rounded: 2.9 becomes "2".
        text = std::to_string(static_cast<int>(value.toDouble()));
        return true;
    default:
        return false;
    }
}
} // namespace

std::int32_t CHtmlStyle::GetProperty(const std::string &name, std::string &value)
{
    value.clear();
    if (!m_style.IsBound())
        return CBase::GetProperty(name, value);
    // Only an inline style takes the shortcut through the named members, and its result is final,
    // with no fallback to CBase on failure. A computed style is asked for every name through the
    // page's "g" call.
    if (!IsComputed())
        if (const char *member = NamedMember(name))
            return ReadMember(member, value);
    if (AnswerText(m_style.Call("g", {htmltext::ToQString(name)}), value))
        return 0;
    value.clear();
    return CBase::GetProperty(name, value);
}

std::int32_t CHtmlStyle::SetProperty(const std::string &name, const std::string &value, std::int32_t flag)
{
    if (!value.empty())
    {
        // A named member is settled here, even when the write fails. For other names a failed
        // write goes on to CBase, which gets the name, value and flag unchanged.
        if (const char *member = NamedMember(name))
            return WriteMember(member, value);
        if (m_style.IsBound() && !IsComputed() && m_style.SetText(name.c_str(), value) == 0)
            return 0;
        return CBase::SetProperty(name, value, flag);
    }
    // An empty value means removal; CBase gets the call only if that does not succeed, for example
    // on a computed or unbound style.
    if (RemoveByName(name) == 0)
        return 0;
    return CBase::SetProperty(name, value, flag);
}

int CHtmlStyle::RemoveByName(const std::string &name)
{
    if (!m_style.IsBound() || IsComputed())
        return -1;
    std::string cssText;
    // A failed read is treated as a style without declarations, so the search below finds nothing
    // and the member is cleared by name.
    if (GetCssText(cssText) != 0)
        cssText.clear();
    if (htmlstyle::RemoveCssDeclaration(cssText, htmlstyle::CssNameForRemoval(name)))
        return SetCssText(cssText);
    // Reached when the text holds no declaration under that name, for example for
    // "backgroundColor" or "cssText"; writing an empty text leaves the removal to the page.
    return m_style.SetText(name.c_str(), std::string());
}
