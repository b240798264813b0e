#pragma once

// Stand-ins for the form side of program flows: a window parser with controls, user functions and a
// model, a sub-window control, and a small executor that runs assignment (2) and call (40) statements the
// way the form side's executor hands them to the owner, stopping at the first failure.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport
{

// The statement items the parser layer registers at start-up.
inline void RegisterStatementItems()
{
    CExtendDataDictionarySection *type = RegisterControlDataType("FlowStatement", 65001, 65010, 85300, 85301);
    AddItem(type, 65001, "methodName", BaseType::String);
    AddItem(type, 65002, "methodID", BaseType::Int4);
    AddItem(type, 65003, "methodPosition", BaseType::Char);
    AddItem(type, 65004, "methodRUID", BaseType::String);
    AddSectionItem(type, 85300, "ModelTempletSection");
}

struct MethodCall
{
    std::string parser;
    std::string method;
    int operation = -1;
    std::vector<std::string> parameterTexts;
};

class FlowParser : public CParser
{
public:
    explicit FlowParser(std::string name, std::vector<MethodCall> *calls) : m_calls(calls) { m_name = std::move(name); }

    CDesktopInfo *GetDesktopInfo() override { return &m_desktop; }
    CExtendData *GetCtrlFormat() override { return m_format.Get(); }
    bool IsParserType(int type) override { return type == kWindowParserType; }
    std::string GetDesktopID() override { return "DESK-1"; }
    CBase *FindControl(const std::string &name, int) override
    {
        for (auto &[controlName, control] : m_controls)
            if (EqualsNoCase(controlName, name))
                return control;
        return nullptr;
    }
    std::int32_t GetCachedFormat(const std::string &ruid, std::string &, RefPtr<CExtendData> &holder) override
    {
        auto found = m_functions.find(ruid);
        if (found == m_functions.end())
            return CParser::GetCachedFormat(ruid, m_unused, holder);
        holder = found->second;
        return 0;
    }
    void GetUserFunctionRUID(const std::string &, const std::string &, const std::string &name,
                             std::string &ruid) override
    {
        auto found = m_modelFunctions.find(name);
        ruid = found == m_modelFunctions.end() ? std::string() : found->second;
    }
    std::int32_t InvokeMethod(CBase *, const std::string &method, CExtendData *parameters, CExtendData *, CExtendData *,
                              std::int32_t, CBase *) override
    {
        Record(method, -1, parameters);
        if (method == "Throw")
            throw 42;
        if (method == "Fail")
        {
            SetErrorMessage("数据库连接断开");
            return Failure;
        }
        return Success;
    }
    std::int32_t ExecSystemOperation(CBase *, std::int32_t operation, CExtendData *parameters, CExtendData *,
                                     CExtendData *, std::int32_t) override
    {
        Record(std::string(), operation, parameters);
        return Success;
    }

    void AddControl(const std::string &name, CBase *control) { m_controls.emplace_back(name, control); }
    void AddFunction(const std::string &ruid, CExtendData *flow) { m_functions[ruid] = KeepRef(flow); }
    void AddModelFunction(const std::string &name, const std::string &ruid) { m_modelFunctions[name] = ruid; }
    void SetFormat(CExtendData *format) { m_format = KeepRef(format); }

private:
    void Record(const std::string &method, int operation, CExtendData *parameters)
    {
        MethodCall call{m_name, method, operation, {}};
        for (int index = 0; CExtendData *parameter = GetCallParameter(index, parameters); ++index)
            call.parameterTexts.push_back(parameter->GetString(callparam::kFieldValue));
        m_calls->push_back(call);
    }

    std::vector<MethodCall> *m_calls;
    CDesktopInfo m_desktop;
    RefPtr<CExtendData> m_format;
    std::vector<std::pair<std::string, CBase *>> m_controls;
    std::map<std::string, RefPtr<CExtendData>> m_functions;
    std::map<std::string, std::string> m_modelFunctions;
    std::string m_unused;
};

class FakeControl : public CFlowTargetControl
{
public:
    FakeControl(int type, CParser *page) : m_type(type), m_page(page) {}
    int CheckCtrlType(int type) override { return type == m_type ? 0 : -1; }
    CParser *GetSubParser() override { return m_page; }

private:
    int m_type;
    CParser *m_page;
};

// Runs assignment statements (a FieldProperty with the target kind in fieldType and an expression, or a
// ParameterSection whose value goes out as an output parameter) and call statements; stops at -1.
class SmallProgramFlow : public CProgramFlowExecutor
{
public:
    SmallProgramFlow(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *parameters, CExtendData *locals)
        : m_owner(owner), m_caller(caller != nullptr ? caller : owner), m_flow(KeepRef(flow)),
          m_parameters(KeepRef(parameters)), m_locals(KeepRef(locals))
    {
    }

    static CProgramFlowExecutor *Create(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *parameters,
                                        CExtendData *locals, CBase *)
    {
        return new SmallProgramFlow(owner, caller, flow, parameters, locals);
    }

    std::int32_t Execute() override
    {
        for (int index = 0; index < m_flow->GetChildCount(); ++index)
        {
            const RefPtr<CExtendData> statement = AdoptRef(m_flow->GetChildAt(index));
            int type = 0;
            statement->GetInt(5350, type, 0);
            std::int32_t result = 0;
            if (type == 2)
                result = Assign(index, statement.Get());
            else if (type == 40)
                result = m_owner->ExecuteStatement(m_caller, index, m_flow.Get(), m_parameters.Get(), m_locals.Get(), 0,
                                                   this);
            if (result == Failure)
            {
                m_owner->TakeErrorMessage(m_errorText);
                SetErrorMessage(m_errorText);
                return Failure;
            }
        }
        return Success;
    }

private:
    std::int32_t Assign(int index, CExtendData *statement)
    {
        if (const RefPtr<CExtendData> definition = AdoptRef(statement->FindChild(callparam::kParameterSection)))
        {
            const RefPtr<CExtendData> output = AdoptRef(definition->Clone());
            std::string text;
            std::int32_t type = 7;
            m_caller->EvaluateExpression(AdoptRef(output->FindChild(23030)).Get(), this, text, type, m_parameters.Get(),
                                         m_locals.Get());
            output->SetString(callparam::kFieldValue, text);
            RefPtr<CExtendData> outputs = AdoptRef<CExtendData>(new CExtendDataSection());
            outputs->SetID(callparam::kOutputSection);
            outputs->AddChild(output.Get());
            return m_owner->SetOutputParameters(outputs.Get(), m_parameters.Get(), m_locals.Get());
        }
        const RefPtr<CExtendData> target = AdoptRef(statement->FindChild(23009));
        char kind = 0;
        if (target)
            target->GetChar(3011, kind, 0);
        std::string text;
        std::int32_t type = 7;
        if (m_caller->EvaluateExpression(AdoptRef(statement->FindChild(23030)).Get(), this, text, type,
                                         m_parameters.Get(), m_locals.Get()) == Failure)
        {
            m_owner->SetErrorMessage("赋值表达式错误");
            return Failure;
        }
        return m_owner->ExecuteAssignment(m_caller, kind, text, index, m_flow.Get(), m_parameters.Get(),
                                          m_locals.Get());
    }

    CBase *m_owner;
    CBase *m_caller;
    RefPtr<CExtendData> m_flow;
    RefPtr<CExtendData> m_parameters;
    RefPtr<CExtendData> m_locals;
    std::string m_errorText;
};

} // namespace testsupport
