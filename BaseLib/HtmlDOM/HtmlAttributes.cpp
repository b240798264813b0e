/*
 * Reads attributes, child nodes and computed style from the page, each class through a CDomBinding
 * of its own. Attach and Take bind a reference of the fitting kind, and the getters then ask the
 * page through that binding on each call, keeping no value here. Failures come back as -1; texts
 * and counts are cleared before the read, so a failed call leaves no old result in them.
 */
#include "BaseLib/HtmlDOM/HtmlAttributes.h"

#include "BaseLib/HtmlDOM/HtmlDOMNode.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

// Attribute

int CHtmlDOMAttribute::Attach(const DomRef *object)
{
    return m_attribute.Bind(object, domkind::IsAttribute) ? 0 : -1;
}

int CHtmlDOMAttribute::Take(const DomRef &fresh)
{
    return m_attribute.Take(fresh, domkind::IsAttribute) ? 0 : -1;
}

int CHtmlDOMAttribute::GetName(std::string &text)
{
    text.clear();
    return m_attribute.GetText("name", text);
}

int CHtmlDOMAttribute::GetValue(std::string &text)
{
    text.clear();
    const QVariant value = m_attribute.Call("g", {QStringLiteral("value")});
    if (value.userType() != QMetaType::QString || value.isNull())
        return -1;
    text = htmltext::FromQString(value.toString());
    return 0;
}

// The flag stays as it was when the page answers with anything but a boolean, so set it before the
// call, as GetSpecifiedCount does with 0.
int CHtmlDOMAttribute::IsSpecified(int &flag)
{
    const QVariant value = m_attribute.Call("g", {QStringLiteral("specified")});
    if (value.userType() != QMetaType::Bool)
        return -1;
    flag = value.toBool() ? 1 : 0;
    return 0;
}

// Attribute list

int CHtmlAttributeCollection::Attach(const DomRef *object)
{
    return m_attributes.Bind(object, domkind::IsAttributeMap) ? 0 : -1;
}

int CHtmlAttributeCollection::Take(const DomRef &fresh)
{
    return m_attributes.Take(fresh, domkind::IsAttributeMap) ? 0 : -1;
}

int CHtmlAttributeCollection::GetLength(int &count)
{
    count = 0;
    int length = 0;
    if (!pagecall::ToInt(m_attributes.Call("len"), length))
        return -1;
    count = length;
    return 0;
}

int CHtmlAttributeCollection::Item(int index, CHtmlDOMAttribute &attribute)
{
    // Released first, so that a bad index or a failed call leaves the caller's object unbound
    // instead of still showing the attribute it held before.
    attribute.ReleaseInterfaces();
    if (!m_attributes.IsBound() || index < 0)
        return -1;
    return attribute.Take(m_attributes.CallForRef("item", {index}));
}

int CHtmlAttributeCollection::GetSpecifiedCount(int &count)
{
    count = 0;
    int length = 0;
    if (GetLength(length) != 0)
        return -1;
    for (int index = 0; index < length; ++index)
    {
        CHtmlDOMAttribute attribute;
        int specified = 0;
        // An entry that can't be read is passed over and doesn't fail the count: with three
        // attributes, one unreadable and one not specified, the count is 1 and the result 0.
        if (Item(index, attribute) == 0 && attribute.IsSpecified(specified) == 0 && specified != 0)
            ++count;
    }
    return 0;
}

// Child nodes

int CHtmlDOMChildrenCollection::Attach(const DomRef *object)
{
    return m_children.Bind(object, domkind::IsNodeList) ? 0 : -1;
}

int CHtmlDOMChildrenCollection::Take(const DomRef &fresh)
{
    return m_children.Take(fresh, domkind::IsNodeList) ? 0 : -1;
}

int CHtmlDOMChildrenCollection::GetLength(int &count)
{
    count = 0;
    int length = 0;
    if (!pagecall::ToInt(m_children.Call("len"), length))
        return -1;
    count = length;
    return 0;
}

int CHtmlDOMChildrenCollection::Item(int index, CHtmlDOMNode &node)
{
    node.ReleaseInterfaces();
    if (!m_children.IsBound() || index < 0)
        return -1;
    const DomRef item = m_children.CallForRef("item", {index});
    // A null item becomes -1 here, before the node is asked to attach to it.
    return item.IsNull() ? -1 : node.Attach(&item);
}

// Computed style

int CHtmlCurrentStyle::Attach(const DomRef *object)
{
    return m_style.Bind(object, domkind::IsComputedStyle) ? 0 : -1;
}

int CHtmlCurrentStyle::Take(const DomRef &fresh)
{
    return m_style.Take(fresh, domkind::IsComputedStyle) ? 0 : -1;
}

int CHtmlCurrentStyle::GetDisplay(std::string &text)
{
    text.clear();
    return m_style.GetText("display", text);
}
