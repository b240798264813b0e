// CBase's handler of call statements: a user function of the form's model, a server page, or a method
// of the page's parser (or of the parser of a sub-window's page) by name or by system-operation number.

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ServerPageCaller.h"
#include "BaseLib/Core/SubWindowTarget.h"
#include "BaseLib/Core/Throw.h"

#include <exception>
#include <vector>

namespace
{

constexpr int kMethodName = 65001;
constexpr int kMethodID = 65002;
constexpr int kMethodPosition = 65003;
// Read as the function's id when a user function is called and as the page when a server page is
// called.
constexpr int kMethodRUID = 65004;
constexpr int kCharData = 100;
constexpr int kServerName = 366;
constexpr int kPathName = 2001;
constexpr int kComment = 993;
constexpr int kRootSection = 20015;
constexpr int kDesktopID = 1;
constexpr int kCallParameterSection = 25009;
constexpr int kReturnValueSection = 25010;
constexpr int kCtrlFormatSection = 25024;
constexpr int kModelTempletSection = 85300;
constexpr int kFormatID = 5053;

// The format must contain "%d": find would otherwise give npos and replace would throw
// std::out_of_range. The number shown is the statement's child index in the flow.
std::string StatementText(const char *format, std::int32_t number)
{
    std::string text = format;
    const std::string::size_type at = text.find("%d");
    return text.replace(at, 2, std::to_string(number));
}

// The object a method statement's path leads to: the page's parser, or the parser of a sub-window's page
// along "sub1.sub2"; null when the path leads nowhere.
CParser *FindTargetParser(CParser *pageParser, const std::string &path)
{
    if (path.empty())
        return pageParser;
    // For "sub1.sub2", sub1 is looked up among the controls of the page's parser and sub2 among
    // those of the parser sub1 leads to. "_parent" and "_top" move nowhere: after a found parser
    // they are skipped, and as the first part they leave target null, which ends the walk with no
    // object.
    CParser *target = nullptr;
    for (const std::string &part : SplitKeepingEmpty(path, '.'))
    {
        if (EqualsNoCase(part, "_self"))
        {
            if (target == nullptr)
                target = pageParser;
        }
        else if (!EqualsNoCase(part, "_parent") && !EqualsNoCase(part, "_top"))
        {
            if (target == nullptr)
                target = pageParser;
            // pageParser must not be null here; RunCallStatement checks that beforehand. If the
            // current parser is not of the window type, the part is ignored and the parser stays
            // the target.
            if (target->IsParserType(CParser::kWindowParserType))
            {
                // A control that is not a sub-window makes the cast give null, and the path then
                // leads nowhere.
                auto *subWindow = dynamic_cast<ISubWindowTarget *>(target->FindControl(part, 1));
                target = subWindow != nullptr ? subWindow->GetSubParser() : nullptr;
            }
        }
        if (target == nullptr)
            break;
    }
    return target;
}

// The reply's value for one output parameter, copied into the parameter.
void TakeReturnedValue(CExtendData *reply, CExtendData *parameter)
{
    // The first reply section whose name matches, ignoring case, supplies the value. If none
    // matches, the parameter keeps the value it came with.
    std::string name;
    parameter->GetString(callparam::kParamName, name);
    CExtendDataArray returned;
    reply->CollectChildren(kReturnValueSection, returned);
    for (const RefPtr<CExtendData> &value : returned)
    {
        std::string returnedName;
        value->GetString(callparam::kParamName, returnedName);
        if (!EqualsNoCase(returnedName, name))
            continue;
        int valueType = callparam::kTextValue;
        value->GetCharAsInt(callparam::kInt1Data, valueType, callparam::kTextValue);
        // The old value goes first, so the parameter does not end up with two value items under
        // the same id.
        if (const RefPtr<CExtendData> old = AdoptRef(parameter->FindChild(callparam::kFieldValue)))
            parameter->RemoveChild(old.Get());
        if (valueType == callparam::kSectionValue)
        {
            const RefPtr<CExtendData> section = AdoptRef(value->FindChild(kCtrlFormatSection));
            parameter->AddObjectItem(callparam::kFieldValue, section.Get());
        }
        else
        {
            const std::string text = value->GetString(callparam::kFieldValue);
            parameter->AddStringItem(callparam::kFieldValue, text.c_str(), static_cast<int>(text.size()));
        }
        return;
    }
}

// The other object's error text becomes this one's (and leaves the other).
void TakeErrorFrom(CBase &self, CBase &other)
{
    std::string text;
    other.TakeErrorMessage(text);
    self.SetErrorMessage(text);
}

// A statement with a method name calls a function of the form's model through caller; one without
// a name calls the function on self by its id. Both routes work on a request section with copies
// of the call's parameters, so outputs must be copied back before they can be stored. caller must
// not be null; RunCallStatement passes self when it has none.
std::int32_t CallUserFunctionStatement(CBase &self, CBase *caller, std::int32_t statementNumber, CExtendData *statement,
                                       CExtendData *callParameters, CExtendData *flowParameters,
                                       CExtendData *localVariables, CBase *runningFlow)
{
    const std::string methodName = statement->GetString(kMethodName);
    const std::string ruid = statement->GetString(kMethodRUID);
    if (ruid.empty())
    {
        // A statement that names no function is a fault of the flow, not a step that did nothing.
        self.SetErrorMessage(StatementText("程序流程的第 %d 个语句没有定义要调用的用户定义函数", statementNumber));
        return CBase::Failure;
    }
    const RefPtr<CExtendData> request = NewExtendDataSection(kRootSection);
    CopyCallParameterDefinitions(callParameters, request.Get());
    std::int32_t result = CBase::Failure;
    if (!methodName.empty())
    {
        CExtendData *format = self.GetParser()->GetCtrlFormat();
        if (format == nullptr)
        {
            self.SetErrorMessage("不存在要执行的自定义函数");
            return CBase::Failure;
        }
        std::string templateID;
        format->GetStringByPath(templateID, kModelTempletSection, kFormatID);
        const std::string formatID = format->GetString(kFormatID);
        result = caller->CallModelFunction(templateID, formatID, methodName, request.Get(), runningFlow);
        // The failure text sits on the object that made the call and is moved to self, which runs
        // the statement. When both are the same object there is nothing to move.
        if (result == CBase::Failure && caller != &self)
            TakeErrorFrom(self, *caller);
    }
    else
    {
        result = self.CallUserFunction(&self, ruid, request.Get(), runningFlow);
    }
    if (result == CBase::Success)
    {
        // Order matters: values go from the request into the call's output definitions, and
        // SetOutputParameters is then handed those definitions. A result other than Success skips
        // both steps.
        CopyOutputParameterValues(request.Get(), callParameters);
        const RefPtr<CExtendData> outputs = callParameters != nullptr
                                                ? AdoptRef(callParameters->FindChild(callparam::kOutputSection))
                                                : RefPtr<CExtendData>();
        if (outputs)
            caller->SetOutputParameters(outputs.Get(), flowParameters, localVariables);
    }
    return result;
}

// Sends the desktop's id and the input parameters to a page in one request and stores the reply's
// values as output parameters. Answers 0 and 1 both count as done and return Success; any other
// answer is handed back as it is, with the client's error text moved to self.
std::int32_t CallServerPageStatement(CBase &self, std::int32_t statementNumber, CExtendData *statement,
                                     CExtendData *callParameters, CExtendData *flowParameters,
                                     CExtendData *localVariables)
{
    CParser *parser = self.GetParser();
    const std::string page = statement->GetString(kMethodRUID);
    if (page.empty())
        self.SetErrorMessage(StatementText("程序流程的第 %d 个语句没有定义要调用服务页面的URL", statementNumber));
    const std::string serverName = statement->GetString(kServerName);
    const std::string desktopID = parser->GetDesktopID();

    RefPtr<CExtendDataSection> request = MakeRef<CExtendDataSection>();
    request->SetID(kRootSection);
    request->AddStringItem(kDesktopID, desktopID.c_str(), static_cast<int>(desktopID.size()));
    // GetCallParameter gives null past the last input, which ends the loop. It does the same for a
    // null collection, so a call without parameters sends none.
    for (int index = 0; CExtendData *parameter = GetCallParameter(index, callParameters); ++index)
    {
        CExtendData *passed = request->AddSection(kCallParameterSection);
        passed->SetString(callparam::kParamName, parameter->GetString(callparam::kParamName));
        std::string value;
        if (const RefPtr<CExtendData> item = AdoptRef(parameter->FindChild(callparam::kFieldValue)))
            item->GetText(value);
        passed->SetString(callparam::kFieldValue, value);
    }

    const ServerPageCallerFactory factory = GetServerPageCallerFactory();
    const RefPtr<CServerPageCaller> client = factory != nullptr
                                                 ? AdoptRef(factory(parser->GetDesktopRegKey(), desktopID, serverName))
                                                 : RefPtr<CServerPageCaller>();
    if (!client)
    {
        self.SetErrorMessage("没有可以调用服务页面的网络客户端");
        return CBase::Failure;
    }
    const std::string url = client->GetPageURL(page);
    CExtendDataSection *replyItem = nullptr;
    const std::int32_t answer = client->SendRequest(url, request.Get(), replyItem);
    // Taken over before the answer is looked at, so the reply is released on the error return too.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyItem);
    if (answer != 0 && answer != 1)
    {
        TakeErrorFrom(self, *client);
        return answer;
    }
    const RefPtr<CExtendData> outputs = callParameters != nullptr
                                            ? AdoptRef(callParameters->FindChild(callparam::kOutputSection))
                                            : RefPtr<CExtendData>();
    // A missing reply, or a call that defines no output parameters, leaves nothing to store and
    // still counts as success.
    if (!reply || !outputs || !AdoptRef(outputs->FindChild(callparam::kParameterSection)).Get())
        return CBase::Success;
    // The values come back into copies of the output definitions; the call's own definitions stay as
    // they were.
    const RefPtr<CExtendData> returned = NewExtendDataSection(callparam::kParameterSection);
    CExtendDataArray definitions;
    outputs->CollectChildren(callparam::kParameterSection, definitions);
    for (const RefPtr<CExtendData> &definition : definitions)
    {
        const RefPtr<CExtendData> copy = AdoptRef(definition->Clone());
        returned->AddChild(copy.Get());
        // An output the reply does not mention keeps what was cloned from its definition and is
        // stored with the others.
        TakeReturnedValue(reply.Get(), copy.Get());
    }
    self.SetOutputParameters(returned.Get(), flowParameters, localVariables);
    return CBase::Success;
}

// Runs a method of the parser that the statement's path leads to. A numeric id is read only at
// position 'P' and beats the name: with an id of 12, ExecSystemOperation is called and the name is
// not even read. Without an id the name is required, and its absence is a Failure.
std::int32_t CallMethodStatement(CBase &self, CBase *caller, std::int32_t statementNumber, CExtendData *statement,
                                 char position, CExtendData *callParameters, CExtendData *flowParameters,
                                 CExtendData *localVariables, std::int32_t flag, CBase *runningFlow)
{
    int methodID = -1;
    if (position == 'P')
        statement->GetInt(kMethodID, methodID, -1);
    std::string methodName;
    if (methodID == -1 && statement->GetString(kMethodName, methodName) == -1)
    {
        self.SetErrorMessage(StatementText("程序流程的第 %d 个语句没有定义要调用的方法名称", statementNumber));
        return CBase::Failure;
    }
    // The reference is held for the whole call, because the target is still asked for its error
    // text after the method has run.
    const RefPtr<CParser> target = KeepRef(FindTargetParser(self.GetParser(), statement->GetString(kPathName)));
    // A path that leads nowhere is not an error: the statement does nothing and reports Success.
    if (!target)
        return CBase::Success;
    // Only a call that returns normally changes this, so an exception caught below leaves Failure
    // as the result.
    std::int32_t result = CBase::Failure;
    try
    {
        result = methodID != -1 ? target->ExecSystemOperation(caller, methodID, callParameters, statement,
                                                              flowParameters, localVariables)
                                : target->InvokeMethod(caller, methodName, callParameters, flowParameters,
                                                       localVariables, flag, runningFlow);
    }
    catch (const CThrow &error)
    {
        target->SetErrorMessage(error.GetErrorText());
    }
    catch (const std::exception &error)
    {
        target->SetErrorMessage(error.what());
    }
    catch (...)
    {
        // A call that ends in an exception did not do its work; the flow must not go on as if it had.
        if (target->GetErrorMessage().empty())
            target->SetErrorMessage(StatementText("程序流程的第 %d 个语句调用的方法出现异常", statementNumber));
    }
    if (result == CBase::Failure)
    {
        std::string comment;
        // A comment on the statement is put in front of the reason, even when the target is self.
        // Without one the text is only moved, and only if target and self differ.
        if (statement->GetString(kComment, comment) != -1 && !comment.empty())
        {
            std::string reason;
            target->TakeErrorMessage(reason);
            self.SetErrorMessage(comment + "时，" + reason);
        }
        else if (target.Get() != &self)
        {
            TakeErrorFrom(self, *target);
        }
    }
    return result;
}

// Checks what the three kinds of call share, builds the parameters once and then picks the
// handler. The handlers rely on these checks and use the parser and the statement without testing
// them again.
std::int32_t RunCallStatement(CBase &self, CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow)
{
    CParser *parser = self.GetParser();
    if (parser == nullptr)
    {
        self.SetErrorMessage(StatementText("对象没有表单解析器，不能执行程序流程的第 %d 个语句", statementNumber));
        return CBase::Failure;
    }
    const RefPtr<CExtendData> statement =
        flow != nullptr ? AdoptRef(flow->GetChildAt(statementNumber)) : RefPtr<CExtendData>();
    if (!statement)
    {
        self.SetErrorMessage(StatementText("程序流程的第 %d 个语句不存在", statementNumber));
        return CBase::Failure;
    }
    CBase *evaluator = caller != nullptr ? caller : &self;
    char position = 'P';
    statement->GetChar(kMethodPosition, position, 'P');
    const RefPtr<CExtendData> definitions = AdoptRef(statement->FindChild(callparam::kParameterSection));
    std::int32_t errorCode = 0;
    // Built before the kind of call is chosen, so a parameter that cannot be evaluated stops the
    // statement before the call is made, and its error code is returned unchanged.
    const RefPtr<CExtendData> callParameters = AdoptRef(
        evaluator->BuildCallParameters(definitions.Get(), flowParameters, localVariables, errorCode, runningFlow));
    if (errorCode != 0)
    {
        if (evaluator != &self)
            TakeErrorFrom(self, *evaluator);
        return errorCode;
    }
    // The kind is read only at position 'P'. At any other position it stays 'M', and
    // CallMethodStatement then goes by method name, because it ignores the id there as well.
    char kind = 'M';
    if (position == 'P')
        statement->GetChar(kCharData, kind, 'M');
    if (position == 'P' && kind == 'U')
        return CallUserFunctionStatement(self, evaluator, statementNumber, statement.Get(), callParameters.Get(),
                                         flowParameters, localVariables, runningFlow);
    if (position == 'P' && kind == 'S')
        return CallServerPageStatement(self, statementNumber, statement.Get(), callParameters.Get(), flowParameters,
                                       localVariables);
    return CallMethodStatement(self, evaluator, statementNumber, statement.Get(), position, callParameters.Get(),
                               flowParameters, localVariables, flag, runningFlow);
}

} // namespace

// CallMethodStatement already turns exceptions of the method it invokes into a Failure. A CThrow
// that gets this far comes from the other steps, such as building parameters, calling a user
// function or storing outputs; the caller sees it as Failure with the text on this object.
std::int32_t CBase::ExecuteStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                     CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                     CBase *runningFlow)
{
    // A value that cannot be stored where the statement puts it fails the statement, not the whole flow run.
    try
    {
        return RunCallStatement(*this, caller, statementNumber, flow, flowParameters, localVariables, flag,
                                runningFlow);
    }
    catch (const CThrow &error)
    {
        SetErrorMessage(error.GetErrorText());
        return Failure;
    }
}
