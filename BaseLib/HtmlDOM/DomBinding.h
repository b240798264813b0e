#pragma once

// The page object a wrapper holds, and the calls wrappers make on it. Texts cross as framework texts
// (GBK); every call answers -1 (or a null reference) when nothing is bound or the page refused.

#include "BaseLib/HtmlDOM/DomRef.h"

#include <QVariant>

#include <memory>
#include <string>

class CHtmlEventSinkBase;

class CDomBinding
{
public:
    using KindTest = bool (*)(DomKind kind);

    CDomBinding() = default;
    ~CDomBinding() { Release(); }
    CDomBinding(const CDomBinding &) = delete;
    CDomBinding &operator=(const CDomBinding &) = delete;

    // Binds a second code of the object when its kind passes the test; false (unbound) otherwise.
    bool Bind(const DomRef *object, KindTest accepts);
    // Binds a code that was made for this binding.
    bool Take(const DomRef &fresh, KindTest accepts);
    void Release();

    bool IsBound() const { return !m_ref.IsNull(); }
    const DomRef *Get() const { return m_ref.IsNull() ? nullptr : &m_ref; }
    const DomRef &Ref() const { return m_ref; }

    QVariant Call(const char *function, const QVariantList &arguments = {}) const;
    DomRef CallForRef(const char *function, const QVariantList &arguments = {}) const;
    // Plain properties.
    int GetText(const char *property, std::string &text) const;
    int SetText(const char *property, const std::string &text) const;
    int GetInt(const char *property, int &value) const;
    int SetValue(const char *property, const QVariant &value) const;
    // A related object by property name (its kind as the page answers it, unless one is given).
    DomRef GetRelated(const char *property, DomKind kind = DomKind::None) const;
    // A method without answer: 0 when the page ran it.
    int Invoke(const char *method, const QVariantList &arguments = {}) const;
    // Hooks the page event ("onclick") to the receiver: the binding's number, 0 when the page refused.
    std::int32_t AttachSink(const std::string &eventName, std::shared_ptr<CHtmlEventSinkBase> sink) const;
    // Unhooks a binding of this object's frame.
    int DetachSink(std::int32_t binding) const;

private:
    DomRef m_ref;
};

namespace domkind
{
bool IsElement(DomKind kind);
bool IsNode(DomKind kind);
bool IsFrameElement(DomKind kind);
bool IsCollection(DomKind kind);
bool IsNodeList(DomKind kind);
bool IsDocument(DomKind kind);
bool IsWindow(DomKind kind);
bool IsEvent(DomKind kind);
bool IsLocation(DomKind kind);
bool IsStyle(DomKind kind);
bool IsComputedStyle(DomKind kind);
bool IsAttributeMap(DomKind kind);
bool IsAttribute(DomKind kind);
bool IsDataTransfer(DomKind kind);
// Objects that keep one code for the page's life (the rest are given back when unbound).
bool IsLasting(DomKind kind);
} // namespace domkind
