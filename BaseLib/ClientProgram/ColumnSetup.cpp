// The column set-up page of a data grid.
#include "BaseLib/ClientProgram/WindowParser.h"

#include "BaseLib/Core/NoCaseCompare.h"

const char *const CColumnSetupParser::kColumnListID = "drop2006110809474528100089";

void CColumnSetupParser::InitParameters()
{
    CWindowParser::InitParameters();
}

std::int32_t CColumnSetupParser::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                              CExtendData *flowParameters, CExtendData *localVariables,
                                              std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "MoveUpColumn"))
        return MoveUpColumn();
    if (EqualsNoCase(methodName, "SaveDDSetup"))
        return SaveDDSetup();
    return CWindowParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                       runningFlow);
}

std::int32_t CColumnSetupParser::MoveUpColumn()
{
    return FindHtmlCtrl(kColumnListID, 1) != nullptr ? 0 : -1;
}

std::int32_t CColumnSetupParser::SaveDDSetup()
{
    return FindHtmlCtrl(kColumnListID, 1) != nullptr ? 0 : -1;
}
