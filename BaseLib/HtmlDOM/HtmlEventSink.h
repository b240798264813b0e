#pragma once

// Receivers of page events. A page listener calls its receiver synchronously (through the frame's
// bridge), so a handler's answers through the event object count before the page goes on.
// CHtmlEventSink calls a member operation of a form object, which it holds weakly: an event for an
// object that is gone reaches nothing and removes the page's listener. CHtmlEventCBSink calls a plain
// function with its data word.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

#include <memory>

class CHtmlEventSink : public CHtmlEventSinkBase
{
public:
    void SetHandler(CHtmlBase *target, CHtmlBase::HtmlEventHandler handler, CBase *extra);
    bool Deliver(CHtmlEventObj &event) override;
    CBase *GetExtra() const { return m_extra.Get(); }

private:
    std::weak_ptr<CHtmlBase *> m_target;
    CHtmlBase::HtmlEventHandler m_handler = nullptr;
    RefPtr<CBase> m_extra;
};

class CHtmlEventCBSink : public CHtmlEventSinkBase
{
public:
    // The window is kept for the binding's record; delivery does not need it.
    void SetCallback(std::int32_t window, CHtmlBase::HtmlEventCallback function, void *data);
    bool Deliver(CHtmlEventObj &event) override;

private:
    std::int32_t m_window = 0;
    CHtmlBase::HtmlEventCallback m_function = nullptr;
    void *m_data = nullptr;
};
