#pragma once

// The base of controls made of an input, a drop-down button and a popup window that opens under the input
// (the combo box): binding the input and the button, placing the popup under the control within the work
// area, showing it without taking the focus from the input, and hiding it when the input loses the focus
// to a click outside the popup.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include <QPoint>
#include <QRect>

#include <memory>

class CPopupHtmlWnd;

class CHtmlDropDownInputCtrl : public CHtmlCtrl
{
public:
    static constexpr int kDefaultPopupHeight = 200;

    CHtmlDropDownInputCtrl();
    ~CHtmlDropDownInputCtrl() override;

    // The popup's place in screen coordinates: under the control, as high as its "MainTable" plus 10 (200
    // without one), cut at the bottom of the work area. False when the control's rectangle cannot be had.
    virtual bool GetPopupRect(QRect &rect);
    // Makes the popup when there is none; 0, or -1 when it cannot be made.
    virtual std::int32_t CreatePopup() { return Success; }
    virtual void OnDropDownButtonClick(CHtmlEventObj *event, CBase *extra);
    void OnInputBlur(CHtmlEventObj *event, CBase *extra);

    int AttachInputElement(CHtmlElement &element);
    int AttachDropDownButton(CHtmlElement &element);
    int GetInputElement(CHtmlElement &element) { return element.Attach(m_input.GetHTMLElement()); }
    void ShowPopup();
    bool IsPopupVisible() const;
    CPopupHtmlWnd *GetPopup() const { return m_popup.get(); }

    // What the blur test reads of the desktop; tests put their own in place.
    struct Desktop
    {
        virtual ~Desktop() = default;
        virtual bool LeftButtonDown();
        virtual QPoint CursorPos();
        virtual QRect WorkArea(const QPoint &near);
    };
    static void SetDesktop(Desktop *desktop);

protected:
    void SetPopup(std::unique_ptr<CPopupHtmlWnd> popup);
    static Desktop &GetDesktop();

    CHtmlElement m_input;

private:
    std::unique_ptr<CPopupHtmlWnd> m_popup;
};
