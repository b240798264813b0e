#pragma once

// What the text, node, format, file and script functions share: reading a call's parameters as texts,
// numbers or nodes, failing with a message, handing texts and objects to the output parameters, and
// running a flow that a parameter carries.

#include <cstdint>
#include <string>

#include "BaseLib/ClientProgram/ParserFamilies.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/RefPtr.h"


namespace textfamily
{
// The input parameter at the position (borrowed), or null.
CExtendData *Param(const FamilyCall &call, int position);
bool HasParam(const FamilyCall &call, int position);
// The parameter's text; empty when it is absent.
std::string ParamText(const FamilyCall &call, int position);
// The extend data a parameter holds as its object value; null when absent or not extend data.
CExtendData *ParamNode(const FamilyCall &call, int position);
// The ProgramFlowSection a parameter holds (as a child or as its object value), or null.
RefPtr<CExtendData> ParamFlow(const FamilyCall &call, int position);

// A decimal number at the start of the text, as "%d" reads it (clamped to 32 bits); false without one.
bool ReadNumber(const std::string &text, std::int32_t &value);

// Sets the parser's error text; -1.
std::int32_t Fail(const FamilyCall &call, const std::string &message);
// The text, or the object, in every output parameter of the call, then handed on.
std::int32_t DeliverText(const FamilyCall &call, const std::string &text);
std::int32_t DeliverObject(const FamilyCall &call, CBase *object);

// The object that runs the flows of a call: its caller, else the parser.
CBase *FlowRunner(const FamilyCall &call);
// Runs the flow with a parameter section from the caller; -1 moves the caller's error text to the parser.
std::int32_t RunFlowWith(const FamilyCall &call, CExtendData *flow, CExtendData *parameters);
// A new ParameterSection holding one named text parameter per pair, for a flow run.
RefPtr<CExtendData> NewFlowParameters();
void AddFlowParameter(CExtendData *section, const std::string &name, const std::string &value);

// Refuses a local path the policy does not allow, with its reason in the parser's error text.
bool CheckLocalPath(const FamilyCall &call, const std::string &path);
// Refuses a path on the site that climbs out of its folder (a ".." part), with the reason.
bool CheckSitePath(const FamilyCall &call, const std::string &path);
} // namespace textfamily
