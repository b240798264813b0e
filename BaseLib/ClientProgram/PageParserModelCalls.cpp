// The page's model class: loaded when first needed from what the control format names, and its
// operations run as program flows of the parser, by name or RUID, from method-call statements.
#include "BaseLib/ClientProgram/ModelClass.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Throw.h"

namespace
{
constexpr int kModelTempletSection = 85300;
constexpr int kModelClassSection = 85310;
constexpr int kOperationSection = 85100;
constexpr int kMethodName = 65001;
constexpr int kMethodRUID = 65004;

// The page operation whose RUID or name is the text (without case), else a control's operation of that
// RUID; borrowed from the model format.
CExtendData *FindOperationEntry(CModelClass *model, const std::string &nameOrRUID)
{
    if (CExtendData *format = model->GetModelFormat())
    {
        CExtendDataArray operations;
        format->CollectByPath(operations, kOperationSection, kOperationSection);
        for (const int id : {kMethodRUID, kMethodName})
            for (const RefPtr<CExtendData> &operation : operations)
                if (EqualsNoCase(operation->GetString(id), nameOrRUID))
                    return operation.Get();
    }
    return model->FindOperation(nameOrRUID);
}
} // namespace

CModelClass *CPageParser::GetModelClass()
{
    if (m_modelClass || !m_ctrlFormat)
        return m_modelClass.Get();
    std::string templet;
    std::string classRUID;
    m_ctrlFormat->GetStringByPath(templet, kModelTempletSection, DataItem::formatID);
    if (templet.empty())
        m_ctrlFormat->GetStringByPath(classRUID, kModelClassSection, DataItem::RUID);
    if (templet.empty() && classRUID.empty())
        return nullptr;
    const RefPtr<CModelClass> model = MakeRef<CModelClass>(this);
    const std::int32_t loaded =
        !templet.empty() ? model->LoadByTemplet(templet, m_ctrlFormat->GetString(DataItem::formatID))
                         : model->LoadByClassRUID(FormatText("%s/format/system/form/%s.xml",
                                                             SystemAddress(GetSystemURL()).c_str(), classRUID.c_str()));
    if (loaded == -1)
    {
        std::string text;
        model->TakeErrorMessage(text);
        // A page whose class cannot be had still says why a call on it failed.
        SetErrorMessage(text.empty() ? "装载模型类失败" : text);
        return nullptr;
    }
    m_modelClass = model;
    return m_modelClass.Get();
}

CExtendData *CPageParser::FindModelOperation(const std::string &nameOrRUID)
{
    return m_modelClass ? FindOperationEntry(m_modelClass.Get(), nameOrRUID) : nullptr;
}

std::int32_t CPageParser::CallModelOperation(const std::string &nameOrRUID, CExtendData *callParameters)
{
    SetErrorMessage(std::string());
    if (GetModelClass() == nullptr)
    {
        // A failed load has already said why.
        if (GetErrorMessage().empty())
            SetErrorMessage(FormatText("页面没有模型类，不能调用方法：%s", nameOrRUID.c_str()));
        return -1;
    }
    CExtendData *operation = FindModelOperation(nameOrRUID);
    if (operation == nullptr)
    {
        SetErrorMessage(FormatText("模型类中没有要调用的方法：%s", nameOrRUID.c_str()));
        return -1;
    }
    // Keeps the flow should the operation load another model class meanwhile.
    const RefPtr<CModelClass> keep = m_modelClass;
    const RefPtr<CExtendData> flow = AdoptRef(operation->FindChild(DataItem::ProgramFlowSection));
    return RunProgramFlow(this, flow ? flow.Get() : operation, callParameters, nullptr);
}

std::int32_t CPageParser::ExecutePageMethodStatement(CBase *, std::int32_t statementNumber, CExtendData *flow,
                                                     CExtendData *flowParameters, CExtendData *localVariables)
{
    return ExecuteMethodCall(statementNumber, flow, flowParameters, localVariables);
}

std::int32_t CPageParser::ExecuteMethodCall(std::int32_t statementNumber, CExtendData *flow,
                                            CExtendData *flowParameters, CExtendData *localVariables)
{
    const RefPtr<CExtendData> statement = AdoptRef(flow != nullptr ? flow->GetChildAt(statementNumber) : nullptr);
    std::string name;
    if (statement)
    {
        name = statement->GetString(kMethodRUID);
        if (name.empty())
            name = statement->GetString(kMethodName);
    }
    if (name.empty())
    {
        SetErrorMessage(FormatText("程序流程的第 %d 个语句没有定义要调用的方法名称", statementNumber));
        return -1;
    }
    const RefPtr<CExtendData> definitions = AdoptRef(statement->FindChild(callparam::kParameterSection));
    const RefPtr<CExtendData> targets = AdoptRef(statement->FindChild(DataItem::TargetSection));
    std::int32_t result = 0;
    RefPtr<CExtendData> callParameters;
    try
    {
        callParameters =
            AdoptRef(BuildCallParameters(definitions.Get(), flowParameters, localVariables, result, nullptr));
    }
    catch (const CThrow &failure)
    {
        SetErrorMessage(failure.GetErrorText());
        return failure.GetErrorCode() != 0 ? failure.GetErrorCode() : -1;
    }
    if (result != 0)
        return result;
    // Calls on listed target objects are not made.
    if (targets && targets->GetChildCount() > 0)
        return 0;
    return CallModelOperation(name, callParameters.Get());
}
