// The system functions by name: the fixed chain of names compared without case, the names that forward to
// system operations, "Return", and delivery of one value to every output parameter.
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilies.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"

namespace
{
// Names that run a system operation by number with the same call record.
struct Forward
{
    // Matched without case. An entry takes effect only if SystemFunctionNames lists the same name,
    // because InvokeMethod searches this table after a match in that list.
    const char *name;
    // Must be a case in the switch of ExecSystemOperation or a number IsLocalOperation accepts;
    // anything else ends in the undefined-method error there.
    std::int32_t operation;
};
// ExecProgram, SelectFile and SelectDirectory carry numbers that IsLocalOperation accepts, so they
// end in ExecLocalOperation. The other six are handled by the switch in ExecSystemOperation.
constexpr Forward kForwards[] = {{"SetDesktopID", 65001},   {"Alert", 65498},           {"Confirm", 65497},
                                 {"CallServerPage", 65150}, {"ExecProgram", 65192},     {"ExecuteNonQuery", 65143},
                                 {"SelectFile", 65175},     {"SelectDirectory", 65174}, {"QuitParser", 65500}};
// The same code that operation 65450 yields in ExecSystemOperation (65450 - 65440 = 10), so the
// name and the number hand a flow the same result.
constexpr std::int32_t kReturnResult = 10;
} // namespace

// The list decides which names count as system functions. InvokeMethod never passes a listed name
// on to the base class, so adding a name here takes it away from CParser::InvokeMethod.
const std::vector<std::string> &CPageParser::SystemFunctionNames()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid. The position of a name plus one is the number InvokeMethod passes on:
    // SplitString at index 12 goes out as 13. Inserting a name in the middle shifts the numbers
    // after it.
    static const std::vector<std::string> names = {"Print20Report",
                                                   "EncodeUTF8",
                                                   "SendUpdateRecordEvent",
                                                   "SendDeleteRecordEvent",
                                                   "SendInsertRecordEvent",
                                                   "GenerateRUID",
                                                   "ExecScript",
                                                   "ExecVBS",
                                                   "ExecVBSFile",
                                                   "UploadFileToURL",
                                                   "UploadFileToDB",
                                                   "TravelDir",
                                                   "SplitString",
                                                   "ReadFileContent",
                                                   "SubString",
                                                   "FindSubString",
                                                   "InsertSubString",
                                                   "RemoveSubString",
                                                   "ReplaceString",
                                                   "SetDesktopID",
                                                   "SetWebSite",
                                                   "GetCtrlFmtAttrValue",
                                                   "SetCtrlFmtAttrValue",
                                                   "SelectCtrlFmtNode",
                                                   "ReplaceCtrlFmtNodeChildren",
                                                   "ForeachExtendDataCollection",
                                                   "CreateCtrlFmtNode",
                                                   "UploadCtrlFmtToURL",
                                                   "SaveCtrlFmtToFile",
                                                   "UploadCtrlFmtToField",
                                                   "LoadCtrlFmtFromURL",
                                                   "LoadCtrlFmtFromField",
                                                   "GetSysSiteVirtualDir",
                                                   "GetSysSitePhysicalPath",
                                                   "PathRelativePathTo",
                                                   "Login",
                                                   "PageLogin",
                                                   "LoginByDialog",
                                                   "Return",
                                                   "Alert",
                                                   "Confirm",
                                                   "CallServerPage",
                                                   "InsertRecord",
                                                   "ExecProgram",
                                                   "UpdateRecord",
                                                   "DeleteRecord",
                                                   "ExecuteNonQuery",
                                                   "CallDBProcedure",
                                                   "DeleteURL",
                                                   "EditURL",
                                                   "OpenURL",
                                                   "DownloadFile",
                                                   "UploadFile",
                                                   "QuitParser",
                                                   "OpenLink",
                                                   "PopupFormDialog",
                                                   "SelectFile",
                                                   "SelectDirectory",
                                                   "SendRTI",
                                                   "OpenRTI",
                                                   "DeleteRTIRecord",
                                                   "DeleteRTIFlag",
                                                   "FireEvent",
                                                   "ParseFilePath",
                                                   "GetRecordRightFilter",
                                                   "CreateWFInstance",
                                                   "ResetSystem",
                                                   "ShutdownSystem",
                                                   "ExecCtrlFmtScript",
                                                   "CreateBaseObject",
                                                   "GetXMLNodeText",
                                                   "SScanf",
                                                   "CallParserMethod",
                                                   "ConvertIPToComparable",
                                                   "GetCOMAllProperty"};
    return names;
}

