// CBase's assignment statements and the storing of returned output parameters: into the flow's call
// parameters, its local variables (and members of objects they hold), or this object's properties.

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/Throw.h"

#include <vector>

namespace
{

// These numbers are item ids for child lookups. A statement keeps the description of its target
// under kFieldProperty, and a dotted path or property name is read from kStringData.
constexpr int kFieldProperty = 23009;
constexpr int kStringData = 105;
constexpr int kFieldName = 3010;
constexpr int kDsType = 5059;

// Replaces the first "%s" only, and the format must contain one: without it the position is npos
// and replace throws std::out_of_range. The name goes in verbatim, so percent signs inside it are
// not interpreted.
std::string WithName(const char *format, const std::string &name)
{
    std::string text = format;
    const std::string::size_type at = text.find("%s");
    return text.replace(at, 2, name);
}

} // namespace

// Kind 'H' stores the text in a local variable; kind 'M' treats the target as a dotted path that
// starts at a local variable holding an object. A null flow or a missing statement is not reported
// separately: it leaves the name or path empty and fails on that check.
std::int32_t CBase::ExecuteAssignment(CBase *, char targetKind, const std::string &valueText,
                                      std::int32_t statementNumber, CExtendData *flow, CExtendData *,
                                      CExtendData *localVariables)
{
    const RefPtr<CExtendData> statement =
        flow != nullptr ? AdoptRef(flow->GetChildAt(statementNumber)) : RefPtr<CExtendData>();
    const RefPtr<CExtendData> target =
        statement ? AdoptRef(statement->FindChild(kFieldProperty)) : RefPtr<CExtendData>();
    if (targetKind == 'H')
    {
        const std::string name = target ? target->GetString(callparam::kParamName) : std::string();
        if (name.empty())
        {
            SetErrorMessage("为局部变量赋值时没有提供局部变量名称");
            return Failure;
        }
        if (SetLocalVariableText(localVariables, name, valueText) != 0)
        {
            SetErrorMessage(WithName("不存在局部变量（%s）", name));
            return Failure;
        }
        return Success;
    }
    if (targetKind != 'M')
    {
        SetErrorMessage("未定义的赋值对象类型：" + std::to_string(static_cast<int>(targetKind)));
        return Failure;
    }
    const std::string path = target ? target->GetString(kStringData) : std::string();
    if (path.empty())
    {
        SetErrorMessage("为局部变量的属性赋值时没有提供局部变量和属性名称");
        return Failure;
    }
    // For "order.customer.name" the first part is the variable, "customer" is fetched as an object
    // property, and "name" is the property set at the end. A path with one part has no property to
    // set, so it is refused.
    const std::vector<std::string> parts = SplitKeepingEmpty(path, '.');
    if (parts.size() < 2)
    {
        SetErrorMessage(WithName("调用局部变量方法（%s）的格式错误", path));
        return Failure;
    }
    const std::string &variableName = parts.front();
    CExtendData *variable = FindLocalVariable(localVariables, variableName);
    if (variable == nullptr)
    {
        SetErrorMessage(WithName("不存在局部变量（%s）", variableName));
        return Failure;
    }
    const RefPtr<CExtendData> value = AdoptRef(variable->FindChild(callparam::kFieldValue));
    if (!value)
    {
        SetErrorMessage(WithName("没有给局部变量（%s）赋值", variableName));
        return Failure;
    }
    // Only a BasePtr value can be walked here, because the next step needs an object that has
    // properties.
    if (value->GetBaseType() != BaseType::BasePtr)
    {
        SetErrorMessage(WithName("局部变量（%s）的数值不是对象数据，不能设置属性值", variableName));
        return Failure;
    }
    CBase *object = nullptr;
    // The return code is not needed, since object starts as null and a null object is refused just
    // below.
    value->GetObjectValue(object, nullptr);
    if (object == nullptr)
    {
        SetErrorMessage(WithName("没有给局部变量（%s）赋值", variableName));
        return Failure;
    }
    // The first object is borrowed from the value, so KeepRef is used; GetObjectProperty answers
    // with a reference for the caller, so the loop uses AdoptRef. Mixing the two up would leak an
    // object or release it too early.
    RefPtr<CBase> owner = KeepRef(object);
    std::string walked = variableName;
    // Stops before the last part, which names the property and not an object to step into. With
    // two parts the loop does not run. The walked text grows along the way so that the error shows
    // how far the path got.
    for (std::size_t index = 1; index + 1 < parts.size(); ++index)
    {
        walked += "." + parts[index];
        owner = AdoptRef(owner->GetObjectProperty(parts[index]));
        if (!owner)
        {
            SetErrorMessage(WithName("没有给局部变量（%s）赋值或者不是对象型数据不存在属性和方法", walked));
            return Failure;
        }
    }
    const std::int32_t result = owner->SetProperty(parts.back(), valueText, 0);
    // The failure was recorded on the object that owns the property, while the caller looks at
    // this one. When both are the same object the text is already in place, and taking it would
    // use one string as source and destination.
    if (result == Failure && owner.Get() != this)
        owner->TakeErrorMessage(m_errorMessage);
    return result;
}

