/*
 * Answers a handler's questions about one page event by asking the page for named members, and
 * gives 0 for success and -1 for failure. Type, modifier keys, button, key code and client
 * position come from the snapshot while one is set and the event is still bound; the other members
 * are asked of the page. Attach discards the snapshot, so SetSnapshot has to follow it. The data
 * transfer wrapper is bound from the event and passes its reads and writes on in the same way.
 */
#include "BaseLib/HtmlDOM/HtmlEventObj.h"

#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

int CHtmlEventObj::Attach(const DomRef *object)
{
    // Dropped before the bind is tried, so that values of an earlier event cannot answer for this
    // one, even when the bind fails.
    m_hasSnapshot = false;
    return m_event.Bind(object, domkind::IsEvent) ? 0 : -1;
}

// Gives the snapshot branch the same shape as Member and Flag, so that a getter can choose between
// them in one conditional expression.
int CHtmlEventObj::Snapshotted(int value, int &out) const
{
    out = value;
    return 0;
}

int CHtmlEventObj::Member(const char *name, int &value)
{
    // Read into a local first: when the page gives no number, the caller's value stays as it was.
    int number = 0;
    if (!pagecall::ToInt(m_event.Call("event", {QString::fromLatin1(name)}), number))
        return -1;
    value = number;
    return 0;
}

int CHtmlEventObj::Flag(const char *name, int &flag)
{
    const QVariant value = m_event.Call("event", {QString::fromLatin1(name)});
    // Accepts a real boolean and nothing else; a number or an absent member gives -1 instead of
    // being converted.
    if (value.userType() != QMetaType::Bool)
        return -1;
    flag = value.toBool() ? 1 : 0;
    return 0;
}

int CHtmlEventObj::Element(const char *name, CHtmlElement &element)
{
    const DomRef found = m_event.GetRelated(name);
    // Events without such an element, for instance a click asked for its fromElement, end here and
    // leave the caller's wrapper untouched.
    if (found.IsNull())
        return -1;
    return element.Attach(&found);
}

int CHtmlEventObj::GetSrcElement(CHtmlElement &element) { return Element("target", element); }
int CHtmlEventObj::GetFromElement(CHtmlElement &element) { return Element("fromElement", element); }
int CHtmlEventObj::GetToElement(CHtmlElement &element) { return Element("toElement", element); }

int CHtmlEventObj::GetType(std::string &text)
{
    text.clear();
    // The bound test is needed because ReleaseInterfaces lets go of the event but leaves the
    // snapshot flag set. Without it a released event would still answer with old values.
    if (m_hasSnapshot && m_event.IsBound())
    {
        text = m_snapshot.type;
        return 0;
    }
    return m_event.GetText("type", text);
}

int CHtmlEventObj::GetAltKey(int &flag)
{
    // The modifier keys are packed in one number: 1 is Alt, 2 is Ctrl, 4 is Shift. A value of 5
    // therefore means Alt and Shift, and GetCtrlKey gives 0 for it.
    return m_hasSnapshot && m_event.IsBound() ? Snapshotted((m_snapshot.keys & 1) != 0, flag) : Flag("altKey", flag);
}

int CHtmlEventObj::GetCtrlKey(int &flag)
{
    return m_hasSnapshot && m_event.IsBound() ? Snapshotted((m_snapshot.keys & 2) != 0, flag) : Flag("ctrlKey", flag);
}

int CHtmlEventObj::GetShiftKey(int &flag)
{
    return m_hasSnapshot && m_event.IsBound() ? Snapshotted((m_snapshot.keys & 4) != 0, flag) : Flag("shiftKey", flag);
}

int CHtmlEventObj::GetCancelBubble(int &flag) { return Flag("cancelBubble", flag); }

int CHtmlEventObj::GetIsTrusted(int &flag)
{
    return Flag("isTrusted", flag);
}

int CHtmlEventObj::GetButton(int &value)
{
    return m_hasSnapshot && m_event.IsBound() ? Snapshotted(m_snapshot.button, value) : Member("button", value);
}

int CHtmlEventObj::GetKeyCode(int &value)
{
    return m_hasSnapshot && m_event.IsBound() ? Snapshotted(m_snapshot.keyCode, value) : Member("keyCode", value);
}

int CHtmlEventObj::GetReason(int &value) { return Member("reason", value); }

int CHtmlEventObj::GetClientX(int &value)
{
    return m_hasSnapshot && m_event.IsBound() ? Snapshotted(m_snapshot.clientX, value) : Member("clientX", value);
}

int CHtmlEventObj::GetClientY(int &value)
{
    return m_hasSnapshot && m_event.IsBound() ? Snapshotted(m_snapshot.clientY, value) : Member("clientY", value);
}
int CHtmlEventObj::GetOffsetX(int &value) { return Member("offsetX", value); }
int CHtmlEventObj::GetOffsetY(int &value) { return Member("offsetY", value); }
int CHtmlEventObj::GetScreenX(int &value) { return Member("screenX", value); }
int CHtmlEventObj::GetScreenY(int &value) { return Member("screenY", value); }
int CHtmlEventObj::GetX(int &value) { return Member("x", value); }
int CHtmlEventObj::GetY(int &value) { return Member("y", value); }
int CHtmlEventObj::SetKeyCode(int value)
{
    if (!m_event.Call("setKeyCode", {value}).toBool())
        return -1;
    // Written only after the page accepted the change, so that GetKeyCode, which prefers the
    // snapshot, agrees with the page.
    m_snapshot.keyCode = value;
    return 0;
}

int CHtmlEventObj::SetReturnValue(int value)
{
    return m_event.Call("setReturnValue", {value}).toBool() ? 0 : -1;
}

int CHtmlEventObj::GetReturnValue(int &value)
{
    return Member("returnValue", value);
}

int CHtmlEventObj::SetCancelBubble(int flag)
{
    return m_event.Call("setCancelBubble", {flag != 0}).toBool() ? 0 : -1;
}

int CHtmlEventObj::GetDataTransfer(CHtmlDataTransfer &transfer)
{
    return transfer.Take(m_event.GetRelated("dataTransfer", DomKind::DataTransfer));
}

int CHtmlDataTransfer::Attach(const DomRef *object)
{
    return m_transfer.Bind(object, domkind::IsDataTransfer) ? 0 : -1;
}

int CHtmlDataTransfer::Take(const DomRef &fresh)
{
    return m_transfer.Take(fresh, domkind::IsDataTransfer) ? 0 : -1;
}

int CHtmlDataTransfer::GetData(const std::string &format, std::string &text)
{
    const QVariant value = m_transfer.Call("m", {QStringLiteral("getData"), htmltext::ToQString(format)});
    // No value at all means the call failed. An empty or non-text value still counts as success
    // but leaves text as the caller passed it, so a caller has to clear it first to notice.
    if (!value.isValid() || value.isNull())
        return -1;
    if (value.userType() == QMetaType::QString && !value.toString().isEmpty())
        text = htmltext::FromQString(value.toString());
    return 0;
}

int CHtmlDataTransfer::SetData(const std::string &format, const std::string &text)
{
    // Success means that the page answered at all; what it answered is not looked at.
    return m_transfer.Call("m", {QStringLiteral("setData"), htmltext::ToQString(format), htmltext::ToQString(text)})
                   .isValid()
               ? 0
               : -1;
}

int CHtmlDataTransfer::GetDropEffect(std::string &text)
{
    text.clear();
    return m_transfer.GetText("dropEffect", text);
}

int CHtmlDataTransfer::SetDropEffect(const std::string &text)
{
    return m_transfer.SetText("dropEffect", text);
}
