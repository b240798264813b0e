/*
 * Gives framework objects their shared behaviour: reference counting, a list of named properties,
 * a stored error, and calls through dotted paths. The path methods split the text, walk from
 * object to object through GetObjectProperty and hand the last part to the object they reach.
 * Failures are mostly reported by a return value, with the message left on the object until it is
 * taken or thrown. Much of the rest is neutral defaults for derived classes to override.
 */
#include "BaseLib/Core/Base.h"

#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/Throw.h"

namespace
{

// Parts end at each '.', so "a..b" has an empty middle part and a trailing '.' adds none. An empty
// path is one empty part: it acts on the object itself.
std::vector<std::string> SplitPath(const std::string &path)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start < path.size())
    {
        std::string::size_type dot = path.find('.', start);
        if (dot == std::string::npos)
        {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
    if (parts.empty())
        parts.emplace_back();
    return parts;
}

// Walks to the object that owns the last part of the path; null after failure (the message set on self).
RefPtr<CBase> WalkPath(CBase &self, const std::vector<std::string> &parts)
{
    // The walk holds a reference on whichever object it stands on, so that object cannot vanish
    // between two steps.
    auto current = KeepRef<CBase>(&self);
    std::string walked = parts.front();
    // The first part stands for self and is not looked up, and the last is left to the caller. For
    // "a.b.c" only "b" is fetched; with one or two parts the loop does not run and self is the
    // answer.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i)
    {
        walked += "." + parts[i];
        // GetObjectProperty returns a reference of the caller's own, so it is adopted, not added
        // to. The previous object is released only once the next has been fetched.
        current = AdoptRef(current->GetObjectProperty(parts[i]));
        if (!current)
        {
            // The message names the path up to the part that failed: if "c" is missing in
            // "a.b.c.d", it shows "a.b.c".
            self.SetErrorMessage("没有给局部变量（" + walked + "）赋值或者不是对象型数据不存在属性和方法");
            return nullptr;
        }
    }
    return current;
}

} // namespace

CBase::CBase() = default;

CBase::~CBase()
{
    // A handle kept in a value or a text must not reach a dead object, nor a new one at its address.
    CHandleTable::Forget(this);
}

automation::HRESULT CBase::QueryInterface(const automation::Guid &iid, void **object)
{
    if (object == nullptr)
        return automation::E_POINTER;
    *object = nullptr;
    // Both ids give the same pointer, so callers can compare two IUnknown results to tell whether
    // they have the same object. The reference added here belongs to the caller.
    if (iid == automation::IID_IUnknown || iid == automation::IID_IDispatch)
    {
        *object = static_cast<automation::IDispatch *>(this);
        AddRef();
        return automation::S_OK;
    }
    return automation::E_NOINTERFACE;
}

std::int32_t CBase::AddRef()
{
    return m_referenceCount.fetch_add(1) + 1;
}

std::int32_t CBase::Release()
{
    // fetch_sub returns the count before the subtraction. With two references released on two
    // threads, one sees 1 and the other 0, so only one of them deletes.
    std::int32_t count = m_referenceCount.fetch_sub(1) - 1;
    if (count == 0)
    {
        // After this line no member may be touched, which is why the count was kept in a local.
        delete this;
        return 0;
    }
    return count;
}

automation::HRESULT CBase::GetTypeInfoCount(unsigned *)
{
    return automation::E_NOTIMPL;
}

automation::HRESULT CBase::GetTypeInfo(unsigned, automation::LocaleId, void **)
{
    return automation::E_NOTIMPL;
}

automation::HRESULT CBase::GetIDsOfNames(const automation::Guid &, const char16_t *const *, unsigned,
                                         automation::LocaleId, automation::DispatchId *)
{
    return automation::S_OK;
}

automation::HRESULT CBase::Invoke(automation::DispatchId, const automation::Guid &, automation::LocaleId, std::uint16_t,
                                  automation::DispatchParameters *, automation::Variant *, automation::ExceptionInfo *,
                                  unsigned *)
{
    return automation::S_OK;
}

CClassRecord *CBase::GetRuntimeClass()
{
    return nullptr;
}

// The answer when no derived class has taken the method name. The message stays on this object,
// and InvokeMethodByPath moves it to the object the path started from.
std::int32_t CBase::InvokeMethod(CBase *, const std::string &methodName, CExtendData *, CExtendData *, CExtendData *,
                                 std::int32_t, CBase *)
{
    SetErrorMessage("不存在方法-" + methodName);
    return Failure;
}

// Like the three Calc methods that follow, it reports Success and leaves the output as it was, so
// a caller must give its variable a value before the call.
std::int32_t CBase::CalcExpressionItem(char, CBase *, CExtendData *, std::string &, std::int32_t &, CExtendData *,
                                       CExtendData *)
{
    return Success;
}

std::int32_t CBase::CalcObjectItem(char, CBase *, CExtendData *, CBase *&, CExtendData *, CExtendData *)
{
    return Success;
}

std::int32_t CBase::CalcBinaryItem(char, CBase *, CExtendData *, std::vector<unsigned char> &, CExtendData *,
                                   CExtendData *)
{
    return Success;
}

std::int32_t CBase::CalcExtendDataItem(char, CBase *, CExtendData *, CExtendData *&, CExtendData *, CExtendData *)
{
    return Success;
}

CParser *CBase::GetParser()
{
    return m_parser;
}

std::int32_t CBase::ReservedHook1(std::int32_t)
{
    return 0;
}

std::int32_t CBase::ReservedHook2(std::int32_t)
{
    return 0;
}

std::int32_t CBase::ReservedHook3(std::int32_t)
{
    return 0;
}

