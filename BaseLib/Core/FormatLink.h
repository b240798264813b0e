#pragma once

// A link whose target is a form page: the page path comes from an expression, the section's URL or its
// format id, and the page's input parameters go into the query.

#include "BaseLib/Core/Link.h"

#include <cstdint>
#include <string>

class CFormatLink : public CLink
{
public:
    explicit CFormatLink(CExtendData *section);
    ~CFormatLink() override;

    std::int32_t EvaluateURL(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                             CExtendData *localVariables) override;
    // Sets the link's URL: "<scheme>://<system URL>/format<path>?name=value&..." with a parser, the bare path
    // without one. Answers 0.
    std::int32_t BuildURL(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                          CExtendData *localVariables);
    using CLink::BuildURL;
    const std::string &GetFormatId() const { return m_formatId; }

private:
    std::string PagePath(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                         CExtendData *localVariables);
    std::string Query(CExtendData *section, CBase *runningFlow, CExtendData *flowParameters,
                      CExtendData *localVariables);

    std::string m_formatId;
};
