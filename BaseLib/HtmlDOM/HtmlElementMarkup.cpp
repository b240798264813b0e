// The element's markup as a whole: attributes read from its start tag, copied or written as text,
// the page's style rules moved into the inline style, and links written back resolved.

#include "BaseLib/HtmlDOM/HtmlElement.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlAttributes.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlMarkup.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"

// Reads, copies and rewrites an element's attributes and inline style, for one element or its
// whole subtree. A single attribute is looked up in the start tag of the outer HTML, and the
// caller's text changes only when it is found. Copying and writing out attributes share one walk
// over the specified ones, with style, disabled and the class name fetched through their own
// accessors. The rule and link operations change the element first and then, if asked, call
// themselves on each child. Apart from the start tag lookup, the operations return 0 even when a
// step was skipped.
int CHtmlElement::GetAttributeFromOuterHTML(const std::string &name, std::string &text)
{
    std::string outer;
    if (GetOuterHTML(outer) != 0)
        return -1;
    std::string value;
    if (!htmlmarkup::AttributeFromStartTag(outer, name, value))
        return -1;
    text = value;
    return 0;
}

namespace
{
// Calls the visitor with the name and value text of every specified attribute, in the list's order.
template <typename Visitor> void ForEachSpecifiedAttribute(CHtmlElement &element, Visitor visit)
{
    CHtmlAttributeCollection attributes;
    int count = 0;
    if (element.GetAttributes(attributes) != 0 || attributes.GetLength(count) != 0)
        return;
    for (int index = 0; index < count; ++index)
    {
        // Wrapper and texts are made anew in each round, so nothing read from one attribute
        // carries over to the next.
        CHtmlDOMAttribute attribute;
        int specified = 0;
        std::string name;
        // An attribute that can't be read is passed over like an unspecified one, and the walk
        // goes on with the rest.
        if (attributes.Item(index, attribute) != 0 || attribute.IsSpecified(specified) != 0 || specified == 0 ||
            attribute.GetName(name) != 0)
            continue;
        std::string value;
        attribute.GetValue(value);
        visit(name, value);
    }
}

// Gives an empty text when the style can't be reached.
std::string InlineStyleText(CHtmlElement &element)
{
    CHtmlStyle style;
    std::string text;
    if (element.GetStyle(style) == 0)
        style.GetCssText(text);
    return text;
}

// Puts the rule's text in front of the element's inline style.
void PrefixInlineStyle(CHtmlElement &element, const std::string &rule)
{
    // If the present style can't be read nothing is written, since the rule alone would replace
    // it.
    CHtmlStyle style;
    std::string old;
    if (element.GetStyle(style) != 0 || style.GetCssText(old) != 0)
        return;
    // In CSS the later of two equally important declarations wins, so the element's own style
    // keeps priority: rule "color:red" and old "color:blue" give "color:red;color:blue", which
    // shows blue.
    style.SetCssText(rule + ";" + old);
}

// Visits direct children only; depth comes from an operation that calls back into the element's
// recursive method. The count is read once, so the operation must not add or remove children.
template <typename Operation> void ForEachChild(CHtmlElement &element, Operation operation)
{
    CHtmlElementCollection children;
    int count = 0;
    if (element.GetChildren(children) != 0 || children.GetLength(count) != 0)
        return;
    for (int index = 0; index < count; ++index)
    {
        CHtmlElement child;
        if (children.GetItem(index, child) == 0)
            operation(child);
    }
}
} // namespace

