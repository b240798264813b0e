/*
 * Holds one page object for a wrapper and turns the wrapper's calls into short-named page
 * functions: "g" reads a property, "s" sets one, "r" fetches a related object and "m" runs a
 * method. Bind and Take let go of the old object before they look at the new one, so a refused
 * object leaves the binding empty. Event receivers are kept in the frame's bridge under a number
 * that the page's hook also carries.
 */
#include "BaseLib/HtmlDOM/DomBinding.h"

#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

namespace domkind
{
bool IsElement(DomKind kind) { return kind == DomKind::Element || kind == DomKind::FrameElement; }
bool IsNode(DomKind kind) { return IsElement(kind) || kind == DomKind::Node || kind == DomKind::Document; }
bool IsFrameElement(DomKind kind) { return kind == DomKind::FrameElement; }
// Collection and NodeList pass each other's test, as Style and ComputedStyle do below, so a
// wrapper of one kind also accepts the other.
bool IsCollection(DomKind kind) { return kind == DomKind::Collection || kind == DomKind::NodeList; }
bool IsNodeList(DomKind kind) { return kind == DomKind::NodeList || kind == DomKind::Collection; }
bool IsDocument(DomKind kind) { return kind == DomKind::Document; }
bool IsWindow(DomKind kind) { return kind == DomKind::Window; }
bool IsEvent(DomKind kind) { return kind == DomKind::Event; }
bool IsLocation(DomKind kind) { return kind == DomKind::Location; }
bool IsStyle(DomKind kind) { return kind == DomKind::Style || kind == DomKind::ComputedStyle; }
bool IsComputedStyle(DomKind kind) { return kind == DomKind::ComputedStyle || kind == DomKind::Style; }
bool IsAttributeMap(DomKind kind) { return kind == DomKind::AttributeMap; }
bool IsAttribute(DomKind kind) { return kind == DomKind::Attribute; }
bool IsDataTransfer(DomKind kind) { return kind == DomKind::DataTransfer; }
// Bind and Release both ask this: a kind listed here is shared without a duplicate and not dropped
// on release. Both sides must keep using the same test, or codes would be dropped twice or not at
// all.
bool IsLasting(DomKind kind)
{
    return IsNode(kind) || kind == DomKind::Window || kind == DomKind::Location || kind == DomKind::Attribute ||
           kind == DomKind::Event;
}
} // namespace domkind

// The argument must not be this binding's own reference, because Release empties that before it is
// read.
bool CDomBinding::Bind(const DomRef *object, KindTest accepts)
{
    Release();
    if (object == nullptr || object->IsNull() || !accepts(object->Kind()))
        return false;
    if (domkind::IsLasting(object->Kind()))
        m_ref = *object;
    else
        m_ref = pagecall::Duplicate(*object);
    return IsBound();
}

// Takes over the given code itself, without a duplicate, so a code of a refused kind is dropped
// here rather than left with the caller.
bool CDomBinding::Take(const DomRef &fresh, KindTest accepts)
{
    Release();
    if (fresh.IsNull())
        return false;
    if (!accepts(fresh.Kind()))
    {
        pagecall::Drop(fresh);
        return false;
    }
    m_ref = fresh;
    return true;
}

void CDomBinding::Release()
{
    if (!m_ref.IsNull() && !domkind::IsLasting(m_ref.Kind()))
        pagecall::Drop(m_ref);
    m_ref = DomRef();
}

QVariant CDomBinding::Call(const char *function, const QVariantList &arguments) const
{
    return IsBound() ? pagecall::Call(m_ref, function, arguments) : QVariant();
}

DomRef CDomBinding::CallForRef(const char *function, const QVariantList &arguments) const
{
    return IsBound() ? pagecall::CallForRef(m_ref, function, arguments) : DomRef();
}

int CDomBinding::GetText(const char *property, std::string &text) const
{
    const QVariant value = Call("g", {QString::fromLatin1(property)});
    // On failure the caller's text stays as it was; GetInt treats its value the same way.
    if (!value.isValid() || value.isNull())
        return -1;
    text = htmltext::FromQString(value.toString());
    return 0;
}

int CDomBinding::SetText(const char *property, const std::string &text) const
{
    return SetValue(property, htmltext::ToQString(text));
}

int CDomBinding::SetValue(const char *property, const QVariant &value) const
{
    return Call("s", {QString::fromLatin1(property), value}).toBool() ? 0 : -1;
}

int CDomBinding::GetInt(const char *property, int &value) const
{
    int number = 0;
    if (!pagecall::ToInt(Call("g", {QString::fromLatin1(property)}), number))
        return -1;
    value = number;
    return 0;
}

DomRef CDomBinding::GetRelated(const char *property, DomKind kind) const
{
    return CallForRef("r", {QString::fromLatin1(property), static_cast<int>(kind)});
}

int CDomBinding::Invoke(const char *method, const QVariantList &arguments) const
{
    QVariantList all;
    all.reserve(arguments.size() + 1);
    all.append(QString::fromLatin1(method));
    all.append(arguments);
    const QVariant answer = Call("m", all);
    // An invalid or null answer counts as a failure, so the page has to answer something even for
    // a method without a result.
    return answer.isValid() && !answer.isNull() ? 0 : -1;
}

std::int32_t CDomBinding::AttachSink(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink) const
{
    if (!IsBound() || !sink)
        return 0;
    CFrameBridge *bridge = CFrameBridge::Of(m_ref.frame.data());
    // After a new page has loaded in the frame the epochs differ, and nothing is hooked for the
    // old page's object.
    if (bridge == nullptr || bridge->Epoch() != m_ref.epoch)
        return 0;
    // The receiver is stored first because the page's hook needs its number; if the page refuses,
    // it is taken out again.
    const int binding = bridge->AddSink(std::move(sink));
    if (!Call("attach", {htmltext::ToQString(eventName), binding}).toBool())
    {
        bridge->RemoveSink(binding);
        return 0;
    }
    return binding;
}

int CDomBinding::DetachSink(std::int32_t binding) const
{
    if (!IsBound())
        return -1;
    CFrameBridge *bridge = CFrameBridge::Of(m_ref.frame.data());
    // A number the bridge does not know ends the call before the page is asked. Once the receiver
    // is out, the result is 0 whatever the page answers to "detach".
    if (bridge == nullptr || !bridge->RemoveSink(binding))
        return -1;
    pagecall::CallInFrame(m_ref.frame.data(), "detach", {binding});
    return 0;
}
