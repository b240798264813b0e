/*
 * Lets a late-bound caller create a parser by type number and fetch it again later. The caller
 * turns a method name into an id through GetIDsOfNames and passes that id to Invoke, which writes
 * the parser into a by-reference argument. The component holds a reference to its latest parser,
 * so GetParser gives Null until CreateParser has made one.
 */
#include "BaseLib/ClientProgram/ParserComponent.h"

#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/Variant.h"

namespace
{
constexpr automation::DispatchId kCreateParser = 1;
constexpr automation::DispatchId kGetParser = 2;

// Folds only A to Z, and both strings must end together: "getparser" matches "GetParser",
// "GetParserX" does not.
bool SameNameNoCase(const char16_t *name, const char *expected)
{
    for (; *name != 0 && *expected != 0; ++name, ++expected)
    {
        const char16_t a = (*name >= u'A' && *name <= u'Z') ? static_cast<char16_t>(*name + 32) : *name;
        const char b = (*expected >= 'A' && *expected <= 'Z') ? static_cast<char>(*expected + 32) : *expected;
        if (a != static_cast<char16_t>(b))
            return false;
    }
    return *name == 0 && *expected == 0;
}

// Hands the parser to the caller's by-reference argument.
automation::HRESULT GiveParser(automation::Variant &argument, CParser *parser)
{
    // The argument must be by reference. A null parser is still a success and arrives as Null, so
    // callers have to check the value as well as the result code.
    automation::Variant *target = argument.GetReference();
    if (target == nullptr)
        return automation::E_INVALIDARG;
    *target = parser != nullptr ? automation::Variant::FromDispatch(parser) : automation::Variant::Null();
    return automation::S_OK;
}
} // namespace

CParserComponent::CParserComponent() = default;
CParserComponent::~CParserComponent() = default;

automation::HRESULT CParserComponent::GetIDsOfNames(const automation::Guid &, const char16_t *const *names,
                                                    unsigned count, automation::LocaleId, automation::DispatchId *ids)
{
    if (names == nullptr || ids == nullptr || count == 0)
        return automation::E_INVALIDARG;
    // Only the first name, the method's, is resolved.
    if (SameNameNoCase(names[0], "CreateParser"))
        ids[0] = kCreateParser;
    else if (SameNameNoCase(names[0], "GetParser"))
        ids[0] = kGetParser;
    else
        return automation::DISP_E_UNKNOWNNAME;
    return automation::S_OK;
}

automation::HRESULT CParserComponent::Invoke(automation::DispatchId member, const automation::Guid &,
                                             automation::LocaleId, std::uint16_t,
                                             automation::DispatchParameters *parameters, automation::Variant *,
                                             automation::ExceptionInfo *, unsigned *)
{
    if (parameters == nullptr)
        return automation::E_INVALIDARG;
    std::vector<automation::Variant> &arguments = parameters->arguments;
    // Arguments come last first.
    if (member == kCreateParser && arguments.size() == 2)
    {
        // For CreateParser(type, out) the type is therefore at index 1. If it reads as 0 as a
        // long, it is read again as a short.
        const std::int32_t type = arguments[1].GetLong() != 0 ? arguments[1].GetLong() : arguments[1].GetShort();
        // Replaces the previous parser before the output argument is checked, so the new one stays
        // held even if GiveParser fails.
        m_parser = AdoptRef(CreateParserByType(type));
        return GiveParser(arguments[0], m_parser.Get());
    }
    if (member == kGetParser && arguments.size() == 1)
        return GiveParser(arguments[0], m_parser.Get());
    return automation::DISP_E_MEMBERNOTFOUND;
}

void RegisterParserComponent()
{
    const automation::ComponentFactory factory = []() -> automation::IUnknown * {
        auto *component = new CParserComponent();
        // This reference belongs to whoever asked for the component.
        component->AddRef();
        return component;
    };
    // Both ids share the factory, but each call makes a separate component with its own latest
    // parser.
    automation::ComponentRegistry::Global().Register(kParserComponentClassID, factory);
    automation::ComponentRegistry::Global().Register(kParserComponentProgID, factory);
}
