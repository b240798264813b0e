// Links opened from flows, named events a toolbar page sends to the control that opened it, and the
// platform's instant messages: sent, opened, deleted and marked.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyRecordsBodies.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HttpClient/ServerDataSource.h"

namespace recordfamily
{
namespace
{
constexpr int kDeletedMessageState = 68;

// One statement on the message table through the server; its result, or -1 with the reason.
std::int32_t RunMessageStatement(FamilyCall &call, const std::string &ruid, bool markOnly)
{
    if (ruid.empty())
        return Fail(call, "没有设置删除消息的RUID");
    std::string sql;
    try
    {
        const std::string literal = SqlLiteral('C', ruid);
        sql = markOnly ? FormatText("UPDATE SYSTEM_RTIS3 SET STATEFLAG=%d WHERE RUID=%s", kDeletedMessageState,
                                    literal.c_str())
                       : FormatText("DELETE FROM SYSTEM_RTIS3 WHERE RUID=%s", literal.c_str());
    }
    catch (const CThrow &failure)
    {
        call.parser.SetError(failure);
        return -1;
    }
    const RefPtr<CServerDataSource> source = call.parser.MakeDataSource(std::string());
    std::int32_t affected = 0;
    const std::int32_t result = source->ExecuteNonQuery(sql, affected, "system");
    if (result == -1)
    {
        std::string reason;
        source->TakeErrorMessage(reason);
        call.parser.SetErrorMessage(reason);
    }
    return result;
}

// The parser of the page the host object belongs to: an item form's parser answers with the host of the
// page holding it, so that page is the topmost parser up the chain with the same host.
CParser *PageOfHost(CParser &parser, CParserHostDriver *host)
{
    CParser *page = &parser;
    for (int depth = 0; depth < 256; ++depth)
    {
        CParser *parent = page->GetParentParser();
        ICtrlParser *holder = CtrlParserOf(parent);
        if (holder == nullptr || holder->GetHostDriver() != host)
            break;
        page = parent;
    }
    return page;
}
} // namespace

std::int32_t OpenLink(FamilyCall &call)
{
    return call.parser.OpenLinkWithParameters(call.caller, GetCallParameter(0, call.callRecord), call.runningFlow,
                                              call.flowParameters, call.localVariables);
}

std::int32_t FireEvent(FamilyCall &call)
{
    CParserHostDriver *host = call.parser.GetHostDriver();
    if (host == nullptr || host->GetDispatch() == nullptr)
        return 0;
    char windowType = 'B';
    host->GetWndType(windowType);
    CBase *control = nullptr;
    if (windowType == 'T' || windowType == 't')
    {
        CParser *parent = PageOfHost(call.parser, host)->GetParentParser();
        if (parent != nullptr && parent->IsParserType(CParser::kWindowParserType))
        {
            std::string ownerID;
            host->GetParameterValue("SubWndID", ownerID);
            control = parent->FindControl(ownerID, 1);
        }
    }
    auto *owner = dynamic_cast<CHtmlBase *>(control);
    if (owner == nullptr)
        return 0;
    CExtendData *parameter = GetCallParameter(0, call.callRecord);
    const RefPtr<CExtendData> function =
        AdoptRef(parameter != nullptr ? parameter->FindChild(kFunctionSection) : nullptr);
    if (!function)
        return 0;
    const RefPtr<CExtendData> eventParameters = AdoptRef(function->FindChild(parseritem::ParameterSection));
    owner->OnNamedEvent(function->GetString(parseritem::methodName), eventParameters.Get());
    return 0;
}

std::int32_t SendRTI(FamilyCall &call)
{
    return call.parser.SendInstantMessage(call.callRecord);
}

std::int32_t OpenRTI(FamilyCall &call)
{
    const std::string ruid = InputText(call, 0);
    if (ruid.empty())
        return Fail(call, "没有设置打开消息的RUID");
    return call.parser.OpenInstantMessage(ruid);
}

std::int32_t DeleteRTIRecord(FamilyCall &call)
{
    return RunMessageStatement(call, InputText(call, 0), false);
}

std::int32_t DeleteRTIFlag(FamilyCall &call)
{
    return RunMessageStatement(call, InputText(call, 0), true);
}
} // namespace recordfamily
