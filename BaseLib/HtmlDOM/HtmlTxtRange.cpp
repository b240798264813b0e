/*
 * Drives a text range that lives in the page: methods send a named call through the binding and
 * turn the reply into 0 or -1, with results in reference parameters. Narrow text is converted
 * between GB18030 and QString on the way, while the UTF-16 variants skip that step. SetFontSize
 * does more than forward: it lets the page's FontSize command mark the stretch with font elements,
 * then moves their size attributes into CSS. Its helpers fetch element collections again after
 * changes, because rewriting HTML makes earlier ones stale.
 */
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlAttributes.h"
#include "BaseLib/HtmlDOM/HtmlCommandCalls.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

namespace
{
bool IsTxtRange(DomKind kind)
{
    return kind == DomKind::TxtRange;
}

} // namespace

int CHtmlTxtRange::Attach(const DomRef *object)
{
    return m_range.Bind(object, IsTxtRange) ? 0 : -1;
}

int CHtmlTxtRange::Take(const DomRef &fresh)
{
    return m_range.Take(fresh, IsTxtRange) ? 0 : -1;
}

int CHtmlTxtRange::Duplicate(CHtmlTxtRange &range)
{
    return range.Take(m_range.CallForRef("trDuplicate"));
}

int CHtmlTxtRange::GetParentElement(CHtmlElement &element)
{
    const DomRef parent = m_range.CallForRef("trParent");
    // Without a parent the caller's element is not touched, so whatever it was attached to before
    // stays.
    return parent.IsNull() ? -1 : element.Attach(&parent);
}

int CHtmlTxtRange::GetText(std::string &text)
{
    text.clear();
    const QVariant value = m_range.Call("trText");
    // The type tells failure from emptiness: an empty range replies with an empty string and
    // returns 0, a failed call replies with something else and returns -1.
    if (value.userType() != QMetaType::QString)
        return -1;
    text = htmltext::FromQString(value.toString());
    return 0;
}

int CHtmlTxtRange::GetTextW(std::u16string &text)
{
    text.clear();
    const QVariant value = m_range.Call("trText");
    if (value.userType() != QMetaType::QString)
        return -1;
    const QString string = value.toString();
    // The size counts UTF-16 code units, so a character outside the basic plane takes two.
    text.assign(reinterpret_cast<const char16_t *>(string.utf16()), static_cast<std::size_t>(string.size()));
    return 0;
}

int CHtmlTxtRange::SetText(const std::string &text)
{
    return m_range.Call("trSetText", {htmltext::ToQString(text)}).toBool() ? 0 : -1;
}

int CHtmlTxtRange::GetHtmlText(std::string &text)
{
    text.clear();
    const QVariant value = m_range.Call("trHtml");
    if (value.userType() != QMetaType::QString)
        return -1;
    text = htmltext::FromQString(value.toString());
    return 0;
}

int CHtmlTxtRange::PasteHTML(const std::string &html)
{
    return m_range.Call("trPaste", {htmltext::ToQString(html)}).toBool() ? 0 : -1;
}

int CHtmlTxtRange::PasteHTML(const std::u16string &html)
{
    const QString text = QString::fromUtf16(html.data(), static_cast<int>(html.size()));
    return m_range.Call("trPaste", {text}).toBool() ? 0 : -1;
}

// Shared by the three move methods: which is 0 for the whole range, 1 for its start and 2 for its
// end. A return of 0 with moved 0 means the page answered but the range did not move; -1 means
// there was no usable number.
int CHtmlTxtRange::MoveBy(int which, const std::string &unit, int count, int &moved)
{
    moved = 0;
    int number = 0;
    if (!pagecall::ToInt(m_range.Call("trMove", {which, htmltext::ToQString(unit), count}), number))
        return -1;
    moved = number;
    return 0;
}

int CHtmlTxtRange::Move(const std::string &unit, int count, int &moved)
{
    return MoveBy(0, unit, count, moved);
}
int CHtmlTxtRange::MoveStart(const std::string &unit, int count, int &moved)
{
    return MoveBy(1, unit, count, moved);
}
int CHtmlTxtRange::MoveEnd(const std::string &unit, int count, int &moved)
{
    return MoveBy(2, unit, count, moved);
}

int CHtmlTxtRange::Expand(const std::string &unit)
{
    return m_range.Call("trExpand", {htmltext::ToQString(unit)}).toBool() ? 0 : -1;
}

