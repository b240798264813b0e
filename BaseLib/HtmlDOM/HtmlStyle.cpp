/*
 * Connects the script class "htmlStyle" to a style object of the page and forwards text reads and
 * writes to it through m_style. RegisterRuntimeClass has to run first, as s_classRecord is null
 * until then. Attach and Take pass domkind::IsStyle along as the test on the reference, and both
 * writers refuse a computed style with -1.
 */
#include "BaseLib/HtmlDOM/HtmlStyle.h"

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HtmlDOM/HtmlText.h"

CClassRecord *CHtmlStyle::s_classRecord = nullptr;

void CHtmlStyle::RegisterRuntimeClass()
{
    s_classRecord = RegisterBaseClass("htmlStyle", [] { return static_cast<CBase *>(new CHtmlStyle); });
    s_classRecord->SetBaseClassName("Base");
}

CClassRecord *CHtmlStyle::GetRuntimeClass()
{
    return s_classRecord;
}

int CHtmlStyle::Attach(const DomRef *object)
{
    return m_style.Bind(object, domkind::IsStyle) ? 0 : -1;
}

int CHtmlStyle::Take(const DomRef &fresh)
{
    return m_style.Take(fresh, domkind::IsStyle) ? 0 : -1;
}

int CHtmlStyle::GetCssText(std::string &text)
{
    text.clear();
    return m_style.GetText("cssText", text);
}

int CHtmlStyle::SetCssText(const std::string &text)
{
    return IsComputed() ? -1 : m_style.SetText("cssText", text);
}

int CHtmlStyle::GetStyleProperty(const std::string &name, std::string &text)
{
    text.clear();
    const QVariant value = m_style.Call("g", {htmltext::ToQString(name)});
    // A non-null empty string is a valid answer and gives 0; an answer of another type gives -1.
    if (value.userType() != QMetaType::QString || value.isNull())
        return -1;
    text = htmltext::FromQString(value.toString());
    return 0;
}

int CHtmlStyle::SetStyleProperty(const std::string &name, const std::string &text)
{
    if (IsComputed())
        return -1;
    return m_style.Call("s", {htmltext::ToQString(name), htmltext::ToQString(text)}).toBool() ? 0 : -1;
}
