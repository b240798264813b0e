/*
 * Checks the element's tag once, when an object is attached, and keeps the answer in a flag that
 * the getters and setters test before they touch the DOM. Releasing the interfaces clears the
 * flag, so a view that is let go refuses reads and writes until it is attached again. Getters read
 * into a local string and assign the caller's only on success.
 */
#include "BaseLib/FormControls/RichTextCtrlElements.h"

#include "BaseLib/Core/NoCaseCompare.h"

namespace
{
// A tag name that cannot be read counts as no match.
bool HasTag(CHtmlElement &element, const char *tag)
{
    std::string name;
    return element.GetTagName(name) == 0 && EqualsNoCase(name, tag);
}
} // namespace

int CHtmlImgElement::OnAttach(const DomRef *)
{
    m_isImage = HasTag(*this, "img");
    return m_isImage ? 0 : -1;
}

void CHtmlImgElement::ReleaseInterfaces()
{
    m_isImage = false;
    CHtmlElement::ReleaseInterfaces();
}

int CHtmlImgElement::GetSrc(std::string &text)
{
    if (!m_isImage)
        return -1;
    std::string value;
    if (m_element.GetText("src", value) != 0)
        return -1;
    text = value;
    return 0;
}

int CHtmlImgElement::SetSrc(const std::string &text)
{
    return m_isImage ? m_element.SetText("src", text) : -1;
}

int CHtmlTextAreaElement::OnAttach(const DomRef *)
{
    m_isTextArea = HasTag(*this, "textarea");
    return m_isTextArea ? 0 : -1;
}

void CHtmlTextAreaElement::ReleaseInterfaces()
{
    m_isTextArea = false;
    CHtmlElement::ReleaseInterfaces();
}

int CHtmlTextAreaElement::GetValue(std::string &text)
{
    if (!m_isTextArea)
        return -1;
    std::string value;
    if (m_element.GetText("value", value) != 0)
        return -1;
    text = value;
    return 0;
}

int CHtmlTextAreaElement::SetValue(const std::string &text)
{
    return m_isTextArea ? m_element.SetText("value", text) : -1;
}
