/*
 * Reads and changes form elements through typed wrappers that first check the bound element's tag.
 * OnAttach records whether the tag fits, and the shared read and write helpers answer -1 without
 * touching the page when it does not. The list, option and input methods mostly name a page
 * property and leave the check to those helpers. Adding options combines several of these steps
 * with the general element operations. Results are 0 for success and -1 for refusal.
 */
#include "BaseLib/HtmlDOM/HtmlFormElements.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

int CHtmlTypedElement::OnAttach(const DomRef *)
{
    // The tag is compared without regard to case, so "select" fits a wrapper made for "SELECT".
    // The parameter is ignored because the name is read from the element already bound.
    std::string tag;
    m_typed = GetTagName(tag) == 0 && EqualsNoCase(tag, m_tag);
    return m_typed ? 0 : -1;
}

int CHtmlTypedElement::ReadText(const char *property, std::string &text)
{
    text.clear();
    return IsTyped() ? m_element.GetText(property, text) : -1;
}

int CHtmlTypedElement::WriteText(const char *property, const std::string &text)
{
    return IsTyped() ? m_element.SetText(property, text) : -1;
}

int CHtmlTypedElement::ReadInt(const char *property, int &value)
{
    // On a tag mismatch the caller's value stays as it was, so callers that need a defined result
    // set it beforehand, as GetLength does.
    return IsTyped() ? m_element.GetInt(property, value) : -1;
}

int CHtmlTypedElement::WriteValue(const char *property, const QVariant &value)
{
    return IsTyped() ? m_element.SetValue(property, value) : -1;
}

int CHtmlTypedElement::ReadFlag(const char *property, int &flag)
{
    flag = 0;
    if (!IsTyped())
        return -1;
    const QVariant value = m_element.Call("g", {QString::fromLatin1(property)});
    // Only a real boolean counts. An absent property or a text such as "true" gives -1 with the
    // flag at 0, instead of being converted.
    if (value.userType() != QMetaType::Bool)
        return -1;
    flag = value.toBool() ? 1 : 0;
    return 0;
}

// Select

int CHtmlSelectElement::GetLength(int &count)
{
    count = 0;
    return ReadInt("length", count);
}

int CHtmlSelectElement::SetLength(int count)
{
    return WriteValue("length", count);
}
int CHtmlSelectElement::GetSelectedIndex(int &index)
{
    return ReadInt("selectedIndex", index);
}
int CHtmlSelectElement::SetSelectedIndex(int index)
{
    return WriteValue("selectedIndex", index);
}
int CHtmlSelectElement::GetValue(std::string &text)
{
    return ReadText("value", text);
}
int CHtmlSelectElement::SetValue(const std::string &text)
{
    return WriteText("value", text);
}

int CHtmlSelectElement::GetItem(int index, CHtmlElement &element)
{
    if (!IsTyped())
        return -1;
    const DomRef option = m_element.CallForRef("mo", {QStringLiteral("item"), index});
    return option.IsNull() ? -1 : element.Attach(&option);
}

int CHtmlSelectElement::GetSelectedItem(CHtmlElement &element)
{
    // With nothing selected the index is normally -1. GetItem then finds no option and this
    // answers -1 as well.
    int index = -1;
    if (GetSelectedIndex(index) != 0)
        return -1;
    return GetItem(index, element);
}

int CHtmlSelectElement::GetOptions(CHtmlElementCollection &collection)
{
    collection.ReleaseInterfaces();
    if (!IsTyped())
        return -1;
    return collection.Take(m_element.GetRelated("options", DomKind::Collection));
}

int CHtmlSelectElement::AddOption(int index, CHtmlElement &option)
{
    std::string tag;
    // The tag test keeps anything but an option out of the list, whatever wrapper class the caller
    // passes.
    if (!IsTyped() || option.GetTagName(tag) != 0 || !EqualsNoCase(tag, "OPTION"))
        return -1;
    CHtmlElement before;
    // In a list of three, index 1 inserts before the second option, while index 3 finds no item
    // and appends. A negative index skips the lookup and appends too.
    if (index >= 0 && GetItem(index, before) == 0)
        return before.InsertAdjacentElement("beforeBegin", option);
    return AppendChild(option);
}

int CHtmlSelectElement::CreateOption(int index, CHtmlOptionElement &option)
{
    CHtmlDocument document;
    CHtmlElement created;
    if (!IsTyped() || GetDocument(document) != 0 || document.CreateElement("option", created) != 0 ||
        AddOption(index, created) != 0)
        return -1;
    // The caller's wrapper is bound only after the insertion succeeded, so a failure in an earlier
    // step leaves it as it was.
    return option.Attach(created.GetHTMLElement());
}

int CHtmlSelectElement::Remove(int index)
{
    return IsTyped() ? m_element.Invoke("remove", {index}) : -1;
}

void CHtmlSelectElement::RemoveAll()
{
    int count = 0;
    // Removing index 0 moves the rest down, so the length is read again each round. A failed
    // removal ends the loop, which would otherwise repeat forever on the same count.
    while (GetLength(count) == 0 && count > 0)
        if (Remove(0) != 0)
            break;
}

// Option

int CHtmlOptionElement::GetText(std::string &text)
{
    return ReadText("text", text);
}
int CHtmlOptionElement::SetText(const std::string &text)
{
    return WriteText("text", text);
}

int CHtmlOptionElement::GetValue(std::string &text)
{
    text.clear();
    if (!IsTyped())
        return -1;
    const QVariant value = m_element.Call("attr", {QStringLiteral("value")});
    // A non-null empty string is a value and is returned as such. Only a null or non-text answer
    // falls through to the displayed text.
    if (value.userType() == QMetaType::QString && !value.isNull())
    {
        text = htmltext::FromQString(value.toString());
        return 0;
    }
    return GetText(text);
}

int CHtmlOptionElement::SetValue(const std::string &text)
{
    return WriteText("value", text);
}
int CHtmlOptionElement::GetSelected(int &flag)
{
    return ReadFlag("selected", flag);
}
int CHtmlOptionElement::SetSelected(int flag)
{
    // Only the low 16 bits decide: -1 and 1 select the option, 0x10000 does not.
    return WriteValue("selected", (flag & 0xFFFF) != 0);
}
int CHtmlOptionElement::GetIndex(int &index)
{
    return ReadInt("index", index);
}
int CHtmlOptionElement::SetIndex(int index)
{
    return IsTyped() && m_element.Call("setOptionIndex", {index}).toBool() ? 0 : -1;
}

// Input

int CHtmlInputElement::GetType(std::string &text)
{
    return ReadText("type", text);
}
int CHtmlInputElement::SetType(const std::string &text)
{
    return WriteText("type", text);
}
int CHtmlInputElement::GetValue(std::string &text)
{
    return ReadText("value", text);
}
int CHtmlInputElement::SetValue(const std::string &text)
{
    return WriteText("value", text);
}
int CHtmlInputElement::GetChecked(int &flag)
{
    return ReadFlag("checked", flag);
}
int CHtmlInputElement::SetChecked(int flag)
{
    return WriteValue("checked", (flag & 0xFFFF) != 0);
}
int CHtmlInputElement::GetReadOnly(int &flag)
{
    return ReadFlag("readOnly", flag);
}
int CHtmlInputElement::SetReadOnly(int flag)
{
    return WriteValue("readOnly", (flag & 0xFFFF) != 0);
}
int CHtmlInputElement::Select()
{
    return IsTyped() ? m_element.Invoke("select") : -1;
}
