#pragma once

// A link of the form framework: made for a link section, it evaluates its expressions through the object
// that owns it (the evaluation context) and holds the URL of the page it opens.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <string>

class CExtendData;

class CLink : public CBase
{
public:
    explicit CLink(CExtendData *section);
    ~CLink() override;

    // The page's parser when the link was given one, else the evaluation context's.
    CParser *GetParser() override;
    // Evaluates the URL of the section (its ExpressionSection on the evaluation context) into the link's
    // URL text: 0, or -1 with the error text.
    virtual std::int32_t EvaluateURL(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                                     CExtendData *localVariables);

    void SetEvaluationContext(CBase *context) { m_context = KeepRef(context); }
    CBase *GetEvaluationContext() const { return m_context.Get(); }
    CExtendData *GetSection() const { return m_section.Get(); }
    const std::string &GetURL() const { return m_url; }
    void SetURL(const std::string &url) { m_url = url; }

protected:
    // The object expressions run on: the evaluation context, or the link itself without one.
    CBase &Evaluator() { return m_context ? *m_context.Get() : *this; }

private:
    RefPtr<CBase> m_context;
    RefPtr<CExtendData> m_section;
    std::string m_url;
};
