/*
 * Carries data between a call record and the functions that work on it: parameters are read by
 * position as text, number, node or flow, and results are written to the output parameters and
 * passed to the parser. Failures share one convention, an error text on the parser and -1, or
 * false from the path checks. Flows run on the caller when there is one, and its error text is
 * then moved to the parser, so the parser is where errors end up. Node pointers are borrowed from
 * the record, while flows come back as owned references.
 */
#include "BaseLib/ClientProgram/ParserFamilyTextSupport.h"

#include <cctype>
#include <climits>

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"

namespace textfamily
{
CExtendData *Param(const FamilyCall &call, int position)
{
    return GetCallParameter(position, call.callRecord);
}

bool HasParam(const FamilyCall &call, int position)
{
    return Param(call, position) != nullptr;
}

std::string ParamText(const FamilyCall &call, int position)
{
    CExtendData *parameter = Param(call, position);
    return parameter != nullptr ? parameter->GetString(DataItem::fieldValue) : std::string();
}

CExtendData *ParamNode(const FamilyCall &call, int position)
{
    CExtendData *parameter = Param(call, position);
    if (parameter == nullptr)
        return nullptr;
    // Starting from null lets dynamic_cast cover both cases: no object and an object of another
    // class each give null.
    CBase *object = nullptr;
    parameter->GetObject(DataItem::fieldValue, object, nullptr);
    return dynamic_cast<CExtendData *>(object);
}

RefPtr<CExtendData> ParamFlow(const FamilyCall &call, int position)
{
    CExtendData *parameter = Param(call, position);
    if (parameter == nullptr)
        return {};
    // A flow that is a direct child comes before one in the object value. FindChild results are
    // adopted, while the held node is only borrowed and needs KeepRef for a reference of its own.
    RefPtr<CExtendData> flow = AdoptRef(parameter->FindChild(DataItem::ProgramFlowSection));
    if (flow)
        return flow;
    if (CExtendData *held = ParamNode(call, position))
    {
        if (held->GetID() == DataItem::ProgramFlowSection)
            return KeepRef(held);
        return AdoptRef(held->FindChild(DataItem::ProgramFlowSection));
    }
    return {};
}

// Skips leading white space, takes one sign, reads digits and ignores what follows: " -12px" gives
// -12. When it returns false, value is untouched, so callers can preset a default.
bool ReadNumber(const std::string &text, std::int32_t &value)
{
    std::size_t at = 0;
    // The cast matters for bytes above 127, which may be negative as char and are then not valid
    // for isspace.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // A digit must follow the sign directly, so "-" and "- 5" are refused.
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    long long number = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        if (number <= INT_MAX)
            number = number * 10 + (text[at] - '0');
    if (negative)
        number = -number;
    value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<std::int32_t>(number);
    return true;
}

std::int32_t Fail(const FamilyCall &call, const std::string &message)
{
    call.parser.SetErrorMessage(message);
    return -1;
}

std::int32_t DeliverText(const FamilyCall &call, const std::string &text)
{
    return call.parser.DeliverToOutputs(call.callRecord, text, call.flowParameters, call.localVariables);
}

// The same object pointer goes into each output parameter. A call without a record or output
// section returns 0 with nothing delivered.
std::int32_t DeliverObject(const FamilyCall &call, CBase *object)
{
    if (call.callRecord == nullptr)
        return 0;
    const RefPtr<CExtendData> outputs = AdoptRef(call.callRecord->FindChild(parseritem::OutputSection));
    if (!outputs)
        return 0;
    CExtendDataArray children;
    outputs->CollectChildren(parseritem::ParameterSection, children);
    for (const RefPtr<CExtendData> &child : children)
        child->SetObject(DataItem::fieldValue, object);
    return call.parser.SetOutputParameters(outputs.Get(), call.flowParameters, call.localVariables);
}

CBase *FlowRunner(const FamilyCall &call)
{
    return call.caller != nullptr ? call.caller : static_cast<CBase *>(&call.parser);
}

std::int32_t RunFlowWith(const FamilyCall &call, CExtendData *flow, CExtendData *parameters)
{
    CBase *runner = FlowRunner(call);
    const std::int32_t result =
        runner->RunProgramFlowWithParameters(runner, flow, parameters, call.localVariables, call.runningFlow);
    // Only a separate runner has its error text moved; when the parser ran the flow itself, the
    // text is already in place.
    if (result == -1 && runner != &call.parser)
    {
        std::string text;
        runner->TakeErrorMessage(text);
        call.parser.SetErrorMessage(text);
    }
    return result;
}

RefPtr<CExtendData> NewFlowParameters()
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(parseritem::ParameterSection);
    return section;
}

void AddFlowParameter(CExtendData *section, const std::string &name, const std::string &value)
{
    AddCallParameterText(section, name, value);
}

bool CheckLocalPath(const FamilyCall &call, const std::string &path)
{
    std::string reason;
    if (CLocalAccessPolicy::Global().IsPathAllowed(path, reason))
        return true;
    call.parser.SetErrorMessage(reason);
    return false;
}
// Compares whole parts between slashes or backslashes, so "a/../b" is refused and "a..b/c" passes.
bool CheckSitePath(const FamilyCall &call, const std::string &path)
{
    std::size_t start = 0;
    // Equality is allowed because an empty last part starts at the size, where compare is still
    // valid. The last part sets start to size + 1, which ends the loop.
    while (start <= path.size())
    {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
        {
            call.parser.SetErrorMessage(FormatText("服务器上的路径（%s）不能指向上级目录", path.c_str()));
            return false;
        }
        start = end + 1;
    }
    return true;
}
} // namespace textfamily