std::int32_t CBase::ReservedHook4(std::int32_t)
{
    return 0;
}

std::int32_t CBase::ReservedHook5(std::int32_t)
{
    return 0;
}

std::int32_t CBase::ReservedHook6(std::int32_t)
{
    return 0;
}

std::int32_t CBase::ExecOperation(CExtendData *, std::int32_t)
{
    return Success;
}

// Creates the list on first use and returns a borrowed pointer. The getters test m_propertyList
// themselves, so reading a property does not create a list.
CNameValueList *CBase::PropertyList()
{
    if (m_propertyList == nullptr)
        m_propertyList = MakeRef<CNameValueList>();
    return m_propertyList.Get();
}

std::int32_t CBase::SetProperty(const std::string &name, const std::string &value, std::int32_t)
{
    // The name is stored whole; unlike in SetObjectProperty, a '.' in it has no meaning.
    PropertyList()->SetText(name, value, 1);
    return Success;
}

// Each call strips one part: "a.b.c" fetches the object "a" from this one, which then gets "b.c"
// and does the same with "b". Here the first part is a property name, whereas in the ByPath
// methods it stands for the object itself.
std::int32_t CBase::SetObjectProperty(const std::string &name, CBase *object, std::int32_t flag)
{
    std::string::size_type dot = name.find('.');
    if (dot != std::string::npos)
    {
        if (auto owner = AdoptRef(GetObjectProperty(name.substr(0, dot))))
            owner->SetObjectProperty(name.substr(dot + 1), object, flag);
        return Success;
    }
    PropertyList()->SetObject(name, object, 1);
    return Success;
}

std::int32_t CBase::GetProperty(const std::string &name, std::string &value)
{
    // Cleared first, so after a failure the caller holds an empty text and not an old value.
    value.clear();
    CNameValuePair *pair = m_propertyList != nullptr ? m_propertyList->FindPair(name) : nullptr;
    if (pair == nullptr)
    {
        SetErrorMessage("不存在属性-" + name);
        return Failure;
    }
    pair->GetText(value);
    return Success;
}

// The caller owns the reference it gets and must release it, usually by AdoptRef.
CBase *CBase::GetObjectProperty(const std::string &name)
{
    CNameValuePair *pair = m_propertyList != nullptr ? m_propertyList->FindPair(name) : nullptr;
    if (pair == nullptr)
    {
        SetErrorMessage("不存在属性-" + name);
        return nullptr;
    }
    return KeepRef(pair->GetObject()).Detach();
}

// Raises the stored code and message without clearing them; SetError goes the other way and stores
// a caught CThrow.
void CBase::ThrowError()
{
    throw CThrow(m_errorCode, m_errorMessage);
}

std::int32_t CBase::ExecutePageMethodStatement(CBase *, std::int32_t, CExtendData *, CExtendData *, CExtendData *)
{
    return Success;
}

std::int32_t CBase::ExecuteControlMethodStatement(CBase *, std::int32_t, CExtendData *, CExtendData *, CExtendData *,
                                                  std::int32_t, CBase *)
{
    return Success;
}

std::int32_t CBase::ExecuteControlOperationStatement(CBase *, std::int32_t, CExtendData *, CExtendData *, CExtendData *)
{
    return Success;
}

// Reading resets the code to 0, so one failure is not reported twice. The message is kept until
// TakeErrorMessage.
std::int32_t CBase::TakeErrorCode()
{
    std::int32_t code = m_errorCode;
    m_errorCode = 0;
    return code;
}

void CBase::SetError(const CThrow &failure)
{
    m_errorCode = failure.GetErrorCode();
    m_errorMessage = failure.GetErrorText();
}

// Overwrites text even when no message is stored.
void CBase::TakeErrorMessage(std::string &text)
{
    text = m_errorMessage;
    m_errorMessage.clear();
}

// The object the path leads to runs the method, but the caller finds the error on the object it
// called. For "a.b.Run", "b" is fetched from this object and gets "Run".
std::int32_t CBase::InvokeMethodByPath(CBase *caller, const std::string &path, CExtendData *parameters,
                                       CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                       CBase *runningFlow)
{
    std::vector<std::string> parts = SplitPath(path);
    RefPtr<CBase> target = WalkPath(*this, parts);
    // WalkPath has already put the message on this object.
    if (!target)
        return Failure;
    std::int32_t result =
        target->InvokeMethod(caller, parts.back(), parameters, flowParameters, localVariables, flag, runningFlow);
    // If the target is this object, the message is already in place, and taking it would clear the
    // very string it was copied into.
    if (result == Failure && target != this)
        target->TakeErrorMessage(m_errorMessage);
    return result;
}

std::int32_t CBase::GetPropertyByPath(const std::string &path, std::string &value)
{
    std::vector<std::string> parts = SplitPath(path);
    RefPtr<CBase> target = WalkPath(*this, parts);
    if (!target)
        return Failure;
    return target->GetProperty(parts.back(), value);
}

// The result carries its own reference, which passes to the caller, so it stays valid after target
// is released on return.
CBase *CBase::GetObjectByPath(const std::string &path)
{
    std::vector<std::string> parts = SplitPath(path);
    RefPtr<CBase> target = WalkPath(*this, parts);
    if (!target)
        return nullptr;
    return target->GetObjectProperty(parts.back());
}

void CBase::AppendText(std::string &text, const char *addition)
{
    // Appending a null pointer to a string is undefined, so null is treated like an empty text.
    if (addition == nullptr || *addition == '\0')
        return;
    text += addition;
}

void CBase::AppendText(std::string &text, const std::string &addition)
{
    text += addition;
}