void CHtmlTxtRange::Collapse(int toStart)
{
    // Only the low 16 bits count, as in a 16-bit boolean: 1 and -1 collapse to the start, 0 and
    // 65536 to the end.
    m_range.Call("trCollapse", {(toStart & 0xFFFF) != 0});
}
void CHtmlTxtRange::Select()
{
    m_range.Call("trSelect");
}

void CHtmlTxtRange::MoveToElementText(const DomRef *element)
{
    // A code names an object only within its own table, so an element from another page would be
    // looked up as something unrelated. Such an element is ignored, and the caller is not told.
    if (element != nullptr && element->SameTable(m_range.Ref()))
        m_range.Call("trToElement", {element->code});
}

void CHtmlTxtRange::MoveToPoint(int x, int y)
{
    m_range.Call("trToPoint", {x, y});
}

int CHtmlTxtRange::IsEqual(CHtmlTxtRange &other, int &flag)
{
    flag = -1;
    const DomRef *theirs = other.GetTxtRange();
    // Both ranges must be bound in the same table before the other's code is sent; otherwise flag
    // stays -1.
    if (!m_range.IsBound() || theirs == nullptr || !theirs->SameTable(m_range.Ref()))
        return -1;
    return htmlcommands::FlagOf(m_range.Call("trEqual", {theirs->code}), flag);
}

int CHtmlTxtRange::Exec(const std::string &command, int showInterface, const QVariant &value, bool withValue,
                        int &state)
{
    return htmlcommands::Exec(m_range, "trExec", command, showInterface, value, withValue, state);
}

int CHtmlTxtRange::ExecCommand(const std::string &command, int showInterface, int &state)
{
    // withValue is false here, which keeps "no value given" apart from a value that happens to be
    // empty.
    return Exec(command, showInterface, QVariant(), false, state);
}

// A string literal passed as the value picks this overload, because pointer to bool is a standard
// conversion and ranks above building a std::string. Callers with text must pass a std::string, as
// SetFontSize does.
int CHtmlTxtRange::ExecCommand(const std::string &command, int showInterface, bool value, int &state)
{
    return Exec(command, showInterface, value, true, state);
}

int CHtmlTxtRange::ExecCommand(const std::string &command, int showInterface, const std::string &value, int &state)
{
    return Exec(command, showInterface, htmltext::ToQString(value), true, state);
}

int CHtmlTxtRange::QueryFlag(const char *kind, const std::string &command, int &flag)
{
    return htmlcommands::QueryFlag(m_range, "trQuery", kind, command, flag);
}

int CHtmlTxtRange::QueryCommandSupported(const std::string &c, int &f)
{
    return QueryFlag("Supported", c, f);
}
int CHtmlTxtRange::QueryCommandEnabled(const std::string &c, int &f)
{
    return QueryFlag("Enabled", c, f);
}
int CHtmlTxtRange::QueryCommandState(const std::string &c, int &f)
{
    return QueryFlag("State", c, f);
}
int CHtmlTxtRange::QueryCommandIndeterm(const std::string &c, int &f)
{
    return QueryFlag("Indeterm", c, f);
}

int CHtmlTxtRange::QueryCommandText(const std::string &command, std::string &text)
{
    return htmlcommands::QueryText(m_range, "trQuery", command, text);
}

int CHtmlTxtRange::QueryCommandValue(const std::string &command, QVariant &value)
{
    return htmlcommands::QueryValue(m_range, "trQuery", command, value);
}

// Font size

