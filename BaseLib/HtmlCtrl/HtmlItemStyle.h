#pragma once

// One look of a grid row or cell: a css class and an inline style text, read from a style record of the
// control format (cssClass, style), whose expression, when it has one, gives the inline style per row.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <string>

class CExtendData;

class CHtmlItemStyle : public CBase
{
public:
    static constexpr int kCssClassItem = 50001;
    static constexpr int kStyleItem = 50002;

    CHtmlItemStyle(const std::string &cssClass, const std::string &style);
    // The defaults stand for the items the record lacks; a null record keeps them.
    CHtmlItemStyle(const std::string &cssClass, const std::string &style, CExtendData *record);
    ~CHtmlItemStyle() override;

    // A null record keeps the current texts.
    void SetFormat(CExtendData *record);
    const std::string &GetCssClass() const { return m_cssClass; }
    std::string GetStyle() const { return m_style; }
    // Borrowed; null without a record or an ExpressionSection in it.
    CExtendData *GetStyleExpression();

private:
    std::string m_cssClass;
    std::string m_style;
    RefPtr<CExtendData> m_record;
};
