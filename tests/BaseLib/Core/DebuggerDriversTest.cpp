#include "BaseLib/Core/DebuggerDrivers.h"

#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace automation;

// A component answering every method by name into a log: "CreateNewDebuggerView" gives view 12,
// "GetDebugOperation" gives 3; everything else S_OK.
class LoggingComponent : public IDispatch
{
public:
    // The log is borrowed and must outlive the component.
    explicit LoggingComponent(std::vector<std::string> *log) : m_log(log) {}
    virtual ~LoggingComponent() = default;
    // Any interface id is accepted and answered with the same pointer, counted as a new reference.
    HRESULT QueryInterface(const Guid &, void **object) override
    {
        AddRef();
        *object = static_cast<IDispatch *>(this);
        return S_OK;
    }
    std::int32_t AddRef() override { return ++m_references; }
    std::int32_t Release() override
    {
        const std::int32_t count = --m_references;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT GetTypeInfoCount(unsigned *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(unsigned, LocaleId, void **) override { return E_NOTIMPL; }
    // Each request gets a fresh id, even for a name seen before. Ids start at 1, so the first name
    // has id 1 and sits at index 0, which is why Invoke subtracts one.
    HRESULT GetIDsOfNames(const Guid &, const char16_t *const *names, unsigned, LocaleId, DispatchId *ids) override
    {
        m_names.emplace_back(names[0]);
        *ids = static_cast<DispatchId>(m_names.size());
        return S_OK;
    }
    HRESULT Invoke(DispatchId member, const Guid &, LocaleId, std::uint16_t, DispatchParameters *parameters,
                   Variant *result, ExceptionInfo *, unsigned *) override
    {
        const std::u16string &name = m_names[static_cast<std::size_t>(member - 1)];
        std::string entry(name.begin(), name.end());
        // Arguments arrive last first, so walking them backwards logs them in call order. Long
        // values appear as numbers and others as a star, as in "GotoBreakpoint 12 *".
        for (auto argument = parameters->arguments.rbegin(); argument != parameters->arguments.rend(); ++argument)
            entry += argument->Type() == VT_I4 ? " " + std::to_string(argument->GetLong()) : " *";
        m_log->push_back(entry);
        if (name == u"CreateNewDebuggerView")
            *result = Variant::FromLong(12);
        if (name == u"GetDebugOperation")
            *result = Variant::FromShort(3);
        return S_OK;
    }

private:
    std::vector<std::string> *m_log;
    std::vector<std::u16string> m_names;
    // Starts at one: whoever creates the component owns that reference.
    std::int32_t m_references = 1;
};

TEST(DebuggerDriversTest, ViewsBreakpointsAndErrorsGoToTheRegisteredComponents)
{
    FreeExtendDataDictionary();
    InitExtendDataDictionary();
    // Gives the error number and its section definitions, which the record built below uses.
    CExtendDataDictionarySection *type = RegisterControlDataType("DebugItems", 51051, 51052, 85050, 85051);
    AddItem(type, 51051, "errorNumber", BaseType::Int4);
    AddSectionItem(type, 85050, "DebugSection");
    std::vector<std::string> debugger;
    std::vector<std::string> target;
    std::vector<std::string> section;
    ComponentRegistry &registry = ComponentRegistry::Global();
    // With no component registered, creation gives null.
    EXPECT_EQ(CreateDebuggerDriver(), nullptr);
    registry.Register("{D752173E-350B-4825-A294-D6545C2A1885}",
                      [&] { return static_cast<IUnknown *>(new LoggingComponent(&debugger)); });
    registry.Register("{82982008-4AEA-4A30-9595-8D61F8738BAF}",
                      [&] { return static_cast<IUnknown *>(new LoggingComponent(&target)); });
    registry.Register("{32F8F22E-4BAF-44D6-8234-E171B023938C}",
                      [&] { return static_cast<IUnknown *>(new LoggingComponent(&section)); });

    const RefPtr<CDebuggerDriver> driver = AdoptRef(CreateDebuggerDriver());
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->CreateNewDebuggerView("表单", nullptr), 12);
    EXPECT_EQ(driver->GetDebugViewID(), 12);
    EXPECT_EQ(driver->GetDebugOperation(), 3);
    const RefPtr<CExtendData> record = NewExtendDataSection(25200);
    EXPECT_EQ(driver->GotoBreakpoint(record.Get()), 0);
    // Puts the number in the record's general section, where AddErrorMessage picks it up: 4711
    // ends the first logged call, and the call without a record logs 0.
    record->GetGeneralSection(1)->AddSection(85050)->AddInt4Item(51051, 4711);
    EXPECT_EQ(driver->AddErrorMessage("错误", "第二", record.Get()), 0);
    EXPECT_EQ(driver->AddErrorMessage("错误", "第二", nullptr), 0);
    // The view id 12 returned by the first call is handed on as the first argument of the later
    // ones.
    EXPECT_EQ(debugger, (std::vector<std::string>{"CreateNewDebuggerView * *", "GetDebugOperation 12",
                                                  "GotoBreakpoint 12 *", "AddErrorMessage 12 * * 4711",
                                                  "AddErrorMessage 12 * * 0"}));
    EXPECT_EQ(target, (std::vector<std::string>{"SetParser *"}));
    // One entry, although two of the calls above were given a record.
    EXPECT_EQ(section, (std::vector<std::string>{"SetExtendDataSection *"}));

    // The factories capture the local logs by reference, so leaving them in the global registry
    // would let later code write to destroyed vectors.
    for (const char *id : {"{D752173E-350B-4825-A294-D6545C2A1885}", "{82982008-4AEA-4A30-9595-8D61F8738BAF}",
                           "{32F8F22E-4BAF-44D6-8234-E171B023938C}"})
        registry.Unregister(id);
}

} // namespace
