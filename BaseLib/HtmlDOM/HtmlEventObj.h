#pragma once

// CHtmlEventObj: one page event while it is handled, with the old browser's members (IE button
// numbers, cancelBubble, returnValue). Valid only during the delivery; the page forgets the event when
// the handler returns. CHtmlDataTransfer: the event's data of a drag or clipboard event.

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <string>

class CHtmlElement;
class CHtmlDataTransfer;

class CHtmlEventObj : public CBase
{
public:
    // What the page sent along with the event; read without asking the page again.
    struct Snapshot
    {
        std::string type;
        int button = 0;
        int keyCode = 0;
        int keys = 0;
        int clientX = 0;
        int clientY = 0;
    };

    int Attach(const DomRef *object);
    void SetSnapshot(Snapshot snapshot) { m_snapshot = std::move(snapshot), m_hasSnapshot = true; }
    int AttachRef(const DomRef &object) { return Attach(&object); }
    void ReleaseInterfaces() { m_event.Release(); }
    const DomRef *GetEventObj() const { return m_event.Get(); }

    int GetSrcElement(CHtmlElement &element);
    int GetFromElement(CHtmlElement &element);
    int GetToElement(CHtmlElement &element);
    int GetType(std::string &text);
    int GetAltKey(int &flag);
    int GetCtrlKey(int &flag);
    int GetShiftKey(int &flag);
    // 1 for an event of the person's input, 0 for one a script made (a script's click()).
    int GetIsTrusted(int &flag);
    int GetCancelBubble(int &flag);
    // 1 left, 2 right, 4 middle, for the button events; 0 for the rest.
    int GetButton(int &value);
    int GetKeyCode(int &value);
    // Why a data event came (0 done, 1 stopped, 2 failed); 0 for every other event.
    int GetReason(int &value);
    int GetClientX(int &value);
    int GetClientY(int &value);
    int GetOffsetX(int &value);
    int GetOffsetY(int &value);
    int GetScreenX(int &value);
    int GetScreenY(int &value);
    int GetX(int &value);
    int GetY(int &value);
    // Later readers of the event see the new code; in a key press the new code's character is typed
    // instead, and code 0 types nothing.
    int SetKeyCode(int value);
    // A return value of 0 cancels the page's default action.
    int SetReturnValue(int value);
    // Only a 16-bit return value reads back; the values handlers write are 32-bit, so they give -1.
    int GetReturnValue(int &value);
    int SetCancelBubble(int flag);
    int GetDataTransfer(CHtmlDataTransfer &transfer);

private:
    int Member(const char *name, int &value);
    int Flag(const char *name, int &flag);
    int Element(const char *name, CHtmlElement &element);

    int Snapshotted(int value, int &out) const;

    CDomBinding m_event;
    Snapshot m_snapshot;
    bool m_hasSnapshot = false;
};

class CHtmlDataTransfer : public CBase
{
public:
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    int GetData(const std::string &format, std::string &text);
    int SetData(const std::string &format, const std::string &text);
    int GetDropEffect(std::string &text);
    int SetDropEffect(const std::string &text);

private:
    CDomBinding m_transfer;
};
