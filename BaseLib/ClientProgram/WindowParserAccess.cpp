// Expressions, outputs, assignments and statements of program flows that address one of the window's
// controls ('Q' its data, 'T' its properties), the parent window, or a control's methods, user functions,
// server pages and operations.
#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ServerPageCaller.h"
#include "BaseLib/Core/SubWindowTarget.h"
#include "BaseLib/Core/Throw.h"

namespace
{
constexpr int kControlDataID = 50202;
constexpr int kControlDataSection = 70002;
constexpr int kModelTempletSection = 85300;
constexpr int kSubWindowType = 210;
// Takes the place of a control ID in a flow statement or object name. It is compared without
// regard to case, and is also the first part of the method path sent to the parent parser.
const char kParentWindow[] = "_parentWnd_";

// Returns -1 so that a caller can set the text and leave in one return statement.
std::int32_t FailWith(CBase &owner, const std::string &text)
{
    owner.SetErrorMessage(text);
    return -1;
}

// The format must hold exactly one %d and no other conversion, because the number is the sole
// argument passed on. Messages that also name a control call FormatText themselves.
std::string AtStatement(const char *format, std::int32_t number)
{
    return FormatText(format, static_cast<int>(number));
}

// The addressing item of a control datum: the controlDataID item, else the ControlDataSection.
RefPtr<CExtendData> DatumPath(CExtendData *item)
{
    // The item wins when both are present. Null means neither is there, which the callers report
    // as a missing data type.
    RefPtr<CExtendData> path = AdoptRef(item->FindChild(kControlDataID));
    if (!path)
        path = AdoptRef(item->FindChild(kControlDataSection));
    return path;
}

// Copies the first returned value whose name equals the parameter's, without regard to case; later
// duplicates are ignored. With no match the parameter keeps the fieldValue it came with. Both
// pointers must be non-null.
void TakeReturnedValue(CExtendData *reply, CExtendData *parameter)
{
    const std::string name = parameter->GetString(DataItem::paramName);
    CExtendDataArray returned;
    reply->CollectChildren(DataItem::ReturnValueSection, returned);
    for (const RefPtr<CExtendData> &value : returned)
    {
        if (!EqualsNoCase(value->GetString(DataItem::paramName), name))
            continue;
        parameter->SetString(DataItem::fieldValue, value->GetString(DataItem::fieldValue));
        return;
    }
}
} // namespace

// 'Q' gets a data item from the control and takes its text, 'T' asks the control for a property by
// path, and 'S' is refused. Other kinds go to the page parser. For these three letters valueType
// is not written, so a caller must not expect a type from them.
std::int32_t CWindowParser::CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                               std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                               CExtendData *localVariables)
{
    if (sourceKind != 'Q' && sourceKind != 'T' && sourceKind != 'S')
        return CPageParser::CalcExpressionItem(sourceKind, runningFlow, dataItem, text, valueType, flowParameters,
                                               localVariables);
    text.clear();
    // Both cases fail with an empty text and without setting an error text here.
    if (sourceKind == 'S' || dataItem == nullptr)
        return -1;
    if (sourceKind == 'Q')
    {
        std::string id;
        if (dataItem->GetString(DataItem::ctrlID, id) != 0)
        {
            SetErrorMessage("控制格式中没有提供控件ID");
            return -1;
        }
        CHtmlCtrl *control = FindHtmlCtrl(id, 1);
        if (control == nullptr)
        {
            SetErrorMessage(FormatText("表单中没有定义控件：%s", id.c_str()));
            return -1;
        }
        const RefPtr<CExtendData> path = DatumPath(dataItem);
        if (!path)
        {
            SetErrorMessage("表达式中必须定义控件数据的类型");
            return -1;
        }
        const RefPtr<CExtendData> parameters = AdoptRef(dataItem->FindChild(parseritem::ParameterSection));
        RefPtr<CExtendData> value;
        // The control and this parser each hold an error text of their own. A reason left on the
        // control has to be carried over, or the flow would see -1 from this parser without the
        // cause.
        if (control->GetItemDataByPath(path.Get(), value, parameters.Get()) == -1)
        {
            std::string message;
            control->TakeErrorMessage(message);
            SetErrorMessage(message);
            return -1;
        }
        // The control can succeed and still give no value, or give a section, which has no single
        // text to return. Both count as failure here.
        if (!value || value->IsSection())
            return -1;
        return value->GetText(text);
    }
    const std::string id = dataItem->GetString(DataItem::ctrlID);
    CHtmlCtrl *control = FindHtmlCtrl(id, 1);
    if (control == nullptr)
    {
        SetErrorMessage(FormatText("表达式中设置了不存在的控件ID：%s", id.c_str()));
        return -1;
    }
    std::string property;
    if (dataItem->GetString(DataItem::stringData, property) != 0)
    {
        SetErrorMessage("表达式中没有定义属性名称");
        return -1;
    }
    // The lookup gave a plain pointer. This reference keeps the control alive through the call and
    // the error handling after it, even if the call takes it out of the window's list.
    const RefPtr<CHtmlCtrl> held = KeepRef(control);
    // The path begins with the control's own ID: control "grid1" with property "font.size" is
    // asked for "grid1.font.size".
    const std::int32_t result = control->GetPropertyByPath(id + "." + property, text);
    if (result == -1)
    {
        std::string message;
        control->TakeErrorMessage(message);
        SetErrorMessage(message);
    }
    return result;
}