// Reads the returned value either as an object or as text, then stores it where targetKind says:
// 'C' in the call parameters, 'H' in the local variables, 'a' in this object's properties. A
// parameter without a value item counts as empty text.
std::int32_t CBase::SetOutputParameter(char targetKind, CExtendData *outputParameter, CExtendData *flowParameters,
                                       CExtendData *localVariables)
{
    if (outputParameter == nullptr)
        return Failure;
    const RefPtr<CExtendData> value = AdoptRef(outputParameter->FindChild(callparam::kFieldValue));
    const bool isObject =
        value && (value->GetBaseType() == BaseType::Section || value->GetBaseType() == BaseType::BasePtr);
    CBase *object = nullptr;
    // Kept apart from the pointer itself, so that a successful read of a null object is stored as
    // null, while a failed read is reported as a missing return value.
    const bool objectRead = isObject && value->GetObjectValue(object, nullptr) != -1;
    std::string text;
    if (value && !isObject)
        value->GetText(text);
    const std::string parameterName = outputParameter->GetString(callparam::kParamName);
    auto noValue = [&]() {
        SetErrorMessage(WithName("输出参数 %s 没有返回值", parameterName));
        return Failure;
    };
    switch (targetKind)
    {
    case 'C': {
        const std::string name = outputParameter->GetString(kFieldName);
        if (name.empty())
        {
            SetErrorMessage("为调用参数赋值时没有提供调用参数名称");
            return Failure;
        }
        if (flowParameters == nullptr)
            return Failure;
        if (isObject && !objectRead)
            return noValue();
        if (isObject)
            SetCallParameterObject(flowParameters, name, object);
        else
            SetCallParameterText(flowParameters, name, text);
        return Success;
    }
    case 'H': {
        const std::string name = outputParameter->GetString(kFieldName);
        if (name.empty())
        {
            SetErrorMessage("为局部变量赋值时没有提供局部变量名称");
            return Failure;
        }
        if (isObject && !objectRead)
            return noValue();
        char valueMode = 'C';
        // The mode matters only for objects, where it is stored with the variable; 'C' is used
        // when the parameter has none.
        outputParameter->GetChar(callparam::kValueMode, valueMode, 'C');
        if (isObject)
            SetLocalVariableObject(localVariables, name, valueMode, object);
        else
            SetLocalVariableText(localVariables, name, text);
        return Success;
    }
    case 'a': {
        // Unlike the other two kinds, the property name comes from kStringData. For an object it
        // may be dotted, which SetObjectProperty resolves through the object held by the first
        // part.
        const std::string name = outputParameter->GetString(kStringData);
        if (name.empty())
        {
            SetErrorMessage("为当前对象赋值时没有提供当前对象名称");
            return Failure;
        }
        if (isObject && !objectRead)
            return noValue();
        if (isObject)
            SetObjectProperty(name, object, 0);
        else
            SetProperty(name, text, 0);
        return Success;
    }
    default:
        SetErrorMessage("不认识的数据来源类型" + std::to_string(static_cast<int>(targetKind)));
        return Failure;
    }
}

// Null outputs count as success. A Failure returned for one parameter does not stop the others;
// only an exception ends the loop early.
std::int32_t CBase::SetOutputParameters(CExtendData *outputs, CExtendData *flowParameters, CExtendData *localVariables)
{
    if (outputs == nullptr)
        return Success;
    CExtendDataArray parameters;
    outputs->CollectChildren(callparam::kParameterSection, parameters);
    try
    {
        for (const RefPtr<CExtendData> &parameter : parameters)
        {
            int kind = 0;
            // Parameters without a name or a target kind are skipped. The kind is stored as a
            // number and is cast back to its character, so 72 selects 'H'.
            if (parameter->GetString(callparam::kParamName).empty() || parameter->GetInt(kDsType, kind, 0) == -1)
                continue;
            SetOutputParameter(static_cast<char>(kind), parameter.Get(), flowParameters, localVariables);
        }
    }
    catch (std::int32_t raised)
    {
        return raised;
    }
    catch (const CThrow &error)
    {
        SetErrorMessage(error.GetErrorText());
        return Failure;
    }
    return Success;
}
