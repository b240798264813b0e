// Workflow instances, flows handed over as parameters, framework objects made by class name, texts of XML
// nodes, one method call run on another parser, and the property list of a parser component with its
// ancestors.
#include <vector>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyRecordsBodies.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/Xml/XmlNode.h"

namespace recordfamily
{
namespace
{
// Serves flow calls that mostly work on objects held in parameters: flows to run, parsers to call,
// XML nodes to read and objects to create. Objects come in through InputObject and new ones go out
// through DeliverObject, while texts use the ordinary outputs. Code run from here shares the
// calling flow's parameters and local variables, so its changes are visible to the caller. Since
// such code may also drop the object it was started from, a reference is held for the length of
// the run.
constexpr char kAncestorSeparator[] = "','";

// Null means either no parameter or a parameter without an object. Callers that must tell these
// apart test GetCallParameter first.
CBase *InputObject(FamilyCall &call, int position)
{
    CExtendData *parameter = GetCallParameter(position, call.callRecord);
    CBase *object = nullptr;
    if (parameter != nullptr)
        parameter->GetObject(DataItem::fieldValue, object, nullptr);
    return object;
}

// The object the page's parser component makes, with one reference for the caller; null when the host
// object or its component cannot be asked.
RefPtr<CBase> CreateThroughComponent(FamilyCall &call, const std::string &className)
{
    CParserHostDriver *host = call.parser.GetHostDriver();
    if (host == nullptr || host->GetDispatch() == nullptr)
        return nullptr;
    const RefPtr<CParserComDriver> component = MakeRef<CParserComDriver>();
    // Both tests are needed: the call must answer 0 and the driver must then hold a component to
    // ask.
    if (host->GetParserCOM(*component) != 0 || component->GetDispatch() == nullptr)
        return nullptr;
    automation::IDispatch *made = nullptr;
    component->CreateBaseObject(className, made);
    if (made == nullptr)
        return nullptr;
    // KeepRef must come before Release: the creation reference may be the only one, and dropping
    // it first could destroy the object. If the cast fails, Release still lets go of what was
    // made.
    RefPtr<CBase> object = KeepRef(dynamic_cast<CBase *>(made));
    made->Release();
    return object;
}

// The RUIDs of a "','"-joined list, each as an SQL literal.
std::vector<std::string> QuotedRUIDs(const std::string &joined)
{
    std::vector<std::string> literals;
    std::size_t start = 0;
    // For "A','B" the separator is found at 1, giving "A"; start moves to 1 + 3 = 4 and the rest
    // gives "B". The <= lets a list that ends in a separator yield a last empty part. An empty
    // text yields one empty literal, so the caller tests for that beforehand.
    while (start <= joined.size())
    {
        const std::size_t end = joined.find(kAncestorSeparator, start);
        const std::string part = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
        literals.push_back(SqlLiteral('C', part));
        if (end == std::string::npos)
            break;
        start = end + std::string(kAncestorSeparator).size();
    }
    return literals;
}
} // namespace

std::int32_t CreateWFInstance(FamilyCall &call)
{
    const std::string ruid = InputText(call, 0);
    if (ruid.empty())
        return Fail(call, "创建流程实例必须提供流程RUID参数");
    // A new instance takes the same route as a step onward, with the second argument empty.
    return call.parser.RunWorkflowNextStep(ruid, std::string());
}

// Answers -1 whatever the inputs are, and sets no error text.
std::int32_t RefuseSystemCall(FamilyCall &)
{
    return -1;
}

std::int32_t ExecCtrlFmtScript(FamilyCall &call)
{
    if (GetCallParameter(0, call.callRecord) == nullptr)
        return Fail(call, "执行控制格式脚本必须提供脚本控制格式参数");
    auto *flow = dynamic_cast<CExtendData *>(InputObject(call, 0));
    // A missing parameter is an error, but a parameter that holds no flow just means there is
    // nothing to run.
    if (flow == nullptr)
        return 0;
    // The running flow may overwrite the variable that holds it; this reference keeps it alive
    // until the run ends.
    const RefPtr<CExtendData> held = KeepRef(flow);
    return call.parser.RunProgramFlowWithParameters(call.caller, flow, call.flowParameters, call.localVariables,
                                                    call.runningFlow);
}

std::int32_t CreateBaseObject(FamilyCall &call)
{
    const std::string first = InputText(call, 0);
    const std::string second = InputText(call, 1);
    const std::string className = InputText(call, 2);
    if (className.empty())
        return Fail(call, "创建数据对象必须提供数据对象类型参数");
    // Inputs 0 and 1 only choose the maker: when both are filled the page's component creates the
    // object, otherwise the class registry does. Their values are not passed on.
    const RefPtr<CBase> object = first.empty() || second.empty() ? AdoptRef(CreateObjectByClassName(className))
                                                                 : CreateThroughComponent(call, className);
    if (!object)
        return Fail(call, FormatText("创建数据对象（%s）错误", className.c_str()));
    DeliverObject(call, object.Get());
    return 0;
}

std::int32_t GetXMLNodeText(FamilyCall &call)
{
    auto *node = dynamic_cast<CXmlNode *>(InputObject(call, 0));
    if (node == nullptr)
        return Fail(call, "获取XML节点文本必须提供存在的XML节点");
    const std::string path = InputText(call, 1);
    // Without an output section there is nowhere to put the text, so the call ends with success
    // before reading it.
    const RefPtr<CExtendData> outputs =
        AdoptRef(call.callRecord != nullptr ? call.callRecord->FindChild(parseritem::OutputSection) : nullptr);
    if (!outputs)
        return 0;
    std::string text;
    CXmlNode selected;
    // A path that is empty, fails or selects nothing falls back to the text of the node itself, so
    // a wrong path does not show up as an error.
    if (!path.empty() && node->SelectSingleNode(path, selected) == 0 && !selected.IsEmpty())
        selected.GetText(text);
    else
        node->GetText(text);
    call.parser.DeliverToOutputs(call.callRecord, text, call.flowParameters, call.localVariables);
    return 0;
}

std::int32_t CallParserMethod(FamilyCall &call)
{
    if (GetCallParameter(0, call.callRecord) == nullptr)
        return Fail(call, "调用解析器方法本必须提供解析器参数");
    CBase *target = InputObject(call, 0);
    if (target == nullptr)
        return Fail(call, "调用解析器方法必须存在的解析器参数");
    CExtendData *method = GetCallParameter(1, call.callRecord);
    if (method == nullptr)
        return Fail(call, "调用解析器方法本必须提供方法参数");
    const RefPtr<CExtendData> function = AdoptRef(method->FindChild(kFunctionSection));
    if (!function)
        return Fail(call, "调用解析器方法本必须提供存在的方法参数");

    // The method being run may release the last other reference to its own parser.
    const RefPtr<CBase> held = KeepRef(target);
    const RefPtr<CExtendDataSection> flow = MakeRef<CExtendDataSection>();
    flow->SetID(DataItem::ProgramFlowSection);
    // ExecuteStatement works on a flow, so the method description is put into the one statement of
    // a temporary flow.
    flow->AddSection(DataItem::StatementSection)->Assign(function.Get());
    const std::int32_t result = target->ExecuteStatement(&call.parser, 0, flow.Get(), call.flowParameters,
                                                         call.localVariables, call.flag, call.runningFlow);
    // The reason lies with the target parser, while the flow reads errors from the calling one, so
    // it is moved across.
    if (result == -1)
    {
        std::string reason;
        target->TakeErrorMessage(reason);
        call.parser.SetErrorMessage(reason);
    }
    return result;
}

std::int32_t GetCOMAllProperty(FamilyCall &call)
{
    const std::string ruid = InputText(call, 0);
    if (ruid.empty())
        return Fail(call, "获取组件的所有属性必须提供组件RUID参数");
    CPageParser &parser = call.parser;
    // Describes the climb to the server page: start at this RUID in the named table and follow
    // PARENTRUID from row to row.
    const RefPtr<CNameValueList> request = MakeRef<CNameValueList>();
    request->Add("ddRUID", "SYSTEM_PARSERCONTROL3");
    request->Add("RUIDValue", ruid);
    request->Add("RUIDField", "RUID");
    request->Add("SupField", "PARENTRUID");
    request->Add("nameField", "CTRLNAME");
    // QuotedRUIDs splits the reply at this same constant, so request and parsing cannot drift
    // apart.
    request->Add("separatorString", kAncestorSeparator);
    const RefPtr<CNameValueList> reply = MakeRef<CNameValueList>();
    parser.CallServerPage("system/datasource/getallsups.aspx", request.Get(), reply.Get());
    const std::string ancestors = reply->GetValue("supRUIDs");

    std::string sql;
    try
    {
        const std::string own = SqlLiteral('C', ruid);
        // With no ancestors in the reply, the component's own properties are still listed.
        if (ancestors.empty())
            sql = "SELECT RUID,PROPERTYNAME,EXTERNALNAME,VALUETYPE FROM SYSTEM_PROPERTY3 WHERE OBJECTRUID=" + own;
        else
        {
            // For component R and a reply of "P','Q" the list holds the literals of R, P and Q, in
            // that order.
            std::string list = own;
            for (const std::string &literal : QuotedRUIDs(ancestors))
                list += "," + literal;
            sql = "SELECT RUID,PROPERTYNAME,EXTERNALNAME,VALUETYPE FROM SYSTEM_PROPERTY3 WHERE OBJECTRUID IN(" + list +
                  ")";
        }
    }
    catch (const CThrow &failure)
    {
        // A RUID that cannot be written as a literal ends the call here, before any query is sent.
        parser.SetError(failure);
        return -1;
    }

    const RefPtr<CExtendDataSection> properties = MakeRef<CExtendDataSection>();
    properties->SetID(kPropertySection);
    const RefPtr<CServerDataSource> source = parser.MakeDataSource(std::string());
    const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
    // A failed query leaves the list empty; the call still answers it.
    if (source->SelectRecordSet(records.Get(), sql, "system") == 0)
        for (int row = 0; row < records->GetRecordCount(); ++row)
        {
            CRecord3 *record = records->GetRecord(row);
            std::string value;
            CExtendData *entry = properties->AddSection(kPropertySection);
            record->GetFieldValueByName("RUID", value);
            entry->AddStringItem(DataItem::RUID, value.c_str());
            record->GetFieldValueByName("PROPERTYNAME", value);
            entry->AddStringItem(parseritem::propertyName, value.c_str());
            record->GetFieldValueByName("EXTERNALNAME", value);
            entry->AddStringItem(DataItem::externalName, value.c_str());
        }
    DeliverObject(call, properties.Get());
    return 0;
}
} // namespace recordfamily