// Follows the same letters as CalcExpressionItem but yields an object instead of text. On success
// the caller receives a reference that it must release.
std::int32_t CWindowParser::CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                           CExtendData *flowParameters, CExtendData *localVariables)
{
    if (sourceKind != 'Q' && sourceKind != 'T' && sourceKind != 'S')
        return CPageParser::CalcObjectItem(sourceKind, runningFlow, dataItem, object, flowParameters, localVariables);
    // Cleared before the first check, so the early failures leave null and not a stale pointer
    // that the caller might release.
    object = nullptr;
    if (sourceKind == 'S' || dataItem == nullptr)
        return -1;
    const std::string id = dataItem->GetString(DataItem::ctrlID);
    CHtmlCtrl *control = FindHtmlCtrl(id, 1);
    if (sourceKind == 'Q')
    {
        std::string present;
        // The lookup above ran with whatever text the ID had. This second read just tells a
        // missing ID from an unknown control, so that the message fits the case.
        if (dataItem->GetString(DataItem::ctrlID, present) != 0)
        {
            SetErrorMessage("控制格式中没有提供控件ID");
            return -1;
        }
        if (control == nullptr)
        {
            SetErrorMessage(FormatText("表单中没有定义控件：%s", id.c_str()));
            return -1;
        }
        const RefPtr<CExtendData> path = DatumPath(dataItem);
        if (!path)
        {
            SetErrorMessage("表达式中必须定义控件数据的类型");
            return -1;
        }
        const RefPtr<CExtendData> parameters = AdoptRef(dataItem->FindChild(parseritem::ParameterSection));
        RefPtr<CExtendData> value;
        if (control->GetItemDataByPath(path.Get(), value, parameters.Get()) == -1)
        {
            std::string message;
            control->TakeErrorMessage(message);
            SetErrorMessage(message);
            return -1;
        }
        if (!value || value->IsSection())
            return -1;
        const int result = value->GetObjectValue(object, nullptr);
        // The caller owns what it is handed.
        if (object != nullptr)
            object->AddRef();
        return result;
    }
    if (control == nullptr)
    {
        SetErrorMessage(FormatText("表达式中设置了不存在的控件ID：%s", id.c_str()));
        return -1;
    }
    std::string property;
    if (dataItem->GetString(DataItem::stringData, property) != 0)
    {
        SetErrorMessage("表达式中没有定义属性名称");
        return -1;
    }
    // No AddRef here, unlike the 'Q' branch: GetObjectByPath hands over a reference, as
    // SetOutputParameter also assumes when it adopts the result. Another AddRef would leak the
    // object.
    object = control->GetObjectByPath(id + "." + property);
    return object != nullptr ? 0 : -1;
}

