/*
 * Evaluates a link's URL expression on its owner and keeps the text as the link's URL. Without a
 * section, an owner or an expression it fails with an error text, and a failed evaluation leaves
 * the earlier URL in place.
 */
#include "BaseLib/Core/Link.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"

namespace
{
constexpr int kExpressionSection = 23030;
}

CLink::CLink(CExtendData *section) : m_section(KeepRef(section)) {}

CLink::~CLink() = default;

CParser *CLink::GetParser()
{
    if (CParser *parser = CBase::GetParser())
        return parser;
    return m_context ? m_context->GetParser() : nullptr;
}

std::int32_t CLink::EvaluateURL(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                                CExtendData *localVariables)
{
    if (section == nullptr || !m_context)
    {
        SetErrorMessage(FormatText("不认识的连接类型（%c）", m_linkType));
        return Failure;
    }
    const RefPtr<CExtendData> expression = AdoptRef(section->FindChild(kExpressionSection));
    if (!expression)
    {
        SetErrorMessage("连接没有定义URL表达式");
        return Failure;
    }
    std::string url;
    std::int32_t type = 7;
    if (Evaluator().EvaluateExpression(expression.Get(), runningFlow, url, type, flowParameters, localVariables) ==
        Failure)
    {
        // The expression ran on the owner, so the error text is there; it is moved over so that it
        // can be read from the link. A link that is its own evaluator already has it.
        if (&Evaluator() != this)
        {
            std::string reason;
            Evaluator().TakeErrorMessage(reason);
            SetErrorMessage(reason);
        }
        return Failure;
    }
    m_url = url;
    return Success;
}
