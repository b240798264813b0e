#pragma once

// The image button (type 47, a button): a picture from the format's image list in the element's image
// part, and three looks (normal, hover, pressed) given by the element's inline borders when it has a left
// border of its own, or by its CSS class. The space bar clicks it.

#include "BaseLib/HtmlCtrl/HtmlButtonCtrl.h"

class CHtmlImageButtonCtrl : public CHtmlButtonCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 47;
    static void RegisterCtrlType();

    enum class Look
    {
        Normal,
        Hover,
        Pressed,
    };

    std::int32_t OnCreate() override;
    std::int32_t GetCtrlType() override;
    std::int32_t SetFocus(std::int32_t flag) override;
    // Also leaves the hover look.
    void OnBlur(CHtmlEventObj *event, CBase *extra) override;

    virtual void OnMouseUp(CHtmlEventObj *event, CBase *extra);
    virtual void OnMouseDown(CHtmlEventObj *event, CBase *extra);
    virtual void OnMouseOut(CHtmlEventObj *event, CBase *extra);
    virtual void OnMouseOver(CHtmlEventObj *event, CBase *extra);
    virtual std::int32_t ShowImage();
    virtual void OnKeyDown(CHtmlEventObj *event, CBase *extra);

    void SetLook(Look look);

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