// Writes one output value of a finished call into a control: 'Q' by data number, 'T' by property
// name. A null output and every other letter go to the page parser.
std::int32_t CWindowParser::SetOutputParameter(char targetKind, CExtendData *output, CExtendData *flowParameters,
                                               CExtendData *localVariables)
{
    if (output == nullptr || (targetKind != 'Q' && targetKind != 'T'))
        return CPageParser::SetOutputParameter(targetKind, output, flowParameters, localVariables);
    const std::string name = output->GetString(DataItem::paramName);
    // Each format used with this has one %s, filled with the output parameter's name.
    const auto OutputFailure = [&](const char *format, const std::string &text) {
        return FailWith(*this, FormatText(format, text.c_str()));
    };
    const std::string id = output->GetString(DataItem::ctrlID);
    if (id.empty())
        return OutputFailure("输出参数 %s 对应的控件数据必须设置控件的ID号", name);
    CHtmlCtrl *control = FindHtmlCtrl(id, 1);
    if (control == nullptr)
        return OutputFailure("找不到输出参数 %s 中定义的控件", name);
    // Setting data or a property may run code that changes the control list, so the control is
    // held until its error text has been read.
    const RefPtr<CHtmlCtrl> held = KeepRef(control);
    const RefPtr<CExtendData> value = AdoptRef(output->FindChild(DataItem::fieldValue));
    if (targetKind == 'Q')
    {
        int dataID = 0;
        // A missing data number is refused instead of being taken as 0, the default passed here.
        if (output->GetInt(kControlDataID, dataID, 0) != 0)
            return OutputFailure("输出参数 %s 对应的控件数据必须设置控件数据的ID号", name);
        if (!value)
            return OutputFailure("输出参数 %s 没有返回值", name);
        std::string text;
        value->GetText(text);
        const std::int32_t result = control->SetControlData(dataID, text);
        if (result == -1)
        {
            std::string message;
            control->TakeErrorMessage(message);
            SetErrorMessage(message);
        }
        return result;
    }
    const std::string property = output->GetString(DataItem::stringData);
    if (property.empty())
    {
        SetErrorMessage("没有设置接收返回值的属性名称");
        return -1;
    }
    // KeepRef adds a reference where the sub-object branch adopts one, so in both cases target
    // releases exactly one at the end.
    RefPtr<CBase> target = KeepRef<CBase>(control);
    std::string member = property;
    // The last dot splits the object from its member. For control "grid1", "style.font.size" looks
    // up the object "grid1.style.font" and sets "size" on it; plain "width" is set on the control
    // itself.
    const std::size_t dot = property.rfind('.');
    if (dot != std::string::npos)
    {
        target = AdoptRef(control->GetObjectByPath(id + "." + property.substr(0, dot)));
        member = property.substr(dot + 1);
    }
    // A sub-object path that leads nowhere sets nothing; its reason stays with the control.
    if (!target)
        return 0;
    // Tested after the target, so a missing value is an error just when there is something to set.
    // With a path that leads nowhere the result is already 0.
    if (!value)
        return OutputFailure("输出参数 %s 没有返回值", name);
    std::string text;
    value->GetText(text);
    // Written before the assignment, so the trace also shows values that the target then refuses.
    WriteFlowTrace(GetObjectName(), "赋值操作", FormatText("控件属性.%s->%s", property.c_str(), text.c_str()),
                   __LINE__);
    const std::int32_t result = target->SetProperty(member, text, 0);
    if (result == -1)
    {
        std::string message;
        target->TakeErrorMessage(message);
        SetErrorMessage(message);
    }
    return result;
}

