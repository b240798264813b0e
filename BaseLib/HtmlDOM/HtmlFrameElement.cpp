/*
 * Wraps a frame element for scripts and native code, giving access to its source, its name and the
 * window inside it. Attaching sets a flag that the frame operations test, and releasing clears it.
 * The script method reaches the inner document by way of that window.
 */
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"

CClassRecord *CHtmlFrameElement::s_classRecord = nullptr;

void CHtmlFrameElement::RegisterRuntimeClass()
{
    // The class record stays null until this has run, so registration must come before
    // GetRuntimeClass is of use.
    s_classRecord = RegisterBaseClass("htmlFrameElement", [] { return static_cast<CBase *>(new CHtmlFrameElement); });
    s_classRecord->SetBaseClassName("htmlElement");
}

CClassRecord *CHtmlFrameElement::GetRuntimeClass()
{
    return s_classRecord;
}

int CHtmlFrameElement::OnAttach(const DomRef *object)
{
    // The reference's kind decides here, not a tag name. A null reference counts as no frame.
    m_isFrame = object != nullptr && object->Kind() == DomKind::FrameElement;
    return m_isFrame ? 0 : -1;
}

void CHtmlFrameElement::ReleaseInterfaces()
{
    // The frame operations test this flag alone and not the binding, so it has to fall together
    // with the element.
    m_isFrame = false;
    CHtmlElement::ReleaseInterfaces();
}

int CHtmlFrameElement::GetSrc(std::string &text)
{
    text.clear();
    return m_isFrame ? m_element.GetText("src", text) : -1;
}

int CHtmlFrameElement::SetSrc(const std::string &text)
{
    return m_isFrame ? m_element.SetText("src", text) : -1;
}

int CHtmlFrameElement::GetName(std::string &text)
{
    text.clear();
    return m_isFrame ? m_element.GetText("name", text) : -1;
}

int CHtmlFrameElement::GetContentWindow(CHtmlWindow &window)
{
    if (!m_isFrame)
        return -1;
    const DomRef found = m_element.GetRelated("contentWindow");
    // The window is bound only when a reference was found; otherwise -1 is answered and the
    // caller's window is left alone.
    return found.IsNull() ? -1 : window.Attach(&found);
}

std::int32_t CHtmlFrameElement::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                             CExtendData *flowParameters, CExtendData *localVariables,
                                             std::int32_t flag, CBase *runningFlow)
{
    if (htmlscript::IsMethod(methodName, "GetContentDocument"))
    {
        CHtmlWindow window;
        if (GetContentWindow(window) != 0)
            return Failure;
        // The document is reference counted because the script may keep it after this call, while
        // the window is needed only here. If the window yields no document, nothing is stored, yet
        // the call still answers Success; only a missing window gives Failure.
        RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
        if (window.GetDocument(*document) == 0)
            htmlscript::StoreObject(this, parameters, document.Get(), flowParameters, localVariables);
        return Success;
    }
    return CHtmlBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlFrameElement::GetProperty(const std::string &name, std::string &value)
{
    return CBase::GetProperty(name, value);
}