// Resolves a name in a fixed order: the system list first, then Refresh, then the base class.
// Within the list a forwarded name wins over Return, and Return wins over the family functions.
// Each branch returns at once, so a name is handled in one place only.
std::int32_t CPageParser::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                       CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                       CBase *runningFlow)
{
    const std::vector<std::string> &names = SystemFunctionNames();
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        // A linear search in which the first match decides. Case does not matter, so "splitstring"
        // finds "SplitString".
        if (!EqualsNoCase(names[index], methodName))
            continue;
        // Forwarded names run with the same call record and variables, but flag and runningFlow
        // are dropped because ExecSystemOperation has no parameters for them. The nullptr fills a
        // parameter that function leaves unnamed.
        for (const Forward &forward : kForwards)
            if (EqualsNoCase(forward.name, methodName))
                return ExecSystemOperation(caller, forward.operation, parameters, nullptr, flowParameters,
                                           localVariables);
        // Nothing is executed for Return: the code alone goes back, and its parameters are not
        // read here.
        if (EqualsNoCase(methodName, "Return"))
            return kReturnResult;
        // The listed spelling is passed instead of the caller's, so the lookup by name in
        // FindFamilyFunction does not depend on how the flow wrote it.
        return InvokeFamilyFunction(static_cast<int>(index) + 1, caller, names[index], parameters, flowParameters,
                                    localVariables, flag, runningFlow);
    }
    // Refresh is not in the system list, so it is tested separately, and before the base class
    // gets the name.
    if (EqualsNoCase(methodName, "Refresh"))
        return Refresh();
    return CParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

// Runs a listed function through the family table. The number is left unnamed because the lookup
// goes by name; callers still pass index + 1.
std::int32_t CPageParser::InvokeFamilyFunction(int, CBase *caller, const std::string &name, CExtendData *callRecord,
                                               CExtendData *flowParameters, CExtendData *localVariables,
                                               std::int32_t flag, CBase *runningFlow)
{
    // A null function means that no family implements the name. That is an ordinary outcome for a
    // listed name and leads to the error below.
    if (const FamilyFunction function = FindFamilyFunction(name))
    {
        // Bundles the parser and the whole call context into one argument, so family functions
        // share a signature. It lives on the stack and holds the parser by dereference, so it
        // serves for this call only.
        FamilyCall call{*this, caller, callRecord, flowParameters, localVariables, flag, runningFlow};
        return function(call);
    }
    // A listed name without an implementation fails here with -1 rather than falling back to
    // CParser::InvokeMethod.
    SetErrorMessage(FormatText("系统函数%s在本程序中不可用", name.c_str()));
    return -1;
}

// Gives one result text to all output parameters of a call, then lets SetOutputParameters carry
// the values to the flow's variables. A call without a record or without an output section has
// nobody waiting for the value, which counts as success (0).
std::int32_t CPageParser::DeliverToOutputs(CExtendData *callRecord, const std::string &text,
                                           CExtendData *flowParameters, CExtendData *localVariables)
{
    if (callRecord == nullptr)
        return 0;
    // The child found comes with a reference that AdoptRef takes over, so it is released on every
    // return path.
    const RefPtr<CExtendData> outputs = AdoptRef(callRecord->FindChild(parseritem::OutputSection));
    if (!outputs)
        return 0;
    CExtendDataArray children;
    outputs->CollectChildren(parseritem::ParameterSection, children);
    // The text is written into each output first, because SetOutputParameters below receives only
    // the section and must find the values in it. With two outputs and the text "1", both end up
    // holding "1".
    for (const RefPtr<CExtendData> &child : children)
        child->SetString(DataItem::fieldValue, text);
    return SetOutputParameters(outputs.Get(), flowParameters, localVariables);
}
