#pragma once

// A link of the form framework: made for a link section, it evaluates its expressions through the object
// that owns it (the evaluation context) and holds the URL of the page it opens.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <string>

class CExtendData;

namespace linkkind
{
constexpr std::int32_t kFormLink = 1000;
constexpr std::int32_t kPageLink = 1001;
constexpr std::int32_t kPlainLink = 1002;
} // namespace linkkind

class CLink : public CBase
{
public:
    explicit CLink(CExtendData *section);
    ~CLink() override;

    // Takes the parser the link works for, the owner its URL is evaluated on and the link record, then
    // loads the record: Load's result, or -1 without a record or valueMode.
    std::int32_t Init(CParser *parser, CBase *owner, CExtendData *record, CBase *runningFlow,
                      CExtendData *flowParameters, CExtendData *localVariables);
    // Reads the type letter, target, URL and window features of the record's URLSection: 0 or -1.
    virtual std::int32_t Load(CExtendData *record, CBase *runningFlow, CExtendData *flowParameters,
                              CExtendData *localVariables);
    // The URL of the page to open, with the opening parser's desktop, window kind, sub-window and identity
    // added for a form page by its target: 0, or -1 (no parser, or a target the type cannot open).
    std::int32_t BuildURL(std::string &url);
    char GetLinkType() const { return m_linkType; }
    const std::string &GetTarget() const { return m_target; }
    const std::string &GetFeatures() const { return m_features; }
    char GetValueMode() const { return m_valueMode; }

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
    std::string m_features;
    std::string m_target;
    char m_linkType = 0;
    char m_valueMode = 0;
};

// A link for a link record by its kind (int4Data): a form link for 1000, a plain link for 1002, else null.
// One reference for the caller.
CLink *CreateLink(CExtendData *record);
// 1000, 1001 or 1002 from a 'K' record's type letter ('F', 'P', 'O'); -1 otherwise.
std::int32_t GetLinkKind(CExtendData *record);
