#pragma once

// Pieces the parser tests share: a window parser whose system address, control values, dialogs and
// family bodies a test sets, builders of control formats and call records, and an event pump.

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLibEx/Parser/FormParser.h"

namespace parsertest
{
// Runs the page thread's queued calls until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()> &condition, int milliseconds = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class TestParser : public CWindowParser
{
public:
    std::string GetSystemURL() override { return systemURL.empty() ? CWindowParser::GetSystemURL() : systemURL; }
    // Control values ('T' items: ctrlID 5001) as the page's controls would give them: binding values, and
    // any data item of the controls named here.
    std::int32_t CalcExpressionItem(char kind, CBase *flow, CExtendData *item, std::string &text, std::int32_t &type,
                                    CExtendData *parameters, CExtendData *locals) override
    {
        const std::string control = item->GetString(DataItem::ctrlID);
        if (kind != 'T' || (controls.count(control) == 0 && item->GetString(DataItem::stringData) != "bindingValue"))
            return CWindowParser::CalcExpressionItem(kind, flow, item, text, type, parameters, locals);
        // "tick" never gives the same value twice.
        text = control == "tick" ? std::to_string(++ticks) : controls[control];
        return 0;
    }
    int Alert(const std::string &text) override
    {
        alerts.push_back(text);
        return 0;
    }
    int ConfirmBox(const std::string &text, int &accepted) override
    {
        alerts.push_back(text);
        accepted = confirmAnswer;
        return hasWindow ? 0 : -1;
    }
    std::int32_t InvokeFamilyFunction(int index, CBase *, const std::string &name, CExtendData *, CExtendData *,
                                      CExtendData *, std::int32_t, CBase *) override
    {
        reached.push_back(std::to_string(index) + ":" + name);
        return 0;
    }
    std::int32_t ExecLocalOperation(CBase *, std::int32_t operation, CExtendData *, CExtendData *,
                                    CExtendData *) override
    {
        reached.push_back("local:" + std::to_string(operation));
        return 0;
    }
    std::int32_t ExecCustomOperation(CExtendData *) override
    {
        reached.push_back("custom");
        return 0;
    }
    std::int32_t ExecSystemOperation(CBase *caller, std::int32_t operation, CExtendData *record, CExtendData *statement,
                                     CExtendData *parameters, CExtendData *locals) override
    {
        operations.push_back(operation);
        return CWindowParser::ExecSystemOperation(caller, operation, record, statement, parameters, locals);
    }
    std::int32_t OnParametersChanged(CParser *source, CBase *other, CExtendData *changed, CTransaction *transaction,
                                     std::int32_t kind) override
    {
        ++notified;
        return CWindowParser::OnParametersChanged(source, other, changed, transaction, kind);
    }
    std::int32_t OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        ++recordEvents;
        lastRecordEvent = KeepRef(record);
        return CWindowParser::OnRecordDeleted(kind, source, other, record);
    }
    std::int32_t OnFilterChanged() override
    {
        ++reloads;
        return 0;
    }

    std::string systemURL;
    std::map<std::string, std::string> controls;
    std::vector<std::string> alerts;
    std::vector<std::string> reached;
    std::vector<int> operations;
    int confirmAnswer = 1;
    int ticks = 0;
    int reloads = 0;
    int notified = 0;
    int recordEvents = 0;
    bool hasWindow = true;
    RefPtr<CExtendData> lastRecordEvent;
};

// A test parser that runs the system functions themselves rather than recording them, called by name.
class FamilyParser : public TestParser
{
public:
    std::int32_t InvokeFamilyFunction(int index, CBase *caller, const std::string &name, CExtendData *callRecord,
                                      CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                      CBase *runningFlow) override
    {
        return CWindowParser::InvokeFamilyFunction(index, caller, name, callRecord, flowParameters, localVariables,
                                                   flag, runningFlow);
    }
    std::int32_t Call(const std::string &name, CExtendData *callRecord)
    {
        return InvokeMethod(this, name, callRecord, nullptr, nullptr, 0, nullptr);
    }
};

inline RefPtr<CExtendDataSection> NewSection(int id)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}

