/*
 * Forwards script calls to a connected sink and creates registered components by name, both behind
 * plain reference-counted dispatch objects. RegisterScriptComponents puts the factories into the
 * global registry; an object made there starts with one reference, which belongs to whoever asked
 * for it. A forwarding object must first be given a sink through Advise. After that, Invoke turns
 * the caller's arguments round, fires the sink and copies the arguments back. Object creation
 * takes a different path: the name is resolved to an id, and Invoke passes the text argument on to
 * the same registry.
 */
#include "BaseLib/script/ScriptComponents.h"

#include "BaseLib/Core/ComponentRegistry.h"
#include "Platform/AsciiCase.h"

#include <vector>

namespace script
{

namespace
{
using namespace automation;

// A forwarding object: every invocation reaches the connected sink with its arguments.
class ForwardingObject final : public IDispatch, public IEventSource
{
public:
    ForwardingObject(const Guid &ownInterface, const Guid &events) : m_ownInterface(ownInterface), m_events(events)
    {
    }

    HRESULT QueryInterface(const Guid &iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown is answered through the IDispatch base whichever base the query came in on, so
        // comparing IUnknown pointers still tells whether two references mean the same object.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_ownInterface)
            *object = static_cast<IDispatch *>(this);
        else if (iid == IID_IEventSource)
            *object = static_cast<IEventSource *>(this);
        else
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::int32_t AddRef() override { return ++m_refs; }
    std::int32_t Release() override
    {
        // The new count is kept in a local because no member may be read once the object has
        // deleted itself.
        std::int32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(unsigned *count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned, LocaleId, void **typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    // The object answers as a whole (its default member); it has no named members.
    HRESULT GetIDsOfNames(const Guid &, const char16_t *const *, unsigned count, LocaleId, DispatchId *ids) override
    {
        for (unsigned i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DispatchId member, const Guid &, LocaleId, std::uint16_t flags, DispatchParameters *parameters,
                   Variant *result, ExceptionInfo *exception, unsigned *) override
    {
        // Only the default member can be called. The call kind in flags is not checked here but
        // travels on to the sink, which can tell a read from a write by it.
        if (member != DISPID_VALUE)
            return DISP_E_MEMBERNOTFOUND;
        // The sink gets the arguments the way the component's events carry them: last one first.
        std::vector<Variant> arguments;
        // The caller's list runs first to last, so (a, b, c) reaches the sink as c, b, a. Missing
        // parameters give the sink a count of 0.
        if (parameters)
            arguments.assign(parameters->arguments.rbegin(), parameters->arguments.rend());
        Variant scratchResult;
        ExceptionInfo scratchException;
        EventCall call{flags, arguments.data(), static_cast<unsigned>(arguments.size()),
                       exception ? exception : &scratchException, result ? result : &scratchResult};
        IScriptEventSink *sink = m_sink;
        // With no sink connected the call succeeds and leaves the result as the caller set it.
        if (!sink)
            return S_OK;
        // The extra reference keeps the sink alive through Fire, since the sink may call Unadvise
        // from inside it and so drop the reference held by this object.
        sink->AddRef();
        HRESULT status = sink->Fire(call);
        sink->Release();
        // By-reference arguments may have been written: hand them back in the caller's order.
        if (parameters)
            for (std::size_t i = 0; i < arguments.size(); ++i)
                parameters->arguments[arguments.size() - 1 - i] = arguments[i];
        return status;
    }

    HRESULT Advise(const Guid &events, IScriptEventSink *sink, std::uint32_t *cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        // One connection at a time: a second Advise fails until Unadvise has cleared the first,
        // and so does one for a different events interface.
        if (!(events == m_events) || m_sink)
            return E_FAIL;
        m_sink = sink;
        m_sink->AddRef();
        *cookie = ++m_lastCookie;
        return S_OK;
    }
    HRESULT Unadvise(std::uint32_t cookie) override
    {
        // As there is at most one connection, the last cookie given out is the live one. Cookies
        // count up from 1, so one from an earlier connection no longer matches.
        if (!m_sink || cookie != m_lastCookie)
            return E_FAIL;
        IScriptEventSink *sink = m_sink;
        // The member is cleared before Release, so a sink that calls back while being destroyed
        // finds the object already disconnected.
        m_sink = nullptr;
        sink->Release();
        return S_OK;
    }

private:
    ~ForwardingObject()
    {
        if (m_sink)
            m_sink->Release();
    }

    std::atomic<std::int32_t> m_refs{1};
    Guid m_ownInterface;
    Guid m_events;
    IScriptEventSink *m_sink = nullptr;
    std::uint32_t m_lastCookie = 0;
};

// CreateObject(id) for scripts: only what the component registry holds.
class CreateObjectComponent final : public IDispatch
{
public:
    HRESULT QueryInterface(const Guid &iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ICreateObject)
        {
            *object = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return ++m_refs; }
    std::int32_t Release() override
    {
        std::int32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(unsigned *count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned, LocaleId, void **typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const Guid &, const char16_t *const *names, unsigned count, LocaleId, DispatchId *ids) override
    {
        HRESULT status = S_OK;
        for (unsigned i = 0; i < count; ++i)
        {
            // The comparison ignores ASCII case, so "CreateObject" and "CREATEOBJECT" both get id
            // 1, the one id Invoke accepts. One unknown name makes the whole call fail, though the
            // ids of the others are still filled in.
            ids[i] = platform::LowerAscii(names[i]) == u"createobject" ? 1 : DISPID_UNKNOWN;
            if (ids[i] == DISPID_UNKNOWN)
                status = DISP_E_UNKNOWNNAME;
        }
        return status;
    }
    HRESULT Invoke(DispatchId member, const Guid &, LocaleId, std::uint16_t, DispatchParameters *parameters,
                   Variant *result, ExceptionInfo *, unsigned *) override
    {
        if (member != 1)
            return DISP_E_MEMBERNOTFOUND;
        if (!parameters || parameters->arguments.empty())
            return DISP_E_BADPARAMCOUNT;
        // The first argument is the class name, possibly behind a reference; further arguments are
        // ignored.
        const Variant &id = parameters->arguments[0].Dereference();
        if (id.Type() != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        std::string narrow;
        for (char16_t c : id.GetText())
        {
            // Registry keys are narrow text, so a name with a character outside ASCII is reported
            // as an unregistered class instead of being cut down to a different name.
            if (c >= 0x80)
                return REGDB_E_CLASSNOTREG;
            narrow.push_back(static_cast<char>(c));
        }
        void *object = nullptr;
        HRESULT status = ComponentRegistry::Global().Create(narrow, IID_IDispatch, &object);
        if (Failed(status))
            return status;
        IDispatch *dispatch = static_cast<IDispatch *>(object);
        if (result)
            *result = Variant::FromDispatch(dispatch);
        // Gives up the reference that came from Create. The result has to hold its own by now;
        // with no result requested, this lets the new object go.
        dispatch->Release();
        return S_OK;
    }

private:
    std::atomic<std::int32_t> m_refs{1};
};
} // namespace

void RegisterScriptComponents()
{
    ComponentRegistry &registry = ComponentRegistry::Global();
    // Classes already present are left alone, so repeated calls are harmless and an earlier
    // registration under the same id stays in force.
    if (!registry.IsRegistered(GuidToText(CLSID_MultyParamFunct)))
        registry.Register(GuidToText(CLSID_MultyParamFunct), [] {
            // The cast goes through IDispatch because the class has IUnknown as a base twice, and
            // a direct cast would be ambiguous.
            return static_cast<IUnknown *>(static_cast<IDispatch *>(
                new ForwardingObject(IID_IMultyParamFunct, DIID_MultyParamFunctEvents)));
        });
    if (!registry.IsRegistered(GuidToText(CLSID_Variable)))
        registry.Register(GuidToText(CLSID_Variable), [] {
            return static_cast<IUnknown *>(
                static_cast<IDispatch *>(new ForwardingObject(IID_IVariable, DIID_VariableEvents)));
        });
    if (!registry.IsRegistered(GuidToText(CLSID_CreateObject)))
        registry.Register(GuidToText(CLSID_CreateObject),
                          [] { return static_cast<IUnknown *>(new CreateObjectComponent()); });
}

} // namespace script
