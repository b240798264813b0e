/*
 * Gives a button a picture and a look that follows the mouse, the focus and the space bar.
 * OnCreate lets the base button set itself up, places the picture and then binds the events; the
 * handlers hold no state and mostly pass a look to SetLook. StyleOf maps each look to border texts
 * and a class name, and SetLook applies one or the other depending on the element's inline style.
 */
#include "BaseLib/FormControls/ImageButtonCtrl.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"

namespace
{
constexpr int kImgSection = 71004;
constexpr int kSpaceKey = 32;

struct LookStyle
{
    // Used for the left and top borders, while rightBottom serves the other two. Light above and
    // dark below looks raised (Hover); the same colours swapped look sunk (Pressed).
    const char *leftTop;
    const char *rightBottom;
    const char *className;
};

LookStyle StyleOf(CHtmlImageButtonCtrl::Look look)
{
    switch (look)
    {
    case CHtmlImageButtonCtrl::Look::Hover:
        return {"1px solid #CECFCE", "1px solid #636563", "ImageButton_MouseOver"};
    case CHtmlImageButtonCtrl::Look::Pressed:
        return {"1px solid #636563", "1px solid #CECFCE", "ImageButton_MouseDown"};
    case CHtmlImageButtonCtrl::Look::Normal:
        break;
    }
    return {"1px solid white", "1px solid white", "ImageButton"};
}
} // namespace

const CHtmlCtrlTypeRecord *CHtmlImageButtonCtrl::s_typeRecord = nullptr;

void CHtmlImageButtonCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlImageButtonCtrl>(CHtmlButtonCtrl::kCtrlType);
}

std::int32_t CHtmlImageButtonCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlImageButtonCtrl::OnCreate()
{
    // The base binds "onblur" to OnBlur already, which this class overrides.
    const std::int32_t result = CHtmlButtonCtrl::OnCreate();
    // The picture's result is not passed on: the caller gets the base's result, and the events are
    // bound even when no picture could be placed.
    ShowImage();
    AttachEventHandler(m_element, "onmouseover", static_cast<HtmlEventHandler>(&CHtmlImageButtonCtrl::OnMouseOver),
                       nullptr);
    AttachEventHandler(m_element, "onmouseout", static_cast<HtmlEventHandler>(&CHtmlImageButtonCtrl::OnMouseOut),
                       nullptr);
    AttachEventHandler(m_element, "onmousedown", static_cast<HtmlEventHandler>(&CHtmlImageButtonCtrl::OnMouseDown),
                       nullptr);
    AttachEventHandler(m_element, "onmouseup", static_cast<HtmlEventHandler>(&CHtmlImageButtonCtrl::OnMouseUp),
                       nullptr);
    AttachEventHandler(m_element, "onkeydown", static_cast<HtmlEventHandler>(&CHtmlImageButtonCtrl::OnKeyDown),
                       nullptr);
    return result;
}

std::int32_t CHtmlImageButtonCtrl::ShowImage()
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return Success;
    // FindChild's reference is taken over here and released when the method returns.
    const RefPtr<CExtendData> images = AdoptRef(format->FindChild(kImgSection));
    std::string address;
    CalcImageURL(images.Get(), address);
    if (address.empty())
        return Success;
    CHtmlElement part;
    // For a control ID of B1 the part looked for is _ctrlPart_B1_Img_0. An element without that
    // part is accepted as a button without a picture.
    if (m_element.FindSubElementByID("_ctrlPart_" + GetCtrlID() + "_Img_0", part) != 0)
        return Success;
    CHtmlElement image;
    if (part.GetFirstSubordinateElement("img", image) != 0)
    {
        // Made as an element, so that the address is never read as markup.
        part.SetInnerHTML(std::string());
        if (part.AppendNewChild("img", image) != 0)
            return Failure;
        return image.SetAttributeValue("src", address);
    }
    std::string current;
    image.GetAttributeValue("src", current);
    // An existing image is reused, and its source is written only when the address differs, so
    // calling this again with the same picture changes nothing.
    if (!EqualsNoCase(current, address))
        return image.SetAttributeValue("src", address);
    return Success;
}

void CHtmlImageButtonCtrl::SetLook(Look look)
{
    CHtmlStyle style;
    if (m_element.GetStyle(style) != 0)
        return;
    const LookStyle wanted = StyleOf(look);
    std::string left;
    style.GetBorderLeft(left);
    // The inline left border decides for all four sides. Each look writes a border text that is
    // not empty, so an element that starts with inline borders stays with them, and one without is
    // styled by class name alone.
    if (left.empty())
    {
        m_element.SetClassName(wanted.className);
        return;
    }
    style.SetBorderLeft(wanted.leftTop);
    style.SetBorderTop(wanted.leftTop);
    style.SetBorderRight(wanted.rightBottom);
    style.SetBorderBottom(wanted.rightBottom);
}

void CHtmlImageButtonCtrl::OnMouseUp(CHtmlEventObj *, CBase *)
{
    // The look goes back to Hover and not to Normal, because the pointer is still over the button
    // when the mouse key is released on it.
    SetLook(Look::Hover);
}

void CHtmlImageButtonCtrl::OnMouseDown(CHtmlEventObj *, CBase *)
{
    SetLook(Look::Pressed);
}

void CHtmlImageButtonCtrl::OnMouseOut(CHtmlEventObj *, CBase *)
{
    SetLook(Look::Normal);
}

void CHtmlImageButtonCtrl::OnMouseOver(CHtmlEventObj *, CBase *)
{
    SetLook(Look::Hover);
}

void CHtmlImageButtonCtrl::OnBlur(CHtmlEventObj *event, CBase *extra)
{
    CHtmlButtonCtrl::OnBlur(event, extra);
    // Runs after the base's handling; the argument 0 only resets the look.
    SetFocus(0);
}

std::int32_t CHtmlImageButtonCtrl::SetFocus(std::int32_t flag)
{
    if (flag == 0)
    {
        SetLook(Look::Normal);
        return Success;
    }
    // A nonzero flag shows the same look as the mouse does and also makes the element active. With
    // 0 the element's active state is left alone.
    SetLook(Look::Hover);
    m_element.SetActive();
    return Success;
}

void CHtmlImageButtonCtrl::OnKeyDown(CHtmlEventObj *event, CBase *extra)
{
    int key = 0;
    // The key is used only when GetKeyCode reports 0. Naming the base class calls its OnClick
    // directly, past any override in a derived class.
    if (event != nullptr && event->GetKeyCode(key) == 0 && key == kSpaceKey)
        CHtmlButtonCtrl::OnClick(event, extra);
}
