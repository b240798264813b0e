// The expressions of a page's parameters and record fields evaluated on request, and the record fields
// computed afresh from their defaults.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/DataItemIds.h"

namespace
{
// Evaluates the expression stored under a parameter or record field, and refills record fields
// from their defaults. The by-name methods look the section up and hand it on, so a null lookup
// ends as -1 in the shared null check. The recompute walks m_recordFields and calls
// EvaluateExpression directly.
constexpr int kDefaultValueSection = 23012;
} // namespace

std::int32_t CPageParser::EvaluateParameterExpression(CExtendData *parameter, std::string &text)
{
    if (parameter == nullptr)
        return -1;
    const RefPtr<CExtendData> expression = AdoptRef(parameter->FindChild(DataItem::ExpressionSection));
    // Having no expression gives 1 and leaves text as the caller passed it, which is why the
    // by-name methods clear it first.
    if (!expression)
        return 1;
    std::int32_t type = 0;
    return EvaluateExpression(expression.Get(), nullptr, text, type, nullptr, nullptr);
}

std::int32_t CPageParser::EvaluateParameterExpressionByName(const std::string &name, std::string &text)
{
    text.clear();
    return EvaluateParameterExpression(FindParameter(name), text);
}

std::int32_t CPageParser::EvaluateFieldExpression(CExtendData *field, std::string &text)
{
    return EvaluateParameterExpression(field, text);
}

std::int32_t CPageParser::EvaluateFieldExpressionByName(const std::string &name, std::string &text)
{
    text.clear();
    return EvaluateFieldExpression(FindRecordField(name), text);
}

void CPageParser::RecomputeRecordFields()
{
    for (const NamedValue &entry : m_recordFields)
    {
        CExtendData *field = entry.second.Get();
        const RefPtr<CExtendData> definition = AdoptRef(field->FindChild(DataItem::FieldValueSection));
        // The default in the field's definition wins; the field's own expression is only the
        // fallback.
        RefPtr<CExtendData> expression = AdoptRef(definition ? definition->FindChild(kDefaultValueSection) : nullptr);
        if (!expression)
            expression = AdoptRef(field->FindChild(DataItem::ExpressionSection));
        std::string text;
        if (expression)
        {
            std::int32_t type = 0;
            const std::int32_t result = EvaluateExpression(expression.Get(), nullptr, text, type, nullptr, nullptr);
            // Codes 0 and 1 both let the text through; after another code this field keeps its
            // three values and the loop goes on.
            if (result != 0 && result != 1)
                continue;
        }
        // A field without an expression arrives here with empty text and is blanked.
        for (int id : {static_cast<int>(DataItem::fieldValue), static_cast<int>(DataItem::newValue),
                       static_cast<int>(DataItem::oldValue)})
            field->SetString(id, text);
    }
}
