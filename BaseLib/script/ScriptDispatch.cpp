/*
 * Carries calls and values between the script engine and automation objects. WrapDispatch puts a
 * DispatchObject around an automation pointer; the engine then asks FindMember for a member's id
 * and hands that id to Invoke. Invoke converts the arguments with ToVariant, makes the call, and
 * brings the written references and the result back with FromVariant. A failed status becomes a
 * script error that is thrown to the engine.
 */
#include "BaseLib/script/ScriptDispatch.h"

#include "VBScript/Errors.h"

#include <vector>

namespace script
{

namespace
{
using namespace automation;

// Holds one reference on the automation object for its whole life. The pointer must not be null,
// which WrapDispatch checks beforehand.
class DispatchObject : public vbs::Object
{
public:
    explicit DispatchObject(IDispatch *dispatch) : m_dispatch(dispatch) { m_dispatch->AddRef(); }
    ~DispatchObject() override { m_dispatch->Release(); }

    IDispatch *Dispatch() const { return m_dispatch; }

    std::u16string ClassName() const override { return u"Object"; }

    int FindMember(std::u16string_view lowerName) override
    {
        // Copied because a string view need not end in a null character, and GetIDsOfNames is
        // given bare character pointers.
        std::u16string name(lowerName);
        const char16_t *names[] = {name.c_str()};
        DispatchId id = DISPID_UNKNOWN;
        if (Failed(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) || id == DISPID_UNKNOWN)
            return kNoMember;
        // The dispatch id itself serves as the engine's member number, so Invoke can pass it on
        // without a lookup table.
        return id;
    }

    vbs::Value Invoke(int member, int kind, std::span<vbs::Value> arguments) override
    {
        DispatchParameters parameters;
        // By-reference arguments are passed as references to copies, written back after the call.
        std::vector<Variant> referenced(arguments.size());
        // Arguments go in script order, first one first. The vector of copies has its full size
        // before the loop and must not grow, because the parameters hold pointers to its elements.
        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            if (arguments[i].IsReference())
            {
                referenced[i] = ToVariant(arguments[i].Deref());
                parameters.arguments.push_back(Variant::Reference(&referenced[i]));
            }
            else
                parameters.arguments.push_back(ToVariant(arguments[i]));
        }
        // In automation, the value being assigned in a property write is marked by this named
        // argument.
        if (kind & (kLet | kSet))
            parameters.namedArguments.push_back(DISPID_PROPERTYPUT);
        Variant result;
        ExceptionInfo exception;
        unsigned argumentError = 0;
        // The engine's kind is passed on unchanged as the dispatch flags, so the two sets of bits
        // have to agree.
        HRESULT status = m_dispatch->Invoke(member, IID_NULL, 0, static_cast<std::uint16_t>(kind), &parameters,
                                            &result, &exception, &argumentError);
        // Runs before the status is looked at, so references are written back even when the call
        // failed and an error is about to be thrown.
        for (std::size_t i = 0; i < arguments.size(); ++i)
            if (arguments[i].IsReference())
                arguments[i].Deref() = FromVariant(referenced[i]);
        if (Failed(status))
            Fail(status, exception);
        return FromVariant(result);
    }

private:
    [[noreturn]] static void Fail(HRESULT status, const ExceptionInfo &exception)
    {
        switch (status)
        {
        case DISP_E_EXCEPTION:
            // An exception record without a code still has to raise an error, so 0 is replaced by
            // the invalid-call number; description and source are kept.
            throw vbs::ScriptError(exception.code ? exception.code : vbs::err::InvalidCall, exception.description,
                                   exception.source);
        case DISP_E_MEMBERNOTFOUND:
        case DISP_E_UNKNOWNNAME:
        case E_NOTIMPL:
            vbs::Throw(vbs::err::NoSuchMember);
        case DISP_E_BADPARAMCOUNT:
            vbs::Throw(vbs::err::WrongArguments);
        case DISP_E_TYPEMISMATCH:
            vbs::Throw(vbs::err::TypeMismatch);
        case REGDB_E_CLASSNOTREG:
            vbs::Throw(vbs::err::CannotCreateObject);
        default:
            vbs::Throw(vbs::err::InvalidCall);
        }
    }

