#pragma once

// A parser that runs the real local machine operations and stored-file functions, and the settings of
// the local access policy as a test sets them.

#include <string>

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"

namespace localops
{
class LocalParser : public parsertest::TestParser
{
public:
    std::int32_t ExecLocalOperation(CBase *caller, std::int32_t operation, CExtendData *record, CExtendData *parameters,
                                    CExtendData *locals) override
    {
        return CWindowParser::ExecLocalOperation(caller, operation, record, parameters, locals);
    }
    std::int32_t InvokeFamilyFunction(int index, CBase *caller, const std::string &name, CExtendData *record,
                                      CExtendData *parameters, CExtendData *locals, std::int32_t flag,
                                      CBase *flow) override
    {
        return CWindowParser::InvokeFamilyFunction(index, caller, name, record, parameters, locals, flag, flow);
    }
};

inline void SetPolicy(const char *name, const std::string &text)
{
    WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, name, text);
}
} // namespace localops
