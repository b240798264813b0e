/*
 * Holds a css class and an inline style text that a style record can override, and keeps the
 * record so that its expression can be fetched later.
 */
#include "BaseLib/HtmlCtrl/HtmlItemStyle.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"

CHtmlItemStyle::CHtmlItemStyle(const std::string &cssClass, const std::string &style)
    : m_cssClass(cssClass), m_style(style)
{
}

CHtmlItemStyle::CHtmlItemStyle(const std::string &cssClass, const std::string &style, CExtendData *record)
    : m_cssClass(cssClass), m_style(style)
{
    SetFormat(record);
}

CHtmlItemStyle::~CHtmlItemStyle() = default;

void CHtmlItemStyle::SetFormat(CExtendData *record)
{
    m_record = KeepRef(record);
    if (record == nullptr)
        return;
    // The old texts are copied first because GetString writes into the same members; items the
    // record lacks then keep them, also over repeated calls.
    const std::string cssClass = m_cssClass;
    const std::string style = m_style;
    record->GetString(kCssClassItem, m_cssClass, cssClass);
    record->GetString(kStyleItem, m_style, style);
}

CExtendData *CHtmlItemStyle::GetStyleExpression()
{
    if (!m_record)
        return nullptr;
    const RefPtr<CExtendData> expression = AdoptRef(m_record->FindChild(htmlitem::kExpressionSection));
    // Borrowed: the record keeps the expression alive.
    return expression.Get();
}