namespace
{
bool IsTag(CHtmlElement &element, const char *tag)
{
    std::string name;
    // An element whose tag name cannot be read matches no tag.
    return element.GetTagName(name) == 0 && EqualsNoCase(name, tag);
}

bool HasSizeAttribute(CHtmlElement &element)
{
    std::string size;
    return element.GetAttributeValue("size", size) == 0 && !size.empty();
}

// Clears the element's inline font size; a style left empty goes, so that it counts as no attribute.
void ClearFontSize(CHtmlElement &element)
{
    CHtmlStyle style;
    std::string size;
    // Elements without an inline size leave here, so their style attribute is not rewritten or
    // removed.
    if (element.GetStyle(style) != 0 || style.GetFontSize(size) != 0 || size.empty())
        return;
    style.SetFontSize(std::string());
    std::string rest;
    // With "font-size: 12pt" alone nothing remains and the attribute goes, which lets
    // CleanUpInside dissolve a bare font. With a colour beside it the style stays, and so does the
    // font.
    if (style.GetCssText(rest) == 0 && htmltext::TrimBlanks(rest).empty())
        element.RemoveAttribute("style");
}

void TakeSize(CHtmlElement &element, const std::string &size)
{
    // The attribute has to go, not just be overridden by the style: NextSizedFont uses it to tell
    // fonts still waiting from those already converted.
    element.RemoveAttribute("size");
    CHtmlStyle style;
    if (element.GetStyle(style) == 0)
        style.SetFontSize(size);
}

// The descendants of the element with the tag, afresh.
bool Descendants(CHtmlElement &element, const char *tag, CHtmlElementCollection &found)
{
    CHtmlElementCollection all;
    if (element.GetAll(all) != 0)
        return false;
    // A null tag asks for every descendant.
    if (tag == nullptr)
        return found.Attach(all.GetCollection()) == 0;
    return all.GetTags(tag, found) == 0;
}

// Inside the element that now carries the size: inner fonts lose theirs and dissolve when nothing is
// left of them; other elements lose their own font size.
void CleanUpInside(CHtmlElement &outer)
{
    // Each successful replacement takes one font out of the tree and parses its content again, so
    // the collection and its indexes no longer fit. The scan therefore starts over, and it ends
    // with the first pass that replaces nothing. Three nested bare fonts take three replacing
    // passes and a fourth that finds none.
    for (bool replaced = true; replaced;)
    {
        replaced = false;
        CHtmlElementCollection fonts;
        int count = 0;
        if (!Descendants(outer, "font", fonts) || fonts.GetLength(count) != 0)
            break;
        for (int index = 0; index < count && !replaced; ++index)
        {
            CHtmlElement font;
            if (fonts.GetItem(index, font) != 0)
                continue;
            font.RemoveAttribute("size");
            ClearFontSize(font);
            CHtmlAttributeCollection attributes;
            int specified = 0;
            // A font that still has a colour or face keeps its element; one with no attribute left
            // is replaced by its own content.
            if (font.GetAttributes(attributes) == 0 && attributes.GetSpecifiedCount(specified) == 0 && specified == 0)
            {
                std::string inner;
                if (font.GetInnerHTML(inner) == 0 && font.SetOuterHTML(inner) == 0)
                    replaced = true;
            }
        }
    }
    // Collected only after the fonts have been dissolved, since those replacements recreate the
    // elements inside them. Remaining fonts were cleared in the loop above and are skipped.
    CHtmlElementCollection all;
    int count = 0;
    if (!Descendants(outer, nullptr, all) || all.GetLength(count) != 0)
        return;
    for (int index = 0; index < count; ++index)
    {
        CHtmlElement element;
        if (all.GetItem(index, element) == 0 && !IsTag(element, "font"))
            ClearFontSize(element);
    }
}

// The first descendant font with a size attribute.
bool NextSizedFont(CHtmlElement &parent, CHtmlElement &font)
{
    CHtmlElementCollection fonts;
    int count = 0;
    if (!Descendants(parent, "font", fonts) || fonts.GetLength(count) != 0)
        return false;
    // On false, font may still be attached to the last one examined, so callers use it only on
    // true.
    for (int index = 0; index < count; ++index)
        if (fonts.GetItem(index, font) == 0 && HasSizeAttribute(font))
            return true;
    return false;
}
} // namespace

int CHtmlTxtRange::SetFontSize(const std::string &size)
{
    if (!m_range.IsBound())
        return -1;
    int state = -1;
    // The reported state is not used; success is judged below by the font elements found.
    ExecCommand("FontSize", 0, std::string("7"), state);
    CHtmlElement parent;
    if (GetParentElement(parent) != 0)
        return -1;
    int converted = 0;
    // A range lying wholly inside one font has that font as its parent, and a search of the
    // descendants would miss it. Cleaning up inside it also removes the sizes of nested fonts, so
    // no search is needed in this case.
    if (IsTag(parent, "font") && HasSizeAttribute(parent))
    {
        TakeSize(parent, size);
        CleanUpInside(parent);
        ++converted;
    }
    else
    {
        CHtmlElement font;
        while (NextSizedFont(parent, font))
        {
            TakeSize(font, size);
            // If the attribute could not be removed, NextSizedFont would return this same font
            // forever. The loop stops, and the font is not counted.
            if (HasSizeAttribute(font))
                break;
            CleanUpInside(font);
            ++converted;
        }
    }
    // Two converted fonts give 0; a parent without any sized font gives -1, even if the command
    // itself reported success.
    return converted > 0 ? 0 : -1;
}
