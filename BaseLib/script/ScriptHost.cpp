/*
 * Runs a script text against a set of named automation objects and reports what goes wrong.
 * AttachHelper has to succeed first: it fills the map of named items that CreateEngine and
 * GetItemInfo read. Run then builds a new engine, gives it wrappers for those items, executes the
 * stored text and sends any error through OnScriptError. The engine stays in place after a run
 * until DestroyEngine or the next CreateEngine. The map owns one reference for each object in it,
 * and ReleaseNamedItems gives them back.
 */
#include "BaseLib/script/ScriptHost.h"

#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/script/CustomObjects.h"
#include "BaseLib/script/ExceptionRecord.h"
#include "BaseLib/script/SHelper.h"
#include "BaseLib/script/ScriptComponents.h"
#include "BaseLib/script/ScriptDispatch.h"
#include "Platform/AsciiCase.h"
#include "Platform/CodePage.h"

#include <cstdio>

namespace
{
constexpr const char16_t *kHostItem = u"MyScripter";
constexpr const char16_t *kCreateObjectItem = u"createobject";
constexpr std::size_t kMaxErrorText = 1023;

// The host as scripts and site callers see it: an object of its own with no members, alive while anyone
// holds it, so that handing it out never ties the host's lifetime to a script's.
class HostIdentity final : public automation::IDispatch
{
public:
    automation::HRESULT QueryInterface(const automation::Guid &iid, void **object) override
    {
        // The output is cleared before the interface is checked, so a refused query leaves null
        // behind.
        if (object == nullptr)
            return automation::E_INVALIDARG;
        *object = nullptr;
        if (iid != automation::IID_IUnknown && iid != automation::IID_IDispatch)
            return automation::E_NOINTERFACE;
        AddRef();
        *object = static_cast<automation::IDispatch *>(this);
        return automation::S_OK;
    }
    std::int32_t AddRef() override { return ++m_refs; }
    std::int32_t Release() override
    {
        const std::int32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    automation::HRESULT GetTypeInfoCount(unsigned *count) override
    {
        if (count != nullptr)
            *count = 0;
        return automation::S_OK;
    }
    automation::HRESULT GetTypeInfo(unsigned, automation::LocaleId, void **typeInfo) override
    {
        if (typeInfo != nullptr)
            *typeInfo = nullptr;
        return automation::E_NOTIMPL;
    }
    automation::HRESULT GetIDsOfNames(const automation::Guid &, const char16_t *const *, unsigned, automation::LocaleId,
                                      automation::DispatchId *) override
    {
        return automation::DISP_E_UNKNOWNNAME;
    }
    automation::HRESULT Invoke(automation::DispatchId, const automation::Guid &, automation::LocaleId, std::uint16_t,
                               automation::DispatchParameters *, automation::Variant *, automation::ExceptionInfo *,
                               unsigned *) override
    {
        return automation::DISP_E_MEMBERNOTFOUND;
    }

private:
    ~HostIdentity() = default;
    std::atomic<std::int32_t> m_refs{1};
};

// Widens byte by byte, which is right for ASCII only; text in a code page needs the platform
// conversion instead.
std::u16string Widen(const std::string &ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}
} // namespace

// The identity object is created with a count of 1, and that is the reference the destructor
// releases.
CScriptHost::CScriptHost() : m_identity(new HostIdentity) {}

CScriptHost::~CScriptHost()
{
    ReleaseNamedItems();
    DestroyEngine();
    if (m_createObject)
        m_createObject->Release();
    m_identity->Release();
}

// The count starts at 0, so an owner must call AddRef first: AddRef then Release goes 1, 0 and
// deletes the host, while a lone Release goes to -1 and deletes nothing.
std::int32_t CScriptHost::Release()
{
    std::int32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

int CScriptHost::ReleaseNamedItems()
{
    // A null helper means nothing is attached. AttachHelper therefore sets the helper before it
    // adds the first item, or its failure paths would release nothing.
    if (!m_helper)
        return 0;
    for (auto &[name, object] : m_namedItems)
        if (object)
            object->Release();
    m_namedItems.clear();
    // The helper is only borrowed, so it is forgotten here and not deleted. It has to outlive the
    // time it is attached.
    m_helper = nullptr;
    if (m_createObject)
    {
        // This is the host's own reference; the one belonging to the map was released in the loop
        // above.
        m_createObject->Release();
        m_createObject = nullptr;
    }
    return 1;
}

int CScriptHost::AttachHelper(CSHelper *helper)
{
    // Items of an earlier helper go first, so attaching null works as a plain detach that returns
    // 0.
    ReleaseNamedItems();
    if (!helper)
        return 0;
    m_helper = helper;
    for (CCustomValue *value : helper->GetValues())
    {
        if (!value)
            continue;
        automation::IDispatch *dispatch = value->GetIDispatch();
        if (!dispatch)
        {
            // One value without an object undoes the whole attach, so a script does not start with
            // part of its names.
            ReleaseNamedItems();
            return 0;
        }
        std::u16string name;
        value->GetName(name);
        // Stored without AddRef although ReleaseNamedItems will release it: the map takes over the
        // reference that GetIDispatch is expected to hand out.
        m_namedItems[name] = dispatch;
    }
    for (CCustomFunct *function : helper->GetFunctions())
    {
        if (!function)
            continue;
        automation::IDispatch *dispatch = function->GetIDispatch();
        if (!dispatch)
        {
            ReleaseNamedItems();
            return 0;
        }
        std::u16string name;
        function->GetName(name);
        m_namedItems[name] = dispatch;
    }
    // The map needs a reference of its own, because the one behind m_identity must last until the
    // destructor.
    m_identity->AddRef();
    m_namedItems[kHostItem] = m_identity;
    // Has to come before Create, which can find the class only once it is in the registry.
    script::RegisterScriptComponents();
    void *component = nullptr;
    if (automation::Failed(automation::ComponentRegistry::Global().Create(
            automation::GuidToText(script::CLSID_CreateObject), script::IID_ICreateObject, &component)))
    {
        script::ShowScriptFailure("CoCreateInstance(CLSID_CreateObject);", "CScriptHost::CreateEngine()");
        ReleaseNamedItems();
        return 0;
    }
    m_createObject = static_cast<automation::IDispatch *>(component);
    // Two owners, two references: the one from Create belongs to m_createObject and this one to
    // the map.
    m_createObject->AddRef();
    m_namedItems[kCreateObjectItem] = m_createObject;
    return 1;
}

void CScriptHost::SetScriptText(const char *ansiText)
{
    // Null keeps the text set before, whereas text that cannot be converted is replaced by an
    // empty script.
    if (!ansiText)
        return;
    std::u16string wide;
    if (!platform::AnsiToUtf16(ansiText, wide))
        wide.clear();
    m_scriptText = std::move(wide);
}

void CScriptHost::SetScriptText(std::u16string_view wideText)
{
    m_scriptText = std::u16string(wideText);
}

int CScriptHost::CreateEngine()
{
    m_engine = std::make_unique<vbs::Engine>();
    m_engine->SetLimits(m_limits);
    // CreateObject reaches the component registry and nothing else.
    m_engine->SetObjectFactory([](std::u16string_view id) -> vbs::Object * {
        std::string narrow;
        for (char16_t c : id)
        {
            if (c >= 0x80)
                return nullptr;
            narrow.push_back(static_cast<char>(c));
        }
        void *object = nullptr;
        if (automation::Failed(automation::ComponentRegistry::Global().Create(narrow, automation::IID_IDispatch, &object)))
            return nullptr;
        auto *dispatch = static_cast<automation::IDispatch *>(object);
        vbs::Object *wrapped = script::WrapDispatch(dispatch);
        // The wrapper holds its own reference by now, so the one from Create is given up.
        dispatch->Release();
        return wrapped;
    });
    // Objects that came from the helper's values are collected by pointer, because the map mixes
    // them with functions and the engine takes variables through a separate call.
    std::map<automation::IDispatch *, bool> isVariable;
    if (m_helper)
        for (CCustomValue *value : m_helper->GetValues())
            if (value)
            {
                std::u16string name;
                value->GetName(name);
                auto found = m_namedItems.find(name);
                if (found != m_namedItems.end() && found->second)
                    isVariable[found->second] = true;
            }
    for (auto &[name, object] : m_namedItems)
    {
        if (!object)
            continue;
        vbs::Object *wrapped = script::WrapDispatch(object);
        if (isVariable.count(object))
            m_engine->AddNamedVariable(name, wrapped);
        else if (name == kCreateObjectItem)
            m_engine->AddGlobalMembers(wrapped); // its CreateObject is the language's own, which asks the registry too
        else
            m_engine->AddNamedItem(name, wrapped);
        // Drops the creator's reference to the wrapper; what the engine keeps is up to the
        // references it took when the item was added.
        wrapped->Release();
    }
    return 1;
}

int CScriptHost::Run()
{
    // Reset before the early returns, so a run that could not start returns 0 but does not count
    // as a script failure.
    m_lastRunFailed = false;
    if (!m_helper)
        return 0;
    if (!CreateEngine())
        return 0;
    vbs::ErrorInfo error;
    vbs::RunResult result = m_engine->Run(m_scriptText, &error);
    if (result == vbs::RunResult::Failed)
    {
        m_lastRunFailed = true;
        OnScriptError(error);
        // A compile error makes Run return 0. A run-time error still returns 1, so callers have to
        // ask LastRunFailed to notice it.
        if (error.compile)
        {
            script::ShowScriptFailure("ParseScriptText()", "CScriptHost::Run()");
            return 0;
        }
    }
    return 1;
}

int CScriptHost::DestroyEngine()
{
    m_engine.reset();
    return 1;
}

automation::HRESULT CScriptHost::GetItemInfo(const char16_t *name, unsigned mask, automation::IUnknown **object,
                                             void **typeInfo)
{
    // Each requested output needs a valid pointer and is set to null before the lookup, so an
    // unknown name leaves nulls.
    if (mask & 2)
    {
        if (!typeInfo)
            return automation::E_INVALIDARG;
        *typeInfo = nullptr;
    }
    if (mask & 1)
    {
        if (!object)
            return automation::E_INVALIDARG;
        *object = nullptr;
    }
    std::u16string lower = platform::LowerAscii(name ? name : u"");
    // The host's key contains capitals and would not be found by the lowered name, so it is
    // compared separately. It has no type information: that output stays null and the call still
    // succeeds.
    if (lower == platform::LowerAscii(kHostItem))
    {
        if (mask & 1)
        {
            m_identity->AddRef();
            *object = m_identity;
        }
        return automation::S_OK;
    }
    auto found = m_namedItems.find(lower);
    if (found == m_namedItems.end() || !found->second)
        return automation::E_INVALIDARG;
    if (mask & 2)
        found->second->GetTypeInfo(0, 0, typeInfo);
    if (mask & 1)
    {
        // The caller receives a reference of its own and has to release it.
        found->second->AddRef();
        *object = found->second;
    }
    return automation::S_OK;
}

void CScriptHost::OnScriptError(const vbs::ErrorInfo &error)
{
    char codes[96];
    std::uint32_t scode = 0x800A0000u | (static_cast<std::uint32_t>(error.number) & 0xFFFF);
    std::snprintf(codes, sizeof codes, "Line:%d Error:%d Scode:%x", error.line > 0 ? error.line - 1 : 0,
                  error.number & 0xFFFF, scode);
    std::u16string text = error.lineText + u"\n" + error.description + u"\nSrc: " + error.source + u"\n" + Widen(codes);
    // The codes stand at the end, so they are the first part lost when a long source line or
    // description passes the limit.
    if (text.size() > kMaxErrorText)
        text.resize(kMaxErrorText);
    std::string ansi;
    platform::Utf16ToAnsi(text, ansi);
    script::ShowScriptFailure(ansi, "CScriptHost::OnScriptError");
}