    IDispatch *m_dispatch;
};
} // namespace

vbs::Object *WrapDispatch(IDispatch *dispatch)
{
    return dispatch ? new DispatchObject(dispatch) : nullptr;
}

// The pointer is borrowed: no reference is added, so it is good only while the wrapper lives. A
// null object gives null.
IDispatch *UnwrapDispatch(vbs::Object *object)
{
    auto *wrapped = dynamic_cast<DispatchObject *>(object);
    return wrapped ? wrapped->Dispatch() : nullptr;
}

Variant ToVariant(const vbs::Value &input)
{
    const vbs::Value &value = input.Deref();
    switch (value.Type())
    {
    case vbs::vtNull:
        return Variant::Null();
    case vbs::vtInteger:
    case vbs::vtByte:
        // Byte has no case of its own on the way back, so a Byte returns to the script as an
        // Integer.
        return Variant::FromShort(static_cast<std::int16_t>(value.AsInt()));
    case vbs::vtLong:
        return Variant::FromLong(value.AsInt());
    case vbs::vtSingle:
        return Variant::FromFloat(static_cast<float>(value.AsReal()));
    case vbs::vtDouble:
    case vbs::vtDate:
        return Variant::FromDouble(value.AsReal());
    case vbs::vtCurrency:
        // Currency is held as a whole number of ten-thousandths: 12345 becomes 1.2345.
        return Variant::FromDouble(static_cast<double>(value.AsCurrency()) / 10000.0);
    case vbs::vtString:
        return Variant::FromText(std::u16string(value.Text()));
    case vbs::vtBoolean:
        return Variant::FromBool(value.AsBool());
    case vbs::vtError:
        return Variant::FromError(value.AsInt());
    case vbs::vtObject:
        // Both an empty object reference and an object that is not a DispatchObject end up as a
        // null dispatch pointer.
        if (IDispatch *dispatch = UnwrapDispatch(value.AsObject()))
            return Variant::FromDispatch(dispatch);
        return Variant::FromDispatch(nullptr);
    default:
        return Variant();
    }
}

vbs::Value FromVariant(const Variant &input)
{
    const Variant &variant = input.Dereference();
    switch (variant.Type())
    {
    case VT_NULL:
        return vbs::Value::Null();
    case VT_I2:
        return vbs::Value::Integer(variant.GetShort());
    case VT_I4:
        return vbs::Value::Long(variant.GetLong());
    case VT_R4:
        return vbs::Value::Single(variant.GetFloat());
    case VT_R8:
        return vbs::Value::Double(variant.GetDouble());
    case VT_BSTR:
        return vbs::Value::Text(variant.GetText());
    case VT_BOOL:
        return vbs::Value::Boolean(variant.GetBool());
    case VT_ERROR:
        return vbs::Value::Error(variant.GetLong());
    case VT_DISPATCH:
        // A new wrapper is made at each conversion, even for a pointer that came from one, and the
        // value takes over the wrapper's first reference.
        return vbs::Value::AdoptObject(WrapDispatch(variant.GetDispatch()));
    case VT_UNKNOWN: {
        IUnknown *unknown = variant.GetUnknown();
        void *dispatch = nullptr;
        if (unknown && Succeeded(unknown->QueryInterface(IID_IDispatch, &dispatch)))
        {
            vbs::Value value = vbs::Value::AdoptObject(WrapDispatch(static_cast<IDispatch *>(dispatch)));
            // The wrapper has taken its own reference, so the one from QueryInterface is returned.
            static_cast<IDispatch *>(dispatch)->Release();
            return value;
        }
        return vbs::Value::Nothing();
    }
    default:
        // Empty and the types not listed above become an empty value.
        return vbs::Value();
    }
}

} // namespace script
