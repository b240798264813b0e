// The statement kinds the executor runs itself: declarations, assignments, the general and control
// statements with their result outputs, and method calls on local object variables.

#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/PlainDataItems.h"
#include "BaseLib/Core/ProgramFlow.h"
#include "BaseLib/Core/ProgramFlowCompiled.h"
#include "BaseLib/Core/ProgramFlowItems.h"

#include <string>
#include <vector>

using namespace flowitem;

namespace
{

// Values of these two types travel as objects and not as text, so Declare stores them with
// AddCallParameterObject.
constexpr int kTypeSection = BaseType::Section;
constexpr int kTypeObject = BaseType::BasePtr;

// Empty pieces are kept and the result has at least one element, so front() and back() are valid
// for any input: "a..b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> SplitAtDots(const std::string &text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (std::string::size_type dot = text.find('.'); dot != std::string::npos; dot = text.find('.', start))
    {
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// An output collection holding one parameter made from the statement's result definition.
RefPtr<CExtendData> ResultOutputs(CExtendData *resultSection, const char *name, std::int32_t result)
{
    RefPtr<CExtendData> outputs = NewExtendDataSection(callparam::kOutputSection);
    CExtendData *parameter = outputs->AddSection(callparam::kParameterSection);
    parameter->Assign(resultSection);
    // A null name leaves the parameter under the name its definition brought. The general
    // statement passes "result", the control statement passes null.
    if (name != nullptr)
        parameter->SetString(kParamName, name);
    parameter->SetString(kFieldValue, std::to_string(result));
    return outputs;
}

} // namespace

// The value mode decides the path: '0' creates an object of a registered class, 'C' evaluates the
// default expression by declared type, and any other mode adds nothing. The result is written only
// through ReportError, so a successful declaration leaves it as the caller set it.
void CProgramFlow::Declare(CExtendData *statement, std::int32_t &result)
{
    const std::string name = statement->GetString(kParamName);
    if (name.empty())
    {
        ReportError(result, FormatText("程序流程的第 %d 个语句没有定义要声明局部变量的名称", m_position));
        return;
    }
    char kind = 'C';
    statement->GetChar(kValueMode, kind, 'C');
    const RefPtr<CExtendData> defaults = AdoptRef(statement->FindChild(kDefaultValueSection));
    // Without a default-value section the statement ends here for both modes, with no variable
    // added and the result untouched.
    if (!defaults)
        return;
    if (kind == '0')
    {
        const RefPtr<CExtendData> general = AdoptRef(defaults->FindChild(kGeneralSection));
        const std::string className = general ? general->GetString(kRuid) : std::string();
        if (className.empty())
        {
            ReportError(result, FormatText("声明对象型变量（%s）时必须提供类型名", name.c_str()));
            return;
        }
        const RefPtr<CBase> object = AdoptRef(CreateObjectByClassName(className));
        if (!object)
        {
            ReportError(result, FormatText("声明对象型变量（%s）时错误：没有注册变量类型（%s）", name.c_str(),
                                           className.c_str()));
            return;
        }
        AddCallParameterObject(Scope(), name, '0', object.Get());
        return;
    }
    if (kind != 'C')
        return;
    int valueType = BaseType::String;
    statement->GetCharAsInt(kInt1Data, valueType, BaseType::String);
    const RefPtr<CExtendData> expression = AdoptRef(defaults->FindChild(kExpressionSection));
    if (valueType == kTypeSection || valueType == kTypeObject)
    {
        RefPtr<CBase> object;
        if (expression && valueType == kTypeSection)
        {
            const RefPtr<CExtendData> values = NewExtendDataSection(kReplySection);
            m_context->EvaluateExpressionToSection(expression.Get(), this, values.Get(), m_callParameters.Get(),
                                                   m_localVariables.Get());
            // The evaluation delivers its values as children of the reply section, and only a
            // single child is taken as the value. With none or several the object stays null.
            if (values->GetChildCount() == 1)
                object = AdoptRef<CBase>(values->GetChildAt(0));
        }
        else if (expression)
        {
            CBase *made = nullptr;
            m_context->EvaluateObjectExpression(expression.Get(), this, made, m_callParameters.Get(),
                                                m_localVariables.Get());
            object = AdoptRef(made);
        }
        // Reached with a null object too, so the variable exists for later assignments even when
        // there is no expression or it gave no value.
        AddCallParameterObject(Scope(), name, 'C', object.Get());
        return;
    }
    // Stays empty when there is no expression, which declares the variable with an empty text.
    std::string text;
    if (expression)
    {
        std::int32_t type = valueType;
        m_context->EvaluateExpression(expression.Get(), this, text, type, m_callParameters.Get(),
                                      m_localVariables.Get());
    }
    AddCallParameterText(Scope(), name, text);
}

// The output form wraps one value in an output collection and lets the owner distribute it. The
// plain form evaluates into a value and then takes the shortest way open: the cell remembered from
// the last pass, a lookup by AssignLocalVariable, or the owner's ExecuteAssignment with the value
// as text.
void CProgramFlow::Assign(const flowform::Item &item, std::int32_t &result)
{
    CExtendData *statement = item.section.Get();
    flowform::VariableCells &cells = GetCache()->Cells();
    if (item.assignOutputForm)
    {
        // The context and the owner are given the local variables themselves and not the cells, so
        // the guard has to span this whole block.
        const flowform::VariableCells::OutsideCall outside(cells);
        const RefPtr<CExtendData> expression = AdoptRef(statement->FindChild(kExpressionSection));
        const RefPtr<CExtendData> stored = AdoptRef(statement->FindChild(callparam::kParameterSection));
        // The output form works on a copy, so the flow record keeps no value of a run.
        result = 0;
        const RefPtr<CExtendData> definition = AdoptRef(stored->Clone());
        definition->SetString(kParamName, "_temp_");
        int valueType = BaseType::String;
        statement->GetCharAsInt(kInt1Data, valueType, BaseType::String);
        // The statement's own expression comes first; the one inside the stored parameter is used
        // only when the statement has none.
        RefPtr<CExtendData> source = expression;
        if (!source)
            source = AdoptRef(stored->FindChild(kExpressionSection));
        if (source && valueType == kTypeSection)
        {
            const RefPtr<CExtendData> values = NewExtendDataSection(kReplySection);
            m_context->EvaluateExpressionToSection(source.Get(), this, values.Get(), m_callParameters.Get(),
                                                   m_localVariables.Get());
            if (values->GetChildCount() == 1)
            {
                const RefPtr<CExtendData> value = AdoptRef(values->GetChildAt(0));
                definition->SetObject(kFieldValue, value.Get());
            }
        }
        else if (source)
        {
            std::string text;
            std::int32_t type = valueType;
            if (m_context->EvaluateExpression(source.Get(), this, text, type, m_callParameters.Get(),
                                              m_localVariables.Get()) == Failure)
            {
                ReportError(result, FormatText("计算程序流程的第 %d 个语句赋值操作的数值表达式错误", m_position));
                return;
            }
            definition->SetString(kFieldValue, text);
        }
        else if (valueType == kTypeSection)
        {
            // With no expression at all the value is still overwritten, by null for a section and
            // by an empty text otherwise, so that a value held in the record does not reach the
            // target.
            definition->SetObject(kFieldValue, nullptr);
        }
        else
        {
            definition->SetString(kFieldValue, std::string());
        }
        const RefPtr<CExtendData> outputs = NewExtendDataSection(callparam::kOutputSection);
        outputs->AddChild(definition.Get());
        result = m_owner->SetOutputParameters(outputs.Get(), m_callParameters.Get(), m_localVariables.Get());
        return;
    }
    if (!item.assignKindRead)
    {
        ReportError(result, FormatText("程序流程的第 %d 个语句没有定义赋值操作的类型", m_position));
        return;
    }
    if (!item.expression)
    {
        ReportError(result, FormatText("程序流程的第 %d 个语句没有定义赋值操作的数值表达式", m_position));
        return;
    }
    flowform::Value value;
    std::int32_t type = BaseType::String;
    // Only Failure stops the assignment. Any other answer but 0 leaves an empty text in the value,
    // and that is what gets stored. RunPlainLead is stricter and stops at everything but Success.
    if (flowform::Evaluate(m_context, item.expression.get(), this, value, type, m_callParameters.Get(),
                           m_localVariables.Get(), cells) == Failure)
    {
        ReportError(result, FormatText("计算程序流程的第 %d 个语句赋值操作的数值表达式错误", m_position));
        return;
    }
    if (item.assignKind == 'H' && AssignsLocalVariablesPlainly())
    {
        // In a loop the same item usually finds its cell here, without reading the target's name
        // or searching the variables again. Nothing reads the value after TakeFrom, and that
        // should stay so.
        if (flowform::Value *cell = flowform::RememberedTargetCell(item, cells, m_localVariables.Get()))
        {
            cell->TakeFrom(value);
            result = Success;
            return;
        }
        result = AssignLocalVariable(item, value);
        return;
    }
    std::string text;
    value.CopyTextTo(text);
    // Placed after the evaluation, which still reads variables from the cells, and directly before
    // the owner's code, which works on the local variables themselves.
    const flowform::VariableCells::OutsideCall outside(cells);
    result = m_owner->ExecuteAssignment(m_context, item.assignKind, text, m_position, m_flow.Get(),
                                        m_callParameters.Get(), m_localVariables.Get());
}

// The owner's answer is kept in m_plainAssignments, so the cast need not be repeated for each
// assignment. An owner that does not implement CPlainDataItems, or a null owner, counts as no.
bool CProgramFlow::AskPlainAssignments()
{
    auto *plain = dynamic_cast<CPlainDataItems *>(m_owner);
    m_plainAssignments = plain != nullptr && plain->AssignsLocalVariablesPlainly() ? PlainYes : PlainNo;
    return m_plainAssignments == PlainYes;
}

// Null means there is no plain variable to store to, and the item's targetName and targetIsMember
// then tell AssignLocalVariable why. A target "total" is looked up as a variable, while
// "order.Name" contains a dot and gives null. Flow and position are parameters because
// RunPlainLead passes a body section and its index there, not this executor's own flow and
// position.
CExtendData *CProgramFlow::AssignTarget(const flowform::Item &item, CExtendData *flow, int position)
{
    // The target's name is read again whenever the variable's slot has to be filled again: until then
    // neither the statement nor its name item has changed.
    LocalVariableSlot &slot = item.targetSlot;
    if (!slot.filled || slot.localVariables != m_localVariables.Get() || slot.stamp != ExtendDataShapeStamp())
    {
        const RefPtr<CExtendData> statement = AdoptRef(flow->GetChildAt(position));
        const RefPtr<CExtendData> target =
            statement ? AdoptRef(statement->FindChild(kFieldProperty)) : RefPtr<CExtendData>();
        item.targetName = target ? target->GetString(callparam::kParamName) : std::string();
        item.targetIsMember = item.targetName.find('.') != std::string::npos;
        // Cleared along with the new name, so that CurrentVariable cannot answer with the variable
        // found for the old one.
        slot = LocalVariableSlot{};
    }
    if (item.targetName.empty() || item.targetIsMember)
        return nullptr;
    return CurrentVariable(m_localVariables.Get(), item.targetName, slot);
}

// Tries the remembered cell first, then finds the variable and takes its cell, noting what the
// find depended on for the next pass. Null comes only after AssignTarget has run, so the item's
// target fields are current when a caller reads them.
flowform::Value *CProgramFlow::AssignedCell(const flowform::Item &item, CExtendData *flow, int position)
{
    flowform::VariableCells &cells = GetCache()->Cells();
    if (flowform::Value *remembered = flowform::RememberedTargetCell(item, cells, m_localVariables.Get()))
        return remembered;
    // Taken before the lookup so that a change of shape during it can be noticed. The context is
    // null because a target does not depend on it; RememberedTargetCell compares with null as
    // well, and the two must agree.
    const flowform::ReadingKey key{cells.Generation(), ExtendDataShapeStamp(), m_localVariables.Get(), nullptr};
    CExtendData *variable = AssignTarget(item, flow, position);
    if (variable == nullptr)
        return nullptr;
    flowform::Value &cell = cells.Take(variable, true, item.targetCellHint, item.targetCellGeneration);
    // If the stamp was 40 before the lookup and is 41 now, the place is not remembered and the
    // next assignment searches again. The generation is read afresh because taking the cell may
    // have changed it.
    if (ExtendDataShapeStamp() == key.stamp)
        item.targetKey = {cells.Generation(), key.stamp, key.localVariables, nullptr};
    return &cell;
}

// When there is no cell, the item's target fields separate the cases: an empty name fails, a
// dotted name goes to the object's setter, and any other name is a variable that does not exist.
std::int32_t CProgramFlow::AssignLocalVariable(const flowform::Item &item, flowform::Value &value)
{
    flowform::VariableCells &cells = GetCache()->Cells();
    if (flowform::Value *cell = AssignedCell(item, m_flow.Get(), m_position))
    {
        cell->TakeFrom(value);
        return Success;
    }
    if (item.targetName.empty())
    {
        m_owner->SetErrorMessage("为局部变量赋值时没有提供局部变量名称");
        return Failure;
    }
    if (item.targetIsMember)
    {
        // A member of an object: the object's own setter runs.
        const flowform::VariableCells::OutsideCall outside(cells);
        std::string text;
        value.CopyTextTo(text);
        // A setter that answers anything but 0 falls through to the same message as an unknown
        // variable, with the full dotted name in it.
        if (SetLocalVariableText(m_localVariables.Get(), item.targetName, text) == 0)
            return Success;
    }
    m_owner->SetErrorMessage("不存在局部变量（" + item.targetName + "）");
    return Failure;
}

// The owner runs the statement, and its answer is then offered to the flow as an output or as a
// variable's text. Storing it does not alter the result that the caller gets.
void CProgramFlow::RunGeneralStatement(CExtendData *statement, std::int32_t &result)
{
    result = m_owner->ExecuteStatement(m_context, m_position, m_flow.Get(), m_callParameters.Get(),
                                       m_localVariables.Get(), 0, this);
    // The statement's error text is set aside because storing the result may set or clear the
    // owner's text. It is put back at the end, even when empty, so the caller sees the statement's
    // own error.
    std::string aside;
    m_owner->TakeErrorMessage(aside);
    if (const RefPtr<CExtendData> resultSection = AdoptRef(statement->FindChild(kResultSection)))
    {
        const RefPtr<CExtendData> outputs = ResultOutputs(resultSection.Get(), "result", result);
        // The outputs go through this executor's own SetOutputParameters, whereas
        // RunControlStatement uses the owner's.
        SetOutputParameters(outputs.Get(), m_callParameters.Get(), m_localVariables.Get());
    }
    else
    {
        // Without a result section the answer goes as decimal text to the variable named on the
        // statement, and an empty name drops it.
        const std::string name = statement->GetString(kParamName);
        if (!name.empty())
            SetLocalVariableText(m_localVariables.Get(), name, std::to_string(result));
    }
    m_owner->SetErrorMessage(aside);
}

// The answer is passed on only through a result section, under the name that section defines. What
// SetOutputParameters returns is not used, so the result stays that of the control method.
void CProgramFlow::RunControlStatement(CExtendData *statement, std::int32_t &result)
{
    result = m_owner->ExecuteControlMethodStatement(m_context, m_position, m_flow.Get(), m_callParameters.Get(),
                                                    m_localVariables.Get(), 0, this);
    if (const RefPtr<CExtendData> resultSection = AdoptRef(statement->FindChild(kResultSection)))
    {
        const RefPtr<CExtendData> outputs = ResultOutputs(resultSection.Get(), nullptr, result);
        m_owner->SetOutputParameters(outputs.Get(), m_callParameters.Get(), m_localVariables.Get());
    }
}

// Reads the path from left to right: in "order.Items.Add" the variable order supplies the first
// object, Items is fetched as its property, and Add is invoked on what that gives. Each step that
// finds nothing reports an error and ends the call before the parameters are built.
void CProgramFlow::CallLocalMethod(CExtendData *statement, bool asynchronous, std::int32_t &result)
{
    char callKind = 0;
    statement->GetChar(kCharData, callKind, 0);
    // These two call kinds are not handled here and leave the result untouched.
    if (callKind == 'U' || callKind == 'S')
        return;
    const std::string path = statement->GetString(kMethodName);
    const std::vector<std::string> parts = SplitAtDots(path);
    // Two parts are the least that name both a variable and a method, as in "order.Save".
    if (parts.size() < 2)
    {
        ReportError(result, FormatText("调用局部变量方法（%s）的格式错误", path.c_str()));
        return;
    }
    const std::string &variableName = parts.front();
    CExtendData *variable = FindLocalVariable(m_localVariables.Get(), variableName);
    if (variable == nullptr)
    {
        ReportError(result, FormatText("不存在局部变量（%s）", variableName.c_str()));
        return;
    }
    const RefPtr<CExtendData> value = AdoptRef(variable->FindChild(kFieldValue));
    if (!value)
    {
        ReportError(result, FormatText("没有给局部变量（%s）赋值", variableName.c_str()));
        return;
    }
    // Checked before GetObjectValue, so that only a simple item of object type is asked for an
    // object.
    if (!value->IsSimple() || value->GetBaseType() != kTypeObject)
    {
        ReportError(result, FormatText("局部变量（%s）的数值不是对象数据，不能调用方法", variableName.c_str()));
        return;
    }
    CBase *first = nullptr;
    value->GetObjectValue(first, nullptr);
    if (first == nullptr)
    {
        ReportError(result, FormatText("没有给局部变量（%s）赋值", variableName.c_str()));
        return;
    }
    // KeepRef adds a reference of its own, so the object lives through the call even if the method
    // assigns something else to the variable. Properties fetched below are adopted instead, as
    // they arrive with a reference.
    RefPtr<CBase> target = KeepRef(first);
    std::string walked = variableName;
    // Stops before the last part, which is the method. "a.b.c.Run" visits indexes 1 and 2, and
    // "a.Run" skips the loop and calls on the variable's object directly.
    for (std::size_t index = 1; index + 1 < parts.size(); ++index)
    {
        // Extended before the lookup, so the error names the path up to and including the step
        // that failed, such as "a.b".
        walked = FormatText("%s.%s", walked.c_str(), parts[index].c_str());
        RefPtr<CBase> next = AdoptRef(target->GetObjectProperty(parts[index]));
        if (!next)
        {
            ReportError(result,
                        FormatText("没有给局部变量（%s）赋值或者不是对象型数据不存在属性和方法", walked.c_str()));
            return;
        }
        target = std::move(next);
    }
    const std::string &method = parts.back();
    const RefPtr<CExtendData> definitions = AdoptRef(statement->FindChild(callparam::kParameterSection));
    std::int32_t errorCode = 0;
    const RefPtr<CExtendData> callParameters = AdoptRef(m_owner->BuildCallParameters(
        definitions.Get(), m_callParameters.Get(), m_localVariables.Get(), errorCode, this));
    // The error code itself becomes the result, and the method is not called with incomplete
    // parameters.
    if (errorCode != 0)
    {
        result = errorCode;
        return;
    }
    // The result variable below is not written on this path; StartMethodCall sets only the result
    // handed to the caller here.
    if (asynchronous)
    {
        StartMethodCall(target.Get(), method, callParameters.Get(), result);
        return;
    }
    result = target->InvokeMethod(m_context, method, callParameters.Get(), m_callParameters.Get(),
                                  m_localVariables.Get(), 0, this);
    // The error text lies on the called object, so it is moved to the owner, where RunNestedBody
    // also puts the text of a failed body.
    if (result == Failure)
    {
        std::string text;
        target->TakeErrorMessage(text);
        m_owner->SetErrorMessage(text);
    }
    // Written after a failure as well, so later statements of the flow can test the answer.
    const std::string resultName = statement->GetString(kParamName);
    if (!resultName.empty())
        SetLocalVariableText(m_localVariables.Get(), resultName, std::to_string(result));
}
