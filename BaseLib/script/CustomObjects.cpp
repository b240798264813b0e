/*
 * Connects script-visible functions and variables to the script helper that implements them. Each
 * object creates a component, hands out its dispatch to scripts and attaches a sink to its event
 * source. A script's use of the component arrives at the sink's Fire, goes to the owner object,
 * and from there to the helper together with the stored name. Create only makes the component;
 * Advise must follow before events arrive, and the destructor disconnects before it lets the
 * component go. Functions and variables share the connection code through templates and differ in
 * their ids and captions.
 */
#include "BaseLib/script/CustomObjects.h"

#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/script/ExceptionRecord.h"
#include "BaseLib/script/SHelper.h"

using automation::HRESULT;

namespace
{
// Captions of the failure messages, so that the shared helpers below can name the class and method
// they work for.
struct Captions
{
    const char *adviseCaption;
    const char *adviseRefusedCaption;
    const char *unadviseCaption;
    const char *dispatchCaption;
};

const Captions kFunctCaptions{"CCustomFunct::Advise()", "CCustomFunct::Advise()", "CCustomFunct::UnAdvise()",
                              "CCustomFunct::GetIDispatch()"};
const Captions kValueCaptions{"CCustomValue::Advise()", "CCustomValue::CreateValueInstance()",
                              "CCustomValue::UnAdvise()", "CCustomValue::GetIDispatch()"};

// The void pointer is cast straight to IDispatch, so iid must name an interface whose pointer is
// valid as an IDispatch pointer. The owner keeps the result in m_instance and releases it in its
// destructor.
automation::IDispatch *CreateInstance(const automation::Guid &clsid, const automation::Guid &iid)
{
    void *object = nullptr;
    if (automation::Failed(automation::ComponentRegistry::Global().Create(automation::GuidToText(clsid), iid, &object)))
        return nullptr;
    return static_cast<automation::IDispatch *>(object);
}

// Returns 1 only when a new connection was made. An existing cookie or sink gives 0 without a
// message, so a second Advise on a connected object counts as a failure to its caller.
template <typename Sink, typename Owner>
int AdviseSink(Owner *owner, automation::IDispatch *instance, Sink *&sink, std::uint32_t &cookie,
               const automation::Guid &events, const Captions &captions)
{
    if (cookie || sink)
        return 0;
    sink = new (std::nothrow) Sink();
    if (!sink)
    {
        script::ShowScriptFailure("::CreateInstance(&m_pConnectionPoint);", captions.adviseCaption);
        return 0;
    }
    // The sink starts with count 0, so the creator's reference is taken before the source sees it;
    // otherwise a paired AddRef and Release in the source would delete it.
    sink->AddRef();
    // The owner is set before the connection is made, because Fire answers S_FALSE without one.
    sink->SetOwner(owner);
    void *source = nullptr;
    // A missing instance is treated like a component without an event source, so both end in the
    // same failure branch.
    HRESULT status = instance ? instance->QueryInterface(script::IID_IEventSource, &source) : automation::E_NOINTERFACE;
    if (automation::Succeeded(status))
    {
        auto *events_ = static_cast<script::IEventSource *>(source);
        status = events_->Advise(events, sink, &cookie);
        events_->Release();
    }
    if (automation::Failed(status))
    {
        // The sink stays in place with the creator's reference, which the owner's destructor
        // releases.
        cookie = 0;
        script::ShowScriptFailure("AtlAdvise failed", captions.adviseRefusedCaption);
        return 0;
    }
    return 1;
}

// Having nothing to disconnect counts as success, so the destructors can call this in whatever
// state the object is.
template <typename Sink>
int UnadviseSink(automation::IDispatch *instance, Sink *&sink, std::uint32_t &cookie, const Captions &captions)
{
    if (!cookie || !sink)
        return 1;
    void *source = nullptr;
    HRESULT status = instance ? instance->QueryInterface(script::IID_IEventSource, &source) : automation::E_NOINTERFACE;
    if (automation::Succeeded(status))
    {
        auto *events = static_cast<script::IEventSource *>(source);
        status = events->Unadvise(cookie);
        events->Release();
    }
    // Cleared before the status is tested, so the disconnection is tried once even if it fails; a
    // later call returns 1 at the top.
    cookie = 0;
    if (automation::Failed(status))
    {
        script::ShowScriptFailure("AtlUnadvise failed", captions.unadviseCaption);
        return 0;
    }
    // A count of 0 means the sink has just deleted itself, so the pointer is cleared to keep the
    // destructor from releasing it again.
    if (sink->Release() == 0)
        sink = nullptr;
    return 1;
}

// A missing instance gives null silently, while a refused query also shows a message. The
// reference from QueryInterface passes to the caller, who must release it.
automation::IDispatch *DispatchOf(automation::IDispatch *instance, const Captions &captions)
{
    if (!instance)
        return nullptr;
    void *object = nullptr;
    if (automation::Failed(instance->QueryInterface(automation::IID_IDispatch, &object)))
    {
        script::ShowScriptFailure("QueryInterface(IID_IDispatch)", captions.dispatchCaption);
        return nullptr;
    }
    return static_cast<automation::IDispatch *>(object);
}
} // namespace

HRESULT CCustomFunctCP::Fire(const script::EventCall &call)
{
    if (!m_owner)
        return automation::S_FALSE;
    return m_owner->Execute(call.count, call.arguments, call.result, call.exception);
}

