#pragma once

// CHtmlFrameElement, script class "htmlFrameElement" (on "htmlElement"): a frame or inline frame
// element, with its source address, name, content window and content document.

#include "BaseLib/HtmlDOM/HtmlElement.h"

class CHtmlWindow;

class CHtmlFrameElement : public CHtmlElement
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();

    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    // -1 when the element is not a frame, although the element part is bound.
    int OnAttach(const DomRef *object) override;
    void ReleaseInterfaces() override;

    int GetSrc(std::string &text);
    int SetSrc(const std::string &text);
    int GetName(std::string &text);
    int GetContentWindow(CHtmlWindow &window);

private:
    bool m_isFrame = false;
};
