#pragma once

// CScriptHost runs one VBScript text with the variables and functions of a script helper, an
// object-creation component and itself as named items. Every run gets a new engine with time, memory
// and recursion limits; every failure and every script error goes to the message sink, never a
// blocking box.

#include "BaseLib/Core/Automation.h"
#include "VBScript/Engine.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CSHelper;

class CScriptHost
{
public:
    CScriptHost();
    ~CScriptHost();
    CScriptHost(const CScriptHost &) = delete;
    CScriptHost &operator=(const CScriptHost &) = delete;

    std::int32_t AddRef() { return ++m_refs; }
    std::int32_t Release();

    int AttachHelper(CSHelper *helper);
    void SetScriptText(const char *ansiText);
    void SetScriptText(std::u16string_view wideText);
    int CreateEngine();
    int Run();
    int DestroyEngine();
    int ReleaseNamedItems();

    // The limits of every later run (defaults: 10 s, 256 MB, 1000 nested calls).
    void SetLimits(const vbs::Limits &limits) { m_limits = limits; }

    // The site's item lookup: bit 1 of the mask asks for the object, bit 2 for type information.
    automation::HRESULT GetItemInfo(const char16_t *name, unsigned mask, automation::IUnknown **object,
                                    void **typeInfo);
    // Shows a script error: the source line, description, source, 0-based line and the codes.
    void OnScriptError(const vbs::ErrorInfo &error);

    const std::map<std::u16string, automation::IDispatch *> &NamedItems() const { return m_namedItems; }
    bool HasEngine() const { return m_engine != nullptr; }
    // Whether the last Run ended with a script error (compile or run time).
    bool LastRunFailed() const { return m_lastRunFailed; }

private:
    std::atomic<std::int32_t> m_refs{0};
    // The host's own automation object ("MyScripter"); one reference held here.
    automation::IDispatch *m_identity;
    std::unique_ptr<vbs::Engine> m_engine;
    automation::IDispatch *m_createObject = nullptr;
    std::u16string m_scriptText;
    std::map<std::u16string, automation::IDispatch *> m_namedItems;
    CSHelper *m_helper = nullptr;
    vbs::Limits m_limits;
    bool m_lastRunFailed = false;
};
