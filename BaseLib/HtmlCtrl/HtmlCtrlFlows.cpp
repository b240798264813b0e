// A control's side of the program-flow statements and expression items that name controls: the named
// control is found on the page (or is this one), acts, and everything that is not about controls goes to
// the page's parser.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/PageModel.h"

namespace
{
// Read in two ways: assignments and output parameters hold an integer under this key, which
// becomes the kind for SetControlData, while ResolveDataItem looks for a child section under it
// and uses that as the path to the data.
constexpr int kControlDataID = 50202;
constexpr int kMethodID = 65002;
// A control ID that stands for no control on the page. ExecuteControlMethodStatement compares it
// without regard to case and hands the whole statement to the parser.
constexpr const char *kParentWindow = "_parentWnd_";

// The reference GetChildAt returns passes to the caller, so each use wraps the result in AdoptRef.
// A null flow gives null, which lets the callers test for a missing flow and a missing statement
// in one check.
CExtendData *Statement(CExtendData *flow, std::int32_t position)
{
    return flow != nullptr ? flow->GetChildAt(position) : nullptr;
}
} // namespace

// All the statements and items below resolve their control here. A control without a parser also
// answers itself, so null can only come from a lookup on a window page. The result carries no
// reference of its own; callers take one with KeepRef before they act on it.
CHtmlCtrl *CHtmlCtrl::FindFlowControl(const std::string &id)
{
    CParser *parser = GetParser();
    if (id.empty() || EqualsNoCase(id, m_ctrlID) || parser == nullptr ||
        !parser->IsParserType(CParser::kWindowParserType))
        return this;
    // The cast gives null for an object that is not a CHtmlCtrl, so callers treat an ID of some
    // other kind of object just like an unknown ID.
    return dynamic_cast<CHtmlCtrl *>(parser->FindControl(id, 1));
}

// Target kind 'Q' is control data and is handled here: the statement's FieldProperty section names
// the control and the data kind, and SetControlData stores the text. With kind 50001
// (kBindingValueKind), for example, valueText arrives there as a binding value. Every other target
// kind is the parser's work.
std::int32_t CHtmlCtrl::ExecuteAssignment(CBase *caller, char targetKind, const std::string &valueText,
                                          std::int32_t statementNumber, CExtendData *flow, CExtendData *flowParameters,
                                          CExtendData *localVariables)
{
    if (targetKind != 'Q')
    {
        CParser *parser = GetParser();
        if (parser == nullptr)
            return Failure;
        const std::int32_t result = parser->ExecuteAssignment(caller, targetKind, valueText, statementNumber, flow,
                                                              flowParameters, localVariables);
        // The parser records its error text on itself. It is copied because the caller reads the
        // message from the object it called, which is this control.
        if (result == Failure)
            SetErrorMessage(parser->GetErrorMessage());
        return result;
    }
    const RefPtr<CExtendData> statement = AdoptRef(Statement(flow, statementNumber));
    // A missing statement and a statement without the section both leave target null and end in
    // the same message.
    const RefPtr<CExtendData> target = AdoptRef(statement ? statement->FindChild(DataItem::FieldProperty) : nullptr);
    if (!target)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句赋值操作没有要设置的控件数据", statementNumber));
        return Failure;
    }
    std::string id;
    // Only a nonzero return stops the assignment. An ID that reads as empty text goes on, and
    // FindFlowControl takes it as this control.
    if (target->GetString(DataItem::ctrlID, id) != 0)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句赋值操作没有要设置的控件ID", statementNumber));
        return Failure;
    }
    // The reference keeps the control alive until its result and error text have been read, even
    // if the change sets off something that removes it from the page.
    const RefPtr<CHtmlCtrl> control = KeepRef(FindFlowControl(id));
    if (!control)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句赋值操作设置了的控件ID：%s", statementNumber, id.c_str()));
        return Failure;
    }
    int kind = 0;
    if (target->GetInt(kControlDataID, kind, 0) != 0)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句赋值操作没有要设置的控件数据ID", statementNumber));
        return Failure;
    }
    const std::int32_t result = control->SetControlData(kind, valueText);
    // When the control is this one, its message is already in place. Results other than Failure go
    // back unchanged and without a message.
    if (result == Failure && control != this)
        SetErrorMessage(control->GetErrorMessage());
    return result;
}