// Searches in a fixed order: the parent window's name, then the parameters, then the controls by
// ID, then the page parser. A parameter therefore hides a control of the same name.
CBase *CWindowParser::GetObjectProperty(const std::string &name)
{
    CBase *found = nullptr;
    if (EqualsNoCase(name, kParentWindow))
        found = GetParentParser();
    else if (CExtendData *parameter = FindParameter(name))
    {
        // Finding the parameter ends the search. If it holds no object the answer is null, and a
        // control of that name is not tried.
        parameter->GetObject(DataItem::fieldValue, found, nullptr);
    }
    else if (CHtmlCtrl *control = FindHtmlCtrl(name, 1))
        found = control;
    else
        return CPageParser::GetObjectProperty(name);
    // The three sources above give borrowed pointers, so the caller's reference is added here. The
    // page parser's answer is returned as it is.
    if (found != nullptr)
        found->AddRef();
    return found;
}

// Handles 'Q' alone, the data of a control; a 'T' assignment goes to the page parser with the
// other letters.
std::int32_t CWindowParser::ExecuteAssignment(CBase *caller, char targetKind, const std::string &valueText,
                                              std::int32_t statementNumber, CExtendData *flow,
                                              CExtendData *flowParameters, CExtendData *localVariables)
{
    if (targetKind != 'Q')
        return CPageParser::ExecuteAssignment(caller, targetKind, valueText, statementNumber, flow, flowParameters,
                                              localVariables);
    // The statement number serves both as the child index in the flow and as the number shown in
    // messages. A null flow, a missing statement and a statement without a target all end as a
    // null target, so the one check below covers them.
    const RefPtr<CExtendData> statement = AdoptRef(flow != nullptr ? flow->GetChildAt(statementNumber) : nullptr);
    const RefPtr<CExtendData> target = AdoptRef(statement ? statement->FindChild(DataItem::FieldProperty) : nullptr);
    if (!target)
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句赋值操作没有要设置的控件数据", statementNumber));
        return -1;
    }
    std::string id;
    if (target->GetString(DataItem::ctrlID, id) != 0)
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句赋值操作没有要设置的控件ID", statementNumber));
        return -1;
    }
    CHtmlCtrl *control = FindHtmlCtrl(id, 1);
    if (control == nullptr)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句赋值操作设置了的控件ID：%s",
                                   static_cast<int>(statementNumber), id.c_str()));
        return -1;
    }
    int dataID = 0;
    if (target->GetInt(kControlDataID, dataID, 0) != 0)
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句赋值操作没有要设置的控件数据ID", statementNumber));
        return -1;
    }
    // Held because SetControlData may lead to changes in the control list while the control is
    // still needed for its error text.
    const RefPtr<CHtmlCtrl> held = KeepRef(control);
    const std::int32_t result = control->SetControlData(dataID, valueText);
    if (result == -1)
    {
        std::string message;
        control->TakeErrorMessage(message);
        SetErrorMessage(message);
    }
    return result;
}