HRESULT CCustomValueCP::Fire(const script::EventCall &call)
{
    if (!m_owner)
        return automation::S_FALSE;
    // The flags are compared as whole values, not as bits: a combination such as 12 (4 and 8
    // together) goes to the default branch and is reported as an exception.
    switch (call.flags)
    {
    case 2:
    case 3:
        return m_owner->Get(call.result, call.exception);
    case 4:
    case 8:
        // Checked before arguments[0] is read; further arguments are ignored.
        if (call.count == 0)
            return automation::DISP_E_BADPARAMCOUNT;
        return m_owner->Put(call.arguments[0], call.exception);
    default:
        return script::FillExceptionRecord(call.exception, std::string("Property Only Supports PUT,PUTREF and GET"),
                                           std::string("CCustomValueCP::ImInUse"));
    }
}

CCustomFunct::CCustomFunct(CSHelper *helper, std::u16string name) : m_name(std::move(name)), m_helper(helper)
{
}

// Built in two steps because a constructor cannot return a failure: the caller gets either an
// object that has its component or null. The caller owns the result and ends it with delete.
CCustomFunct *CCustomFunct::Create(CSHelper *helper, std::u16string lowerName)
{
    CCustomFunct *object = new (std::nothrow) CCustomFunct(helper, std::move(lowerName));
    if (!object)
    {
        script::ShowScriptFailure("new CCustomFunct", "CCustomFunct::operator new");
        return nullptr;
    }
    if (!object->CreateFuncInstance())
    {
        // Deleting is fine at this stage, since the destructor skips a sink and an instance that
        // are still null.
        delete object;
        return nullptr;
    }
    return object;
}

int CCustomFunct::CreateFuncInstance()
{
    m_instance = CreateInstance(script::CLSID_MultyParamFunct, script::IID_IMultyParamFunct);
    if (!m_instance)
    {
        script::ShowScriptFailure("::CoCreateInstance(...IID_IMultyParamFunct)", "CCustomFunct::CreateFuncInstance()");
        return 0;
    }
    return 1;
}

CCustomFunct::~CCustomFunct()
{
    // Must run while m_instance is still held, because the disconnection asks it for the event
    // source.
    UnAdvise();
    if (m_sink)
        m_sink->Release();
    if (m_instance)
        m_instance->Release();
}

// The function is found by name in the helper's table on each call, so nothing of the table is
// kept here. The helper is not owned and has to outlive this object.
HRESULT CCustomFunct::Execute(unsigned count, automation::Variant *arguments, automation::Variant *result,
                              automation::ExceptionInfo *exception)
{
    if (!m_helper)
        return automation::S_FALSE;
    return m_helper->InvokeFunction(m_name, count, arguments, result, exception);
}

int CCustomFunct::Advise()
{
    return AdviseSink(this, m_instance, m_sink, m_cookie, script::DIID_MultyParamFunctEvents, kFunctCaptions);
}

int CCustomFunct::UnAdvise()
{
    return UnadviseSink(m_instance, m_sink, m_cookie, kFunctCaptions);
}

automation::IDispatch *CCustomFunct::GetIDispatch()
{
    return DispatchOf(m_instance, kFunctCaptions);
}

CCustomValue::CCustomValue(CSHelper *helper, std::u16string name) : m_name(std::move(name)), m_helper(helper)
{
}

// Works in the same two steps as CCustomFunct::Create; the value receives no events until Advise
// is called.
CCustomValue *CCustomValue::Create(CSHelper *helper, std::u16string lowerName)
{
    CCustomValue *object = new (std::nothrow) CCustomValue(helper, std::move(lowerName));
    if (!object)
    {
        script::ShowScriptFailure("new CCustomValue", "CCustomValue::operator new");
        return nullptr;
    }
    if (!object->CreateValueInstance())
    {
        delete object;
        return nullptr;
    }
    return object;
}

int CCustomValue::CreateValueInstance()
{
    // The second attempt stands for the one made after initialising the component runtime.
    m_instance = CreateInstance(script::CLSID_Variable, script::IID_IVariable);
    if (!m_instance)
        m_instance = CreateInstance(script::CLSID_Variable, script::IID_IVariable);
    if (!m_instance)
    {
        script::ShowScriptFailure("::CoCreateInstance(...CLSID_Variable)", "CCustomValue::CreateValueInstance()");
        return 0;
    }
    return 1;
}

CCustomValue::~CCustomValue()
{
    // The same order as in CCustomFunct: disconnect, drop a sink that is still held, then release
    // the component.
    UnAdvise();
    if (m_sink)
        m_sink->Release();
    if (m_instance)
        m_instance->Release();
}

HRESULT CCustomValue::Get(automation::Variant *result, automation::ExceptionInfo *exception)
{
    if (!m_helper)
        return automation::S_FALSE;
    return m_helper->GetValue(m_name, result, exception);
}

// The value is passed on unchanged; whether the name may be written is decided by the helper's
// write table, not here.
HRESULT CCustomValue::Put(const automation::Variant &value, automation::ExceptionInfo *exception)
{
    if (!m_helper)
        return automation::S_FALSE;
    return m_helper->PutValue(m_name, value, exception);
}

int CCustomValue::Advise()
{
    return AdviseSink(this, m_instance, m_sink, m_cookie, script::DIID_VariableEvents, kValueCaptions);
}

int CCustomValue::UnAdvise()
{
    return UnadviseSink(m_instance, m_sink, m_cookie, kValueCaptions);
}

automation::IDispatch *CCustomValue::GetIDispatch()
{
    return DispatchOf(m_instance, kValueCaptions);
}