// Page methods belong to the parser, so nothing is resolved here; the control only passes the
// statement on and takes over the error text of a failure.
std::int32_t CHtmlCtrl::ExecutePageMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                                   CExtendData *flowParameters, CExtendData *localVariables)
{
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Failure;
    const std::int32_t result =
        parser->ExecutePageMethodStatement(caller, statementNumber, flow, flowParameters, localVariables);
    if (result == Failure)
        SetErrorMessage(parser->GetErrorMessage());
    return result;
}

// Finds the control, builds the parameters once, then picks one of three calls in a fixed order: a
// numeric method ID, a user function when the call kind is 'U', or else a method by name. Error
// texts of another control are copied to this one in each case.
std::int32_t CHtmlCtrl::ExecuteControlMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                                      CExtendData *flowParameters, CExtendData *localVariables,
                                                      std::int32_t flag, CBase *runningFlow)
{
    const RefPtr<CExtendData> statement = AdoptRef(Statement(flow, statementNumber));
    const std::string id = statement ? statement->GetString(DataItem::ctrlID) : std::string();
    // This test has to come before FindFlowControl, which would look the name up as an ordinary
    // control ID, or answer this control on a page that is not a window page.
    if (EqualsNoCase(id, kParentWindow))
    {
        CParser *parser = GetParser();
        if (parser == nullptr)
            return Failure;
        const std::int32_t result = parser->ExecuteControlMethodStatement(caller, statementNumber, flow, flowParameters,
                                                                          localVariables, flag, runningFlow);
        if (result == Failure)
            SetErrorMessage(parser->GetErrorMessage());
        return result;
    }
    const RefPtr<CHtmlCtrl> control = KeepRef(FindFlowControl(id));
    // The statement needs its own test: without one the ID is empty, and FindFlowControl then
    // answers this control rather than null.
    if (!control || !statement)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句设置了不存在的控件ID：%s", statementNumber, id.c_str()));
        return Failure;
    }
    const RefPtr<CExtendData> definitions = AdoptRef(statement->FindChild(callparam::kParameterSection));
    std::int32_t errorCode = 0;
    RefPtr<CExtendData> parameters;
    // Building the parameters can fail by exception or through errorCode. Both end the statement
    // before the method is called, so a method never runs with parameters that failed to build.
    try
    {
        parameters =
            AdoptRef(BuildCallParameters(definitions.Get(), flowParameters, localVariables, errorCode, runningFlow));
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return Failure;
    }
    if (errorCode != 0)
        return Failure;
    int methodID = 0;
    // A return of 0 means the statement holds a method ID. It wins over the call kind and the
    // method name, which are then not read.
    if (statement->GetInt(kMethodID, methodID, 0) == 0)
    {
        const std::int32_t result =
            control->CallMethodByID(caller, methodID, parameters.Get(), flowParameters, localVariables);
        if (result == Failure && control != this)
            SetErrorMessage(control->GetErrorMessage());
        return result;
    }
    // 'M' is the default for a statement without a call kind. Only 'U' is tested, so any other
    // character also leads to the call by name.
    char callKind = 'M';
    statement->GetChar(htmlitem::kCharData, callKind, 'M');
    if (callKind == 'U')
    {
        const std::string ruid = statement->GetString(htmlitem::kMethodRUID);
        if (ruid.empty())
        {
            SetErrorMessage(FormatText("程序流程的第 %d 个语句没有定义要调用的用户定义函数", statementNumber));
            return Failure;
        }
        // The function works on a section of its own, filled from the parameter definitions. Its
        // output values therefore have to be copied back before this statement can use them.
        const RefPtr<CExtendData> request = NewExtendDataSection(DataItem::RootSection);
        CopyCallParameterDefinitions(parameters.Get(), request.Get());
        const std::int32_t result = control->CallUserFunction(caller, ruid, request.Get(), runningFlow);
        if (result == Success && parameters)
        {
            // The order matters: the values must be in parameters first, because the output
            // section handed to SetOutputParameters is taken from there. A function that does not
            // answer Success leaves the flow's output targets untouched.
            CopyOutputParameterValues(request.Get(), parameters.Get());
            const RefPtr<CExtendData> outputs = AdoptRef(parameters->FindChild(callparam::kOutputSection));
            if (outputs)
                SetOutputParameters(outputs.Get(), flowParameters, localVariables);
        }
        else if (result == Failure && control != this)
            SetErrorMessage(control->GetErrorMessage());
        return result;
    }
    const std::string method = statement->GetString(htmlitem::kMethodName);
    if (method.empty())
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句没有定义方法类型ID或者方法名称", statementNumber));
        return Failure;
    }
    // The path starts with the control's own ID, not the statement's, which may be empty when this
    // control is meant. Control "Grid1" with method "Reload" gives "Grid1.Reload".
    const std::int32_t result =
        control->InvokeMethodByPath(caller, control->GetCtrlID() + "." + method, parameters.Get(), flowParameters,
                                    localVariables, flag, runningFlow);
    if (result == Failure && control != this)
        SetErrorMessage(control->GetErrorMessage());
    return result;
}

