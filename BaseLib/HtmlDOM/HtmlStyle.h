#pragma once

// CHtmlStyle, script class "htmlStyle": an element's inline style, or its computed style (read only).

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <string>

class CHtmlStyle : public CBase
{
public:
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();

    CClassRecord *GetRuntimeClass() override;
    int Attach(const DomRef *object);
    int Take(const DomRef &fresh);
    void ReleaseInterfaces() { m_style.Release(); }
    const DomRef *GetHTMLStyle() const { return m_style.Get(); }
    bool IsComputed() const { return m_style.IsBound() && m_style.Ref().Kind() == DomKind::ComputedStyle; }

    int GetCssText(std::string &text);
    int SetCssText(const std::string &text);
    // A property by its script name ("display", "backgroundColor").
    int GetStyleProperty(const std::string &name, std::string &text);
    int SetStyleProperty(const std::string &name, const std::string &text);

private:
    CDomBinding m_style;
};
