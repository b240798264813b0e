/*
 * Keeps what a host window tells its page's parser and lets a test shape what the window gets
 * back. The setters store their arguments in public fields, which a test reads directly, while
 * systemURL and returnData can be filled beforehand to answer the getters. Data jobs go through
 * asyncjobs, and a finished job travels to the window number in hostWindow unless Shutdown has set
 * closing. The parser itself is reached through the component: the registry's factory makes one,
 * GetIDsOfNames gives the method's id, and Invoke writes the parser into the caller's out
 * argument.
 */
#pragma once

// A page parser for the browser host window's tests: it records the page events, the format and the
// parameters it was given, runs data jobs on the page's data threads and hands them back to its host
// window; and the parser component that makes it, registered by class id in the component registry.

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Variant.h"
#include "BaseLib/HtmlDOM/AsyncJobThreads.h"
#include "BaseLib/HtmlDOM/HostedPageParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace testsupport
{

class FakePageParser : public CParser, public IPageParser
{
public:
    CDesktopInfo *GetDesktopInfo() override { return &m_desktop; }
    std::string GetSystemURL() override { return systemURL; }

    void SetCtrlFormat(CExtendData *format) override { ctrlFormat = KeepRef(format); }
    CExtendData *GetCtrlFormat() override { return ctrlFormat.Get(); }
    std::int32_t SetParameterValue(const std::string &name, const std::string &value) override
    {
        parameters[name] = value;
        return 0;
    }
    // A reference is kept, so the object stays alive after the caller drops its own. A second
    // object under the same name replaces the first and releases it.
    std::int32_t SetParameterObject(const std::string &name, CBase *object) override
    {
        objects[name] = KeepRef(object);
        return 0;
    }
    // Keeps three states apart: -1 before the first call, 1 for a document, 0 for null. When the
    // document is taken away, lastTitle still holds the title of the one before.
    void SetDisplayDocument(CHtmlDocument *document) override
    {
        displayed = document != nullptr ? 1 : 0;
        if (document != nullptr)
            document->GetTitle(lastTitle);
    }
    std::int32_t ProcessEvent(const std::string &eventName, CExtendData *) override
    {
        events.push_back(eventName);
        return 0;
    }
    void SetHostWindowHandle(std::int32_t window) override { hostWindow = window; }
    // A null host swaps the driver for an empty reference, so the same call both attaches and
    // detaches the host.
    void SetHostObject(automation::IDispatch *host) override
    {
        hostObject = host != nullptr ? MakeRef<CParserHostDriver>(host) : RefPtr<CParserHostDriver>();
    }
    void SetParentParser(CParser *parent) override { parentParser = parent; }
    void SetCallParameters(CExtendDataCollection *parameters) override { callParameters = parameters; }
    CExtendData *GetReturnExtendData() override { return returnData.Get(); }
    // From here on OnAsyncThreadFinished drops finished jobs instead of handing them to the
    // window. The counter shows a test whether the window shut the parser down once or several
    // times.
    void Shutdown() override
    {
        closing = true;
        ++shutdowns;
    }

    int CreateAsyncDataThread(DataThreadProcedure procedure, CBase *job) override
    {
        return asyncjobs::Start(procedure, job);
    }
    void OnAsyncThreadFinished(CAsyncJob *job) override
    {
        if (!closing)
            asyncjobs::HandBack(hostWindow, job);
    }

    // Compares names exactly, case included; an event that was not seen gives 0.
    int Count(const std::string &event) const
    {
        int count = 0;
        for (const std::string &seen : events)
            count += seen == event ? 1 : 0;
        return count;
    }

    std::string systemURL;
    std::vector<std::string> events;
    RefPtr<CExtendData> ctrlFormat;
    std::map<std::string, std::string> parameters;
    std::map<std::string, RefPtr<CBase>> objects;
    int displayed = -1;
    std::string lastTitle;
    // Atomic, like closing, because OnAsyncThreadFinished reads both when a data thread ends,
    // while the window's thread may be setting them.
    std::atomic<std::int32_t> hostWindow{0};
    std::atomic<bool> closing{false};
    int shutdowns = 0;
    // A plain pointer without a reference, as is callParameters: the test must keep both objects
    // alive for as long as it reads them here.
    CParser *parentParser = nullptr;
    CExtendDataCollection *callParameters = nullptr;
    RefPtr<CExtendData> returnData;
    RefPtr<CParserHostDriver> hostObject;

private:
    CDesktopInfo m_desktop;
};

// The parser component: its one automation method "CreateParser" (type, parser out) hands out the
// parser it was made with.
class FakeParserComponent : public automation::IDispatch
{
public:
    explicit FakeParserComponent(CParser *parser) : m_parser(KeepRef(parser)) {}
    virtual ~FakeParserComponent() = default;

    // All three accepted ids lead to the same IDispatch pointer. The reference is added for the
    // caller, who must release it; on any other id the out pointer is set to null.
    automation::HRESULT QueryInterface(const automation::Guid &iid, void **object) override
    {
        if (iid == automation::IID_IUnknown || iid == automation::IID_IDispatch || iid == s_interface)
        {
            AddRef();
            *object = static_cast<automation::IDispatch *>(this);
            return automation::S_OK;
        }
        *object = nullptr;
        return automation::E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return ++m_references; }
    std::int32_t Release() override
    {
        // The count is copied first because the member is gone once the object has deleted itself.
        const std::int32_t count = --m_references;
        if (count == 0)
            delete this;
        return count;
    }
    automation::HRESULT GetTypeInfoCount(unsigned *) override { return automation::E_NOTIMPL; }
    automation::HRESULT GetTypeInfo(unsigned, automation::LocaleId, void **) override { return automation::E_NOTIMPL; }
    // Looks at the first name only and compares it with case. The id 1 is merely a token, since
    // Invoke does not check which id it is given.
    automation::HRESULT GetIDsOfNames(const automation::Guid &, const char16_t *const *names, unsigned,
                                      automation::LocaleId, automation::DispatchId *ids) override
    {
        if (std::u16string(names[0]) != u"CreateParser")
            return automation::DISP_E_UNKNOWNNAME;
        *ids = 1;
        return automation::S_OK;
    }
    automation::HRESULT Invoke(automation::DispatchId, const automation::Guid &, automation::LocaleId, std::uint16_t,
                               automation::DispatchParameters *parameters, automation::Variant *,
                               automation::ExceptionInfo *, unsigned *) override
    {
        // Arguments come last first: the out place, then the type.
        if (parameters == nullptr || parameters->arguments.size() != 2)
            return automation::E_FAIL;
        *parameters->arguments[0].GetReference() = automation::Variant::FromDispatch(m_parser.Get());
        return automation::S_OK;
    }

    // Registers a component under the class id that makes this parser; the interface id is any GUID.
    static void Register(const std::string &classID, CParser *parser)
    {
        // The factory captures this reference, so the parser lives as long as the registration
        // does, even after the test drops its own. Each call of the factory makes a new component
        // around the same parser.
        RefPtr<CParser> held = KeepRef(parser);
        automation::ComponentRegistry::Global().Register(
            classID, [held]() -> automation::IUnknown * { return new FakeParserComponent(held.Get()); });
    }

    static inline const automation::Guid s_interface{0x5A1E0001, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

private:
    RefPtr<CParser> m_parser;
    // Starts at 1 for whoever created the component, so the factory can return the bare pointer
    // without AddRef, and the matching Release deletes it.
    std::int32_t m_references = 1;
};

} // namespace testsupport