// Resolves the control and builds the parameters as a method statement does, then lets the control
// run the operation whose RUID the statement holds. No running flow is passed in, so the
// parameters are built with null in its place.
std::int32_t CHtmlCtrl::ExecuteControlOperationStatement(CBase *, std::int32_t statementNumber, CExtendData *flow,
                                                         CExtendData *flowParameters, CExtendData *localVariables)
{
    const RefPtr<CExtendData> statement = AdoptRef(Statement(flow, statementNumber));
    const std::string id = statement ? statement->GetString(DataItem::ctrlID) : std::string();
    RefPtr<CHtmlCtrl> control = KeepRef(FindFlowControl(id));
    // RunControlOperation reaches the operation through the control's parser. A control that has
    // none cannot find it, so this control runs the operation instead.
    if (control && control->GetParser() == nullptr)
        control = KeepRef(this);
    if (!control || !statement)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句设置了不存在的控件ID：%s", statementNumber, id.c_str()));
        return Failure;
    }
    const std::string ruid = statement->GetString(htmlitem::kMethodRUID);
    if (ruid.empty())
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句没有操作的RUID", statementNumber));
        return Failure;
    }
    const RefPtr<CExtendData> definitions = AdoptRef(statement->FindChild(callparam::kParameterSection));
    std::int32_t errorCode = 0;
    RefPtr<CExtendData> parameters;
    try
    {
        parameters =
            AdoptRef(BuildCallParameters(definitions.Get(), flowParameters, localVariables, errorCode, nullptr));
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return Failure;
    }
    if (errorCode != 0)
        return Failure;
    const std::int32_t result = control->RunControlOperation(ruid, parameters.Get());
    if (result == Failure && control != this)
        SetErrorMessage(control->GetErrorMessage());
    return result;
}

std::int32_t CHtmlCtrl::RunControlOperation(const std::string &ruid, CExtendData *parameters)
{
    CParser *parser = GetParser();
    ICtrlParser *page = CtrlParserOf(parser);
    // The model is asked for only on a window page. Any other page leaves it null, and the lookup
    // ends in the same message as an unknown RUID.
    CPageModel *model =
        page != nullptr && parser->IsParserType(CParser::kWindowParserType) ? page->GetModelClass() : nullptr;
    CExtendData *operation = model != nullptr ? model->FindOperation(ruid) : nullptr;
    if (operation == nullptr)
    {
        SetErrorMessage(FormatText("没找到控件操作：%s 的定义", ruid.c_str()));
        return Failure;
    }
    // The operation is used as a plain pointer from the model, without a reference of its own.
    // Holding the model keeps the definition valid while the flow runs, even if the flow makes the
    // page drop its model.
    const RefPtr<CPageModel> keep = KeepRef(model);
    const RefPtr<CExtendData> flow = AdoptRef(operation->FindChild(DataItem::ProgramFlowSection));
    // An operation without a flow section is itself taken as the flow.
    return RunProgramFlow(this, flow ? flow.Get() : operation, parameters, nullptr);
}

