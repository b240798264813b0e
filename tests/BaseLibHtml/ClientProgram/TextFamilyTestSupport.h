#pragma once

// A window parser whose family functions run for real, and a way to call one by name with text inputs
// and a number of output parameters.

#include <string>
#include <vector>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"

namespace texttest
{
class FamilyParser : public parsertest::TestParser
{
public:
    std::int32_t InvokeFamilyFunction(int index, CBase *caller, const std::string &name, CExtendData *record,
                                      CExtendData *flowParameters, CExtendData *locals, std::int32_t flag,
                                      CBase *runningFlow) override
    {
        return CPageParser::InvokeFamilyFunction(index, caller, name, record, flowParameters, locals, flag,
                                                 runningFlow);
    }
};

struct CallResult
{
    std::int32_t result = 0;
    std::vector<std::string> outputs;
    std::string error;
};

inline CallResult Call(FamilyParser &parser, const std::string &name, CExtendData *record)
{
    parser.SetErrorMessage("");
    CallResult answer;
    answer.result = parser.InvokeMethod(&parser, name, record, nullptr, nullptr, 0, nullptr);
    answer.outputs = parsertest::Outputs(record);
    answer.error = parser.GetErrorMessage();
    return answer;
}

inline CallResult Call(FamilyParser &parser, const std::string &name, const std::vector<std::string> &inputs,
                       int outputs = 1)
{
    const RefPtr<CExtendDataSection> record = parsertest::CallRecord(inputs, outputs);
    return Call(parser, name, record.Get());
}

// The input parameter at a position of a call record (made by CallRecord).
inline CExtendData *Input(CExtendData *record, int position)
{
    return GetCallParameter(position, record);
}

// The object an output parameter holds.
inline CExtendData *OutputNode(CExtendData *record, int position)
{
    const RefPtr<CExtendData> outputs = AdoptRef(record->FindChild(parseritem::OutputSection));
    if (!outputs)
        return nullptr;
    const RefPtr<CExtendData> parameter = AdoptRef(outputs->GetChildAt(position));
    CBase *object = nullptr;
    if (parameter)
        parameter->GetObject(DataItem::fieldValue, object, nullptr);
    return dynamic_cast<CExtendData *>(object);
}

// A flow executor that records, for every run, the texts of the named parameters it was given (by
// name) and, when set, the object of the first output of a watched call record; a run fails when the
// parameter "subString" (or "fileName") holds "stop".
struct FlowRun
{
    std::map<std::string, std::string> parameters;
    CExtendData *watchedObject = nullptr;
};

inline std::vector<FlowRun> &FlowRuns()
{
    static std::vector<FlowRun> runs;
    return runs;
}

inline CExtendData *&WatchedRecord()
{
    static CExtendData *record = nullptr;
    return record;
}

class RecordingFlow : public CProgramFlowExecutor
{
public:
    explicit RecordingFlow(CExtendData *parameters) : m_parameters(parameters) {}
    std::int32_t Execute() override
    {
        FlowRun run;
        bool stop = false;
        if (m_parameters != nullptr)
        {
            CExtendDataArray children;
            m_parameters->CollectChildren(callparam::kParameterSection, children);
            for (const RefPtr<CExtendData> &child : children)
            {
                const std::string name = child->GetString(DataItem::paramName);
                const std::string value = child->GetString(DataItem::fieldValue);
                run.parameters[name] = value;
                stop = stop || ((name == "subString" || name == "fileName") && value == "stop");
            }
        }
        if (WatchedRecord() != nullptr)
            run.watchedObject = OutputNode(WatchedRecord(), 0);
        FlowRuns().push_back(run);
        if (stop)
            SetErrorMessage("flow stopped");
        return stop ? -1 : 0;
    }
    static CProgramFlowExecutor *Create(CBase *, CBase *, CExtendData *, CExtendData *parameters, CExtendData *,
                                        CBase *)
    {
        return new RecordingFlow(parameters);
    }

private:
    CExtendData *m_parameters;
};

// Installs the recording executor for a test's lifetime.
class RecordingFlows
{
public:
    RecordingFlows() : m_previous(GetProgramFlowExecutorFactory())
    {
        FlowRuns().clear();
        WatchedRecord() = nullptr;
        SetProgramFlowExecutorFactory(&RecordingFlow::Create);
    }
    ~RecordingFlows()
    {
        SetProgramFlowExecutorFactory(m_previous);
        WatchedRecord() = nullptr;
    }

private:
    ProgramFlowExecutorFactory m_previous;
};

// Puts a ProgramFlowSection into the input parameter at the position.
inline void AttachFlow(CExtendData *record, int position)
{
    Input(record, position)->AddSection(DataItem::ProgramFlowSection);
}
} // namespace texttest
