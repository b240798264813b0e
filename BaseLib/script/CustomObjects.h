#pragma once

// CCustomFunct and CCustomValue: one script-visible function or variable each. Each creates its
// forwarding component, connects a sink to it (CCustomFunctCP, CCustomValueCP) and passes every call
// from a script on to the script helper that owns it.

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/Variant.h"
#include "BaseLib/script/ScriptComponents.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CSHelper;
class CCustomFunct;
class CCustomValue;

// The sinks: reference counted, created with count 0 and kept alive by their creator's AddRef.
template <typename Owner> class CCustomSink : public script::IScriptEventSink
{
public:
    automation::HRESULT QueryInterface(const automation::Guid &iid, void **object) override
    {
        if (!object)
            return automation::E_POINTER;
        if (iid == automation::IID_IUnknown)
        {
            *object = static_cast<script::IScriptEventSink *>(this);
            AddRef();
            return automation::S_OK;
        }
        *object = nullptr;
        return automation::E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return ++m_refs; }
    std::int32_t Release() override
    {
        std::int32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    void SetOwner(Owner *owner) { m_owner = owner; }

protected:
    virtual ~CCustomSink() = default;
    Owner *m_owner = nullptr;
    std::mutex m_lock;

private:
    std::atomic<std::int32_t> m_refs{0};
};

class CCustomFunctCP : public CCustomSink<CCustomFunct>
{
public:
    automation::HRESULT Fire(const script::EventCall &call) override;
};

class CCustomValueCP : public CCustomSink<CCustomValue>
{
public:
    // The handler of the variable's events: reads (flags 2 or 3) and writes (4 or 8).
    automation::HRESULT Fire(const script::EventCall &call) override;
};

class CCustomFunct
{
public:
    // Allocation: creates the forwarding component first; null (after the message) when it cannot.
    static CCustomFunct *Create(CSHelper *helper, std::u16string lowerName);
    virtual ~CCustomFunct();
    CCustomFunct(const CCustomFunct &) = delete;
    CCustomFunct &operator=(const CCustomFunct &) = delete;

    virtual void GetName(std::u16string &name) const { name = m_name; }
    virtual automation::HRESULT Execute(unsigned count, automation::Variant *arguments, automation::Variant *result,
                                        automation::ExceptionInfo *exception);

    int Advise();
    int UnAdvise();
    // The component's dispatch with one reference for the caller; null without a component.
    automation::IDispatch *GetIDispatch();

private:
    CCustomFunct(CSHelper *helper, std::u16string name);
    int CreateFuncInstance();

    CCustomFunctCP *m_sink = nullptr;
    automation::IDispatch *m_instance = nullptr;
    std::u16string m_name;
    std::uint32_t m_cookie = 0;
    CSHelper *m_helper;
};

class CCustomValue
{
public:
    static CCustomValue *Create(CSHelper *helper, std::u16string lowerName);
    virtual ~CCustomValue();
    CCustomValue(const CCustomValue &) = delete;
    CCustomValue &operator=(const CCustomValue &) = delete;

    virtual void GetName(std::u16string &name) const { name = m_name; }
    virtual automation::HRESULT Get(automation::Variant *result, automation::ExceptionInfo *exception);
    virtual automation::HRESULT Put(const automation::Variant &value, automation::ExceptionInfo *exception);

    int Advise();
    int UnAdvise();
    automation::IDispatch *GetIDispatch();

private:
    CCustomValue(CSHelper *helper, std::u16string name);
    int CreateValueInstance();

    CCustomValueCP *m_sink = nullptr;
    automation::IDispatch *m_instance = nullptr;
    std::u16string m_name;
    std::uint32_t m_cookie = 0;
    CSHelper *m_helper;
};