// The counterpart of ExecuteAssignment for values a call returns: 'Q' writes the value into a
// control through SetControlData, and other kinds go to the parser.
std::int32_t CHtmlCtrl::SetOutputParameter(char targetKind, CExtendData *outputParameter, CExtendData *flowParameters,
                                           CExtendData *localVariables)
{
    if (targetKind != 'Q')
    {
        CParser *parser = GetParser();
        // Without a parser, or without a parameter to pass on, the base class decides the result.
        if (parser == nullptr || outputParameter == nullptr)
            return CHtmlBase::SetOutputParameter(targetKind, outputParameter, flowParameters, localVariables);
        const std::int32_t result =
            parser->SetOutputParameter(targetKind, outputParameter, flowParameters, localVariables);
        if (result == Failure)
            SetErrorMessage(parser->GetErrorMessage());
        return result;
    }
    if (outputParameter == nullptr)
        return Failure;
    const std::string name = outputParameter->GetString(callparam::kParamName);
    // The ID is not tested for presence here; an empty one selects this control. The parameter
    // name read above serves only the messages.
    const RefPtr<CHtmlCtrl> control = KeepRef(FindFlowControl(outputParameter->GetString(DataItem::ctrlID)));
    if (!control)
    {
        SetErrorMessage(FormatText("找不到输出参数 %s 中定义的控件", name.c_str()));
        return Failure;
    }
    int kind = 0;
    if (outputParameter->GetInt(kControlDataID, kind, 0) != 0)
    {
        SetErrorMessage(FormatText("输出参数 %s 对应的控件数据必须设置控件数据的ID号", name.c_str()));
        return Failure;
    }
    std::string value;
    // A parameter without a returned value fails before SetControlData, so the control keeps its
    // old data instead of being set to an empty text.
    if (outputParameter->GetString(callparam::kFieldValue, value) != 0)
    {
        SetErrorMessage(FormatText("输出参数 %s 没有返回值", name.c_str()));
        return Failure;
    }
    const std::int32_t result = control->SetControlData(kind, value);
    if (result == Failure && control != this)
        SetErrorMessage(control->GetErrorMessage());
    return result;
}

// The control data item an expression item reads; null with the message when it names none.
CHtmlCtrl *CHtmlCtrl::ResolveDataItem(CExtendData *dataItem, RefPtr<CExtendData> &value)
{
    const std::string id = dataItem->GetString(DataItem::ctrlID);
    const RefPtr<CHtmlCtrl> control = KeepRef(FindFlowControl(id));
    if (!control)
    {
        SetErrorMessage(FormatText("表单中没有定义控件：%s", id.c_str()));
        return nullptr;
    }
    // The path may lie in either of two sections. The one under kControlDataID is preferred, and
    // the other is read only when that is absent.
    RefPtr<CExtendData> path = AdoptRef(dataItem->FindChild(kControlDataID));
    if (!path)
        path = AdoptRef(dataItem->FindChild(htmlitem::kControlDataSection));
    if (!path)
    {
        SetErrorMessage("表达式中必须定义控件数据的类型");
        return nullptr;
    }
    const RefPtr<CExtendData> parameters = AdoptRef(dataItem->FindChild(callparam::kParameterSection));
    // A call that does not fail but yields no value counts as a failure too, so callers may use
    // value without a null test once they get a control back.
    if (control->GetItemDataByPath(path.Get(), value, parameters.Get()) == Failure || !value)
    {
        if (control != this)
            SetErrorMessage(control->GetErrorMessage());
        return nullptr;
    }
    // The local reference ends here and the pointer carries none. Both callers only compare it
    // with null and take the data from value, which holds its own reference.
    return control.Get();
}

