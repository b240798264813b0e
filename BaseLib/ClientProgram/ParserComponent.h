#pragma once

// The parser component a control format names: an in-process automation object of the component registry
// that answers "CreateParser" (parser type, out parser) with a new parser of a registered type and
// "GetParser" (out parser) with the last one it made.

#include "BaseLib/Core/PlainDispatch.h"
#include "BaseLib/Core/RefPtr.h"

class CParser;

// The ids the component is registered under.
inline constexpr const char *kParserComponentClassID = "{6D1C1F0E-3B7A-4E62-9C59-2F0E8A5D4B11}";
inline constexpr const char *kParserComponentProgID = "FormsRuntime.ParserComponent";

class CParserComponent : public CPlainDispatch
{
public:
    CParserComponent();
    ~CParserComponent() override;

    automation::HRESULT GetIDsOfNames(const automation::Guid &iid, const char16_t *const *names, unsigned count,
                                      automation::LocaleId locale, automation::DispatchId *ids) override;
    automation::HRESULT Invoke(automation::DispatchId member, const automation::Guid &iid, automation::LocaleId locale,
                               std::uint16_t flags, automation::DispatchParameters *parameters,
                               automation::Variant *result, automation::ExceptionInfo *exception,
                               unsigned *argumentError) override;

private:
    RefPtr<CParser> m_parser;
};

// Puts the component into the process's component registry under both ids.
void RegisterParserComponent();
