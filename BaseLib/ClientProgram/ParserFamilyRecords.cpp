/*
 * Ties the names of record, event, login, message, workflow and component functions to their
 * handlers, and holds the helpers those handlers share. The table leaves here as a view, which the
 * name lookup scans to get a function pointer. A handler then receives one FamilyCall, reads
 * inputs by position, and fails by leaving text in the parser and returning -1.
 */
#include "BaseLib/ClientProgram/ParserFamilyRecordsBodies.h"

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"

namespace
{
using namespace recordfamily;

// Several names may share a handler, as PopupFormDialog and OpenLink do. A name repeated in other
// letter case would never be reached, because lookup stops at the first match.
constexpr FamilyFunctionEntry kRecordFunctions[] = {
    {"Print20Report", Print20Report},
    {"SendUpdateRecordEvent", SendUpdateRecordEvent},
    {"SendDeleteRecordEvent", SendDeleteRecordEvent},
    {"SendInsertRecordEvent", SendInsertRecordEvent},
    {"GenerateRUID", GenerateRUID},
    {"SetWebSite", SetWebSite},
    {"GetSysSiteVirtualDir", GetSysSiteVirtualDir},
    {"GetSysSitePhysicalPath", GetSysSitePhysicalPath},
    {"PathRelativePathTo", PathRelativePathTo},
    {"Login", Login},
    {"PageLogin", PageLogin},
    {"LoginByDialog", LoginByDialog},
    {"InsertRecord", InsertRecord},
    {"UpdateRecord", UpdateRecord},
    {"DeleteRecord", DeleteRecord},
    {"CallDBProcedure", CallDBProcedure},
    {"OpenLink", OpenLink},
    {"PopupFormDialog", OpenLink},
    {"SendRTI", SendRTI},
    {"OpenRTI", OpenRTI},
    {"DeleteRTIRecord", DeleteRTIRecord},
    {"DeleteRTIFlag", DeleteRTIFlag},
    {"FireEvent", FireEvent},
    {"GetRecordRightFilter", GetRecordRightFilter},
    {"CreateWFInstance", CreateWFInstance},
    {"ResetSystem", RefuseSystemCall},
    {"ShutdownSystem", RefuseSystemCall},
    {"ExecCtrlFmtScript", ExecCtrlFmtScript},
    {"CreateBaseObject", CreateBaseObject},
    {"GetXMLNodeText", GetXMLNodeText},
    {"CallParserMethod", CallParserMethod},
    {"GetCOMAllProperty", GetCOMAllProperty},
};
} // namespace

FamilyTable RecordFunctionFamily()
{
    // The span points into a table with static storage, so it stays valid after the return.
    return kRecordFunctions;
}

namespace recordfamily
{
std::string InputText(FamilyCall &call, int position)
{
    CExtendData *parameter = GetCallParameter(position, call.callRecord);
    return parameter != nullptr ? parameter->GetString(DataItem::fieldValue) : std::string();
}

CBase &Evaluator(FamilyCall &call)
{
    return call.caller != nullptr ? *call.caller : static_cast<CBase &>(call.parser);
}

std::int32_t Fail(FamilyCall &call, const std::string &message)
{
    call.parser.SetErrorMessage(message);
    return -1;
}

void DeliverObject(FamilyCall &call, CBase *object)
{
    if (call.callRecord == nullptr)
        return;
    const RefPtr<CExtendData> outputs = AdoptRef(call.callRecord->FindChild(parseritem::OutputSection));
    if (!outputs)
        return;
    // Every output parameter gets the same object pointer; only then is the whole section passed
    // on to the flow parameters and local variables.
    CExtendDataArray children;
    outputs->CollectChildren(parseritem::ParameterSection, children);
    for (const RefPtr<CExtendData> &child : children)
        child->SetObject(DataItem::fieldValue, object);
    call.parser.SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
}
} // namespace recordfamily