// 'Q' reads a control's data item, 'T' reads a control's property, 'S' is refused, and the
// remaining kinds go to the base class. For 'Q' and 'T' valueType stays as the caller passed it,
// and text is empty on the failures that come before a value is read.
std::int32_t CHtmlCtrl::CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                           std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                           CExtendData *localVariables)
{
    text.clear();
    if (dataItem == nullptr)
        return Failure;
    if (sourceKind == 'Q')
    {
        RefPtr<CExtendData> value;
        if (ResolveDataItem(dataItem, value) == nullptr)
            return Failure;
        // Results of GetText other than Failure are folded into Success, so the caller sees just
        // two outcomes.
        return value->GetText(text) == Failure ? Failure : Success;
    }
    if (sourceKind == 'T')
    {
        const std::string id = dataItem->GetString(DataItem::ctrlID);
        const RefPtr<CHtmlCtrl> control = KeepRef(FindFlowControl(id));
        if (!control)
        {
            SetErrorMessage(FormatText("表达式中设置了不存在的控件ID：%s", id.c_str()));
            return Failure;
        }
        const std::string property = dataItem->GetString(DataItem::stringData);
        if (property.empty())
        {
            SetErrorMessage("表达式中没有定义属性名称");
            return Failure;
        }
        // The path is built as for method names: control "Edit1" with property "Caption" is read
        // as "Edit1.Caption".
        const std::int32_t result = control->GetPropertyByPath(control->GetCtrlID() + "." + property, text);
        if (result == Failure && control != this)
            SetErrorMessage(control->GetErrorMessage());
        return result;
    }
    if (sourceKind == 'S')
        return Failure;
    // After the base call an empty message has to mean that this control recorded no reason. A
    // text left from an earlier failure would hide the parser's message in the check below.
    SetErrorMessage(std::string());
    const std::int32_t result = CHtmlBase::CalcExpressionItem(sourceKind, runningFlow, dataItem, text, valueType,
                                                              flowParameters, localVariables);
    // A failure the page's parser answered is told in the parser's words.
    if (result == Failure && sourceKind != 'a' && GetErrorMessage().empty())
        if (CParser *parser = GetParser(); parser != nullptr)
            SetErrorMessage(parser->GetErrorMessage());
    return result;
}

// The same source kinds as in CalcExpressionItem, but the result is an object. It is set to null
// first, so the failures found before the base call leave no stale pointer with the caller.
std::int32_t CHtmlCtrl::CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                       CExtendData *flowParameters, CExtendData *localVariables)
{
    object = nullptr;
    if (dataItem == nullptr)
        return Failure;
    if (sourceKind == 'Q')
    {
        RefPtr<CExtendData> value;
        if (ResolveDataItem(dataItem, value) == nullptr)
            return Failure;
        CBase *held = nullptr;
        if (value->GetObjectValue(held, nullptr) == Failure || held == nullptr)
            return Failure;
        // The object was obtained through value, which is released on return. The added reference
        // keeps the object alive for the caller, who then has to release it.
        held->AddRef();
        object = held;
        return Success;
    }
    if (sourceKind == 'T')
    {
        const std::string id = dataItem->GetString(DataItem::ctrlID);
        const RefPtr<CHtmlCtrl> control = KeepRef(FindFlowControl(id));
        if (!control)
        {
            SetErrorMessage(FormatText("表达式中设置了不存在的控件ID：%s", id.c_str()));
            return Failure;
        }
        const std::string property = dataItem->GetString(DataItem::stringData);
        if (property.empty())
        {
            SetErrorMessage("表达式中没有定义属性名称");
            return Failure;
        }
        object = control->GetObjectByPath(control->GetCtrlID() + "." + property);
        // GetObjectByPath reports failure only by null, so the result is derived from the pointer.
        return object != nullptr ? Success : Failure;
    }
    if (sourceKind == 'S')
        return Failure;
    std::int32_t result =
        CHtmlBase::CalcObjectItem(sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
    // Any answer but Failure is final; the parser gets the item only when the base class could not
    // resolve it.
    if (result != Failure)
        return result;
    CParser *parser = GetParser();
    // Both pointers are compared as CBase, the base they share. If the parser is this very object,
    // passing the item on would only hand it back to itself.
    if (parser == nullptr || static_cast<CBase *>(parser) == this)
        return result;
    result = parser->CalcObjectItem(sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
    if (result == Failure)
        SetErrorMessage(parser->GetErrorMessage());
    return result;
}
