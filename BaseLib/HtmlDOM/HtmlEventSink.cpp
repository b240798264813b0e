/*
 * Keeps a handler and calls it when an event is delivered: a member function of a weakly held
 * object, or a plain function with its data. An answer of false means that the object is gone.
 */
#include "BaseLib/HtmlDOM/HtmlEventSink.h"

void CHtmlEventSink::SetHandler(CHtmlBase *target, CHtmlBase::HtmlEventHandler handler, CBase *extra)
{
    m_target = target != nullptr ? target->GetLifeToken() : std::weak_ptr<CHtmlBase *>();
    m_handler = handler;
    m_extra = KeepRef(extra);
}

bool CHtmlEventSink::Deliver(CHtmlEventObj &event)
{
    std::shared_ptr<CHtmlBase *> target = m_target.lock();
    // Gone means either that the token has expired or that the pointer inside it is null.
    if (!target || *target == nullptr)
        return false;
    if (m_handler == nullptr)
        return true;
    // The handler may release the last other reference to its object.
    RefPtr<CHtmlBase> hold = KeepRef(*target);
    ((*hold).*m_handler)(&event, m_extra.Get());
    return true;
}

void CHtmlEventCBSink::SetCallback(std::int32_t window, CHtmlBase::HtmlEventCallback function, void *data)
{
    m_window = window;
    m_function = function;
    m_data = data;
}

bool CHtmlEventCBSink::Deliver(CHtmlEventObj &event)
{
    if (m_function != nullptr)
        m_function(&event, m_data);
    return true;
}