// Finds the target first, then builds the call parameters, then calls the parent parser or the
// control. An unknown target thus fails before any parameter is built. The flag argument is
// ignored: calls by path pass 0.
std::int32_t CWindowParser::ExecuteControlMethodStatement(CBase *caller, std::int32_t statementNumber,
                                                          CExtendData *flow, CExtendData *flowParameters,
                                                          CExtendData *localVariables, std::int32_t, CBase *runningFlow)
{
    const RefPtr<CExtendData> statement = AdoptRef(flow != nullptr ? flow->GetChildAt(statementNumber) : nullptr);
    std::string id;
    if (!statement || statement->GetString(DataItem::ctrlID, id) != 0)
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句没有控件ID", statementNumber));
        return -1;
    }
    // Past the lookup exactly one of these two is set, and the later test on parent relies on
    // that.
    CHtmlCtrl *control = nullptr;
    CParser *parent = nullptr;
    if (EqualsNoCase(id, kParentWindow))
    {
        parent = GetParentParser();
        if (parent == nullptr)
        {
            SetErrorMessage("不存在父窗体，不能调用父窗体控件的方法");
            return -1;
        }
    }
    else
    {
        control = FindHtmlCtrl(id, 1);
        if (control == nullptr)
        {
            SetErrorMessage(FormatText("程序流程的第 %d 个语句设置了不存在的控件ID：%s",
                                       static_cast<int>(statementNumber), id.c_str()));
            return -1;
        }
    }
    const RefPtr<CExtendData> definitions = AdoptRef(statement->FindChild(parseritem::ParameterSection));
    std::int32_t status = 0;
    const RefPtr<CExtendData> callParameters =
        AdoptRef(BuildCallParameters(definitions.Get(), flowParameters, localVariables, status, runningFlow));
    // A nonzero status is returned unchanged, and no call is made with parameters that could not
    // be built.
    if (status != 0)
        return status;
    if (parent != nullptr)
    {
        const std::string method = statement->GetString(parseritem::methodName);
        if (method.empty())
        {
            SetErrorMessage(AtStatement("程序流程的第 %d 个语句没有定义方法类型ID", statementNumber));
            return -1;
        }
        // The parent's method may close or release that window, so it is held until its error text
        // has been taken.
        const RefPtr<CParser> held = KeepRef(parent);
        // The parent receives the constant's spelling, whatever case the statement used: method
        // "Reload" is sent as "_parentWnd_.Reload".
        const std::int32_t result =
            parent->InvokeMethodByPath(caller, std::string(kParentWindow) + "." + method, callParameters.Get(),
                                       flowParameters, localVariables, 0, runningFlow);
        if (result == -1)
        {
            std::string message;
            parent->TakeErrorMessage(message);
            SetErrorMessage(message);
        }
        return result;
    }
    // Covers the whole of CallControlStatement, which receives a plain pointer and still reads the
    // control's error text after the call.
    const RefPtr<CHtmlCtrl> held = KeepRef(control);
    return CallControlStatement(caller, control, id, statementNumber, statement.Get(), callParameters.Get(),
                                flowParameters, localVariables, runningFlow);
}

// Chooses the kind of call in a fixed order. A method number wins over everything else; then the
// letter decides, 'U' for a user or model function and 'S' for a server page. Any other letter, or
// none, means a method by name. The control and statement must not be null.
std::int32_t CWindowParser::CallControlStatement(CBase *caller, CHtmlCtrl *control, const std::string &ctrlID,
                                                 std::int32_t statementNumber, CExtendData *statement,
                                                 CExtendData *callParameters, CExtendData *flowParameters,
                                                 CExtendData *localVariables, CBase *runningFlow)
{
    int methodID = 0;
    if (statement->GetInt(parseritem::methodID, methodID, 0) == 0)
        return control->CallMethodByID(caller, methodID, callParameters, flowParameters, localVariables);
    char kind = 'M';
    statement->GetChar(DataItem::charData, kind, 'M');
    const std::string method = statement->GetString(parseritem::methodName);
    if (kind == 'U')
    {
        const std::string ruid = statement->GetString(parseritem::methodRUID);
        if (ruid.empty())
        {
            SetErrorMessage(AtStatement("程序流程的第 %d 个语句没有定义要调用的用户定义函数", statementNumber));
            return -1;
        }
        // The function gets a section of its own, filled from the call parameters, and its results
        // are brought back below after success.
        const RefPtr<CExtendData> request = NewExtendDataSection(DataItem::RootSection);
        CopyCallParameterDefinitions(callParameters, request.Get());
        std::int32_t result = 0;
        // Without a method name the RUID picks a user function of the control. With one, a model
        // function is called by that name together with template and format IDs.
        if (method.empty())
            result = control->CallUserFunction(caller, ruid, request.Get(), runningFlow);
        else
        {
            CParser *owner = this;
            if (control->CheckCtrlType(kSubWindowType) == 0)
            {
                // The interface is not a base that the control class is known to have, so the
                // object is asked at run time. A control of this type without the interface leaves
                // this window as the owner.
                if (auto *subWindow = dynamic_cast<ISubWindowTarget *>(static_cast<CBase *>(control)))
                    owner = subWindow->GetSubParser();
            }
            // For a sub-window the IDs come from the parser inside it, otherwise from this window.
            // When there is no parser or no format, the call is skipped and counts as done.
            CExtendData *format = owner != nullptr ? owner->GetCtrlFormat() : nullptr;
            if (format == nullptr)
                return 0;
            std::string templateID;
            format->GetStringByPath(templateID, kModelTempletSection, DataItem::formatID);
            const std::string formatID = format->GetString(DataItem::formatID);
            result = control->CallModelFunction(templateID, formatID, method, request.Get(), runningFlow);
        }
        if (result == -1)
        {
            std::string message;
            control->TakeErrorMessage(message);
            SetErrorMessage(message);
        }
        // Tests for 0 and not merely for something other than -1: with any other result the flow's
        // variables stay as they were.
        if (result == 0)
        {
            // Must come before the outputs are read, because they are taken from callParameters
            // and would otherwise lack the values the function returned.
            CopyOutputParameterValues(request.Get(), callParameters);
            const RefPtr<CExtendData> outputs =
                AdoptRef(callParameters != nullptr ? callParameters->FindChild(parseritem::OutputSection) : nullptr);
            if (outputs)
                SetOutputParameters(outputs.Get(), flowParameters, localVariables);
        }
        return result;
    }
    // The control plays no part in a server page call; its ID just had to be valid to get this
    // far.
    if (kind == 'S')
        return CallControlServerPage(statementNumber, statement, callParameters, flowParameters, localVariables);
    if (method.empty())
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句没有定义方法类型ID", statementNumber));
        return -1;
    }
    // Control "grid1" with method "Reload" becomes "grid1.Reload", the same form of path as for
    // properties.
    const std::int32_t result = control->InvokeMethodByPath(caller, ctrlID + "." + method, callParameters,
                                                            flowParameters, localVariables, 0, runningFlow);
    if (result == -1)
    {
        std::string message;
        control->TakeErrorMessage(message);
        SetErrorMessage(message);
    }
    return result;
}

