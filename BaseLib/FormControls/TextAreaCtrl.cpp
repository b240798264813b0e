/*
 * Keeps a text-area element and the control's display value in step. Creation takes over text
 * already in the element, the change event carries the user's input to the control, and
 * UpdateDisplay writes the display value back. The element is wrapped anew for each access.
 */
#include "BaseLib/FormControls/TextAreaCtrl.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"

namespace
{
// The text of a text-area element; -1 for any other element.
class TextAreaElement : public CHtmlTypedElement
{
public:
    TextAreaElement() : CHtmlTypedElement("TEXTAREA") {}
    // The tag is checked first, so a wrapper on another kind of element gives -1 and reads
    // nothing.
    int GetValue(std::string &text) { return IsTyped() ? ReadText("value", text) : -1; }
    int SetValue(const std::string &text) { return IsTyped() ? WriteText("value", text) : -1; }
};
} // namespace

const CHtmlCtrlTypeRecord *CHtmlTextAreaCtrl::s_typeRecord = nullptr;

void CHtmlTextAreaCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlTextAreaCtrl>(-1);
}

std::int32_t CHtmlTextAreaCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlTextAreaCtrl::OnCreate()
{
    AttachEventHandler(m_element, "onchange", static_cast<HtmlEventHandler>(&CHtmlTextAreaCtrl::OnChange), nullptr);
    const std::int32_t result = CHtmlCtrl::OnCreate();
    TextAreaElement area;
    std::string text;
    // Read after the base class's creation; an empty element does not overwrite the display text.
    if (area.Attach(m_element.GetHTMLElement()) == 0 && area.GetValue(text) == 0 && !text.empty())
        SetDisplayText(text);
    return result;
}

void CHtmlTextAreaCtrl::OnChange(CHtmlEventObj *, CBase *)
{
    TextAreaElement area;
    std::string text;
    if (area.Attach(m_element.GetHTMLElement()) != 0 || area.GetValue(text) != 0)
        return;
    std::string display;
    GetDisplayValue(display);
    // Text that matches the display value is not set again, which spares a needless change.
    if (!EqualsNoCase(display, text))
        SetDisplayValue(text, nullptr);
}

std::int32_t CHtmlTextAreaCtrl::UpdateDisplay()
{
    TextAreaElement area;
    // Fails when the control's element cannot be wrapped; otherwise the result is that of writing
    // the text.
    if (area.Attach(m_element.GetHTMLElement()) != 0)
        return Failure;
    std::string display;
    GetDisplayValue(display);
    return area.SetValue(display);
}