// Attributes the target has and this element lacks stay as they are. With no readable tag name on
// either side nothing is copied, and the result is still 0.
int CHtmlElement::CopyAttributesTo(CHtmlElement &target)
{
    std::string ownTag;
    std::string targetTag;
    if (GetTagName(ownTag) != 0 || ownTag.empty() || target.GetTagName(targetTag) != 0 || targetTag.empty())
        return 0;
    ForEachSpecifiedAttribute(*this, [&](const std::string &name, const std::string &value) {
        if (EqualsNoCase(name, "style"))
        {
            CHtmlStyle style;
            if (target.GetStyle(style) == 0)
                style.SetCssText(InlineStyleText(*this));
        }
        else if (EqualsNoCase(name, "disabled"))
        {
            // The state is copied as a flag and not as the attribute's text; it stays 0, enabled,
            // if it can't be read.
            int flag = 0;
            GetDisabled(flag);
            target.SetDisabled(flag);
        }
        else
        {
            target.SetAttributeValue(name, value);
        }
    });
    std::string className;
    if (GetClassName(className) == 0 && !className.empty())
        target.SetClassName(className);
    return 0;
}

// Replaces the caller's text. An element with id "a" and class "b" that is disabled gives id="a"
// disabled class="b" when the list has id before disabled.
int CHtmlElement::GetAttributesText(std::string &text)
{
    text.clear();
    std::string tag;
    if (GetTagName(tag) != 0 || tag.empty())
        return 0;
    auto append = [&text](const std::string &item) {
        if (!text.empty())
            text += ' ';
        text += item;
    };
    ForEachSpecifiedAttribute(*this, [&](const std::string &name, const std::string &value) {
        if (EqualsNoCase(name, "style"))
            append("style=\"" + InlineStyleText(*this) + "\"");
        else if (EqualsNoCase(name, "disabled"))
        {
            // Written as a bare word, since in HTML the mere presence of the attribute disables;
            // an element that is not disabled gets no item at all.
            int flag = 0;
            if (GetDisabled(flag) == 0 && flag == 1)
                append("disabled");
        }
        // The class name follows all attributes, once.
        else if (!EqualsNoCase(name, "class"))
            append(name + "=\"" + value + "\"");
    });
    std::string className;
    if (GetClassName(className) == 0 && !className.empty())
        append("class=\"" + className + "\"");
    return 0;
}

// Works on the element's tag rule and class rule separately, and a missing rule leaves that part
// untouched. Running it again would put the tag's rule in front once more, so call it once per
// element.
int CHtmlElement::InlineCssRules(int recursive)
{
    std::string tag;
    if (GetTagName(tag) == 0 && !tag.empty())
    {
        CHtmlDocument document;
        std::string rule;
        if (GetDocument(document) == 0 && document.GetStyleRuleCssText(tag, rule) == 0)
            PrefixInlineStyle(*this, rule);
    }
    std::string className;
    if (GetClassName(className) == 0 && !className.empty())
    {
        CHtmlDocument document;
        std::string rule;
        // For tag "P" and class "note" this asks for ".note" first and for "P.note" only if that
        // fails, so at most one of the two rules is used. The class is cleared only after a rule
        // was found; otherwise it stays.
        if (GetDocument(document) == 0 && (document.GetStyleRuleCssText("." + className, rule) == 0 ||
                                           document.GetStyleRuleCssText(tag + "." + className, rule) == 0))
        {
            SetClassName(std::string());
            PrefixInlineStyle(*this, rule);
        }
    }
    // The flag is handed on unchanged, so any nonzero value covers all descendants.
    if (recursive != 0)
        ForEachChild(*this, [recursive](CHtmlElement &child) { child.InlineCssRules(recursive); });
    return 0;
}

int CHtmlElement::RewriteLinkAttributes(int recursive)
{
    std::string tag;
    if (GetTagName(tag) == 0)
    {
        // Other tags get no attribute and serve only as a way down to their children.
        const char *attribute = EqualsNoCase(tag, "IMG") ? "src" : EqualsNoCase(tag, "A") ? "href" : nullptr;
        std::string value;
        // Reading yields the address as the page resolves it, and writing that back makes it the
        // attribute's text. An attribute that can't be read is not created.
        if (attribute != nullptr && GetAttributeValue(attribute, value) == 0)
            SetAttributeValue(attribute, value);
    }
    if (recursive != 0)
        ForEachChild(*this, [recursive](CHtmlElement &child) { child.RewriteLinkAttributes(recursive); });
    return 0;
}