// Sends the call parameters to a server page, waits for the reply and writes the returned values
// to the statement's outputs. The answer is used right after the request, so the flow does not go
// on before it is there.
std::int32_t CWindowParser::CallControlServerPage(std::int32_t statementNumber, CExtendData *statement,
                                                  CExtendData *callParameters, CExtendData *flowParameters,
                                                  CExtendData *localVariables)
{
    const std::string page = statement->GetString(parseritem::methodRUID);
    // A call without a page would go to the server's root: refused rather than sent.
    if (page.empty())
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句没有定义要调用服务页面的URL", statementNumber));
        return -1;
    }
    const std::string serverName = statement->GetString(DataItem::serverName);
    const std::string desktopID = GetDesktopID();
    RefPtr<CExtendDataSection> request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, desktopID.c_str(), static_cast<int>(desktopID.size()));
    // Runs until GetCallParameter gives null, so a null callParameters depends on that function's
    // answer for index 0.
    for (int index = 0; CExtendData *parameter = GetCallParameter(index, callParameters); ++index)
    {
        CExtendData *passed = request->AddSection(DataItem::CallParameterSection);
        passed->SetString(DataItem::paramName, parameter->GetString(DataItem::paramName));
        // Declared inside the loop so that a parameter without a fieldValue is sent with an empty
        // value, not with the text of the one before it.
        std::string value;
        if (const RefPtr<CExtendData> item = AdoptRef(parameter->FindChild(DataItem::fieldValue)))
            item->GetText(value);
        passed->SetString(DataItem::fieldValue, value);
    }
    // The network client comes from a factory set elsewhere. No factory and a factory that gives
    // no client end in the same error.
    const ServerPageCallerFactory factory = GetServerPageCallerFactory();
    const RefPtr<CServerPageCaller> client =
        factory != nullptr ? AdoptRef(factory(GetDesktopRegKey(), desktopID, serverName)) : RefPtr<CServerPageCaller>();
    if (!client)
    {
        SetErrorMessage("没有可以调用服务页面的网络客户端");
        return -1;
    }
    CExtendDataSection *replyItem = nullptr;
    const std::int32_t answer = client->SendRequest(client->GetPageURL(page), request.Get(), replyItem);
    // Adopted before the answer is tested, so a reply that comes with a failure is released too.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyItem);
    // 0 and 1 both count as answered and lead to a result of 0. Other values are passed on as they
    // are, not turned into -1.
    if (answer != 0 && answer != 1)
    {
        std::string message;
        client->TakeErrorMessage(message);
        SetErrorMessage(message);
        return answer;
    }
    const RefPtr<CExtendData> outputs =
        AdoptRef(callParameters != nullptr ? callParameters->FindChild(parseritem::OutputSection) : nullptr);
    // A call whose statement asks for no outputs, or whose page sent no reply, is still done.
    if (!reply || !outputs)
        return 0;
    const RefPtr<CExtendData> returned = NewExtendDataSection(parseritem::ParameterSection);
    CExtendDataArray definitions;
    outputs->CollectChildren(parseritem::ParameterSection, definitions);
    if (definitions.empty())
        return 0;
    for (const RefPtr<CExtendData> &definition : definitions)
    {
        // Values are put into clones, so the definitions held by the call parameters keep their
        // own contents.
        const RefPtr<CExtendData> copy = AdoptRef(definition->Clone());
        returned->AddChild(copy.Get());
        // An output that the reply does not name keeps the value of its definition and is still
        // handed on below with the others.
        TakeReturnedValue(reply.Get(), copy.Get());
    }
    SetOutputParameters(returned.Get(), flowParameters, localVariables);
    return 0;
}