// An expression of one data item of a kind: 'T' a control's data item ("control.item", the binding value
// when only the control is named), 'D' parameter (paramName), 'P' field.
inline void AddItem(CExtendData *expression, char kind, const std::string &name)
{
    CExtendData *item = expression->AddSection(DataItem::FieldProperty);
    item->AddCharItem(DataItem::parameterType, kind);
    if (kind == 'T')
    {
        const std::size_t dot = name.find('.');
        item->AddStringItem(DataItem::ctrlID, name.substr(0, dot).c_str());
        item->AddStringItem(DataItem::stringData,
                            dot == std::string::npos ? "bindingValue" : name.substr(dot + 1).c_str());
    }
    else if (kind == 'D')
        item->AddStringItem(DataItem::paramName, name.c_str());
    else if (kind == 'P')
        item->AddStringItem(DataItem::fieldName, name.c_str());
    else
        item->AddStringItem(DataItem::fieldName, name.c_str());
}

// Statement 2 (assignment) of a parser parameter from a control's value; without a name when empty.
inline void AssignParameter(CExtendData *flow, const std::string &name, const std::string &control)
{
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 2);
    CExtendData *target = statement->AddSection(DataItem::FieldProperty);
    target->AddCharItem(DataItem::fieldType, 'D');
    if (!name.empty())
        target->AddStringItem(DataItem::paramName, name.c_str());
    AddItem(statement->AddSection(DataItem::ExpressionSection), 'T', control);
}

// A format with formatID and formatName and its declared parameter section.
inline RefPtr<CExtendDataSection> NewFormat(const std::string &id, const std::string &name)
{
    RefPtr<CExtendDataSection> format = NewSection(DataItem::CtrlFormatSection);
    format->AddStringItem(DataItem::formatID, id.c_str());
    format->AddStringItem(DataItem::formatName, name.c_str());
    return format;
}

// Declares an input parameter; with an expression of one item when kind is given.
inline CExtendData *DeclareInput(CExtendData *format, const std::string &name, char kind = 0,
                                 const std::string &source = std::string())
{
    RefPtr<CExtendData> declared = AdoptRef(format->FindChild(parseritem::ParameterSection));
    CExtendData *section = declared ? declared.Get() : format->AddSection(parseritem::ParameterSection);
    RefPtr<CExtendData> inputs = AdoptRef(section->FindChild(parseritem::InputSection));
    CExtendData *list = inputs ? inputs.Get() : section->AddSection(parseritem::InputSection);
    CExtendData *definition = list->AddSection(parseritem::ParameterSection);
    definition->AddStringItem(DataItem::paramName, name.c_str());
    if (kind != 0)
        AddItem(definition->AddSection(DataItem::ExpressionSection), kind, source);
    return definition;
}

// A call record with text inputs and a number of output parameters (named "out0", "out1"...).
inline RefPtr<CExtendDataSection> CallRecord(const std::vector<std::string> &inputs, int outputs = 0)
{
    RefPtr<CExtendDataSection> record = NewSection(DataItem::RootSection);
    CExtendData *list = record->AddSection(parseritem::InputSection);
    for (const std::string &input : inputs)
    {
        CExtendData *parameter = list->AddSection(parseritem::ParameterSection);
        parameter->AddStringItem(DataItem::fieldValue, input.c_str());
    }
    if (outputs > 0)
    {
        CExtendData *outputList = record->AddSection(parseritem::OutputSection);
        for (int index = 0; index < outputs; ++index)
        {
            CExtendData *parameter = outputList->AddSection(parseritem::ParameterSection);
            parameter->AddStringItem(DataItem::paramName, ("out" + std::to_string(index)).c_str());
        }
    }
    return record;
}

// The values the call's output parameters hold.
inline std::vector<std::string> Outputs(CExtendData *record)
{
    std::vector<std::string> values;
    const RefPtr<CExtendData> outputs = AdoptRef(record->FindChild(parseritem::OutputSection));
    if (!outputs)
        return values;
    CExtendDataArray children;
    outputs->CollectChildren(parseritem::ParameterSection, children);
    for (const auto &child : children)
        values.push_back(child->GetString(DataItem::fieldValue));
    return values;
}

// The parser classes once for the whole test program; the "Parser" data type for every test (a test may
// have started the dictionary afresh).
inline void EnsureParserClasses()
{
    RegisterParserType();
    static const bool registered = [] {
        RegisterFormParserClasses();
        return true;
    }();
    (void)registered;
}
} // namespace parsertest