// Runs an operation of this window's model, found by its RUID, as a program flow on the control.
// The statement's caller is not used.
std::int32_t CWindowParser::ExecuteControlOperationStatement(CBase *, std::int32_t statementNumber, CExtendData *flow,
                                                             CExtendData *flowParameters, CExtendData *localVariables)
{
    const RefPtr<CExtendData> statement = AdoptRef(flow != nullptr ? flow->GetChildAt(statementNumber) : nullptr);
    std::string id;
    if (!statement || statement->GetString(DataItem::ctrlID, id) != 0)
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句没有控件ID", statementNumber));
        return -1;
    }
    CHtmlCtrl *control = FindHtmlCtrl(id, 1);
    if (control == nullptr)
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句设置了不存在的控件ID：%s", static_cast<int>(statementNumber),
                                   id.c_str()));
        return -1;
    }
    const std::string ruid = statement->GetString(parseritem::methodRUID);
    if (ruid.empty())
    {
        SetErrorMessage(AtStatement("程序流程的第 %d 个语句没有操作的RUID", statementNumber));
        return -1;
    }
    const RefPtr<CExtendData> definitions = AdoptRef(statement->FindChild(parseritem::ParameterSection));
    std::int32_t status = 0;
    // No running flow is passed, unlike for a method statement.
    const RefPtr<CExtendData> callParameters =
        AdoptRef(BuildCallParameters(definitions.Get(), flowParameters, localVariables, status, nullptr));
    if (status != 0)
        return status;
    const RefPtr<CHtmlCtrl> held = KeepRef(control);
    // Called for its effect, as the result is dropped; it has to stay ahead of the operation
    // lookup.
    GetModelClass();
    CExtendData *operation = FindModelOperation(ruid);
    if (operation == nullptr)
    {
        SetErrorMessage(FormatText("没找到控件操作：%s 的定义", ruid.c_str()));
        return -1;
    }
    // The lookup gives a borrowed pointer. Holding the operation keeps its definition alive while
    // the flow runs, whatever the flow does to the model.
    const RefPtr<CExtendData> keep = KeepRef(operation);
    // An operation can wrap its flow in a section or be the flow itself, in which case the
    // operation is run directly.
    const RefPtr<CExtendData> body = AdoptRef(operation->FindChild(DataItem::ProgramFlowSection));
    // The control both runs the flow and is passed as its caller, so the flow starts from the
    // control and not from this window.
    const std::int32_t result =
        control->RunProgramFlow(control, body ? body.Get() : operation, callParameters.Get(), nullptr);
    if (result == -1)
    {
        std::string message;
        control->TakeErrorMessage(message);
        SetErrorMessage(message);
    }
    return result;
}
