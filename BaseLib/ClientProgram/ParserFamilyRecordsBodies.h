#pragma once

// The bodies of the record, event, site, login, message, workflow and component functions by name, and
// the small helpers they share. Each body reads its call as the page parser's other system functions do:
// inputs by position, one value delivered to every output parameter.

#include <cstdint>
#include <string>

#include "BaseLib/ClientProgram/ParserFamilies.h"

namespace recordfamily
{
// Forms: records written through the form pages, record events, new record ids, stored procedures and the
// permission filter (ParserFamilyRecordsForms.cpp, ParserFamilyRecordsEvents.cpp).
std::int32_t InsertRecord(FamilyCall &call);
std::int32_t UpdateRecord(FamilyCall &call);
std::int32_t DeleteRecord(FamilyCall &call);
std::int32_t SendUpdateRecordEvent(FamilyCall &call);
std::int32_t SendDeleteRecordEvent(FamilyCall &call);
std::int32_t SendInsertRecordEvent(FamilyCall &call);
std::int32_t GenerateRUID(FamilyCall &call);
std::int32_t CallDBProcedure(FamilyCall &call);
std::int32_t GetRecordRightFilter(FamilyCall &call);

// Site, paths, logins and the report window (ParserFamilyRecordsSite.cpp).
std::int32_t SetWebSite(FamilyCall &call);
std::int32_t GetSysSiteVirtualDir(FamilyCall &call);
std::int32_t GetSysSitePhysicalPath(FamilyCall &call);
std::int32_t PathRelativePathTo(FamilyCall &call);
std::int32_t Login(FamilyCall &call);
std::int32_t PageLogin(FamilyCall &call);
std::int32_t LoginByDialog(FamilyCall &call);
std::int32_t Print20Report(FamilyCall &call);

// Windows, links, toolbar events and instant messages (ParserFamilyRecordsWindows.cpp).
std::int32_t OpenLink(FamilyCall &call);
std::int32_t FireEvent(FamilyCall &call);
std::int32_t SendRTI(FamilyCall &call);
std::int32_t OpenRTI(FamilyCall &call);
std::int32_t DeleteRTIRecord(FamilyCall &call);
std::int32_t DeleteRTIFlag(FamilyCall &call);

// Workflow, flows held in parameters, objects, XML node texts and component properties
// (ParserFamilyRecordsWorkflow.cpp).
std::int32_t CreateWFInstance(FamilyCall &call);
std::int32_t RefuseSystemCall(FamilyCall &call);
std::int32_t ExecCtrlFmtScript(FamilyCall &call);
std::int32_t CreateBaseObject(FamilyCall &call);
std::int32_t GetXMLNodeText(FamilyCall &call);
std::int32_t CallParserMethod(FamilyCall &call);
std::int32_t GetCOMAllProperty(FamilyCall &call);

// Shared helpers.
// Input parameter text (empty when the call has fewer parameters).
std::string InputText(FamilyCall &call, int position);
// The object that evaluates the call's expressions and runs its flows: the caller, or the parser.
CBase &Evaluator(FamilyCall &call);
// The parser's error text and -1.
std::int32_t Fail(FamilyCall &call, const std::string &message);
// Delivers an object to every output parameter of the call (nothing without an OutputSection).
void DeliverObject(FamilyCall &call, CBase *object);
} // namespace recordfamily

namespace recordfamily
{
// Sections of the "Parser" data type the bodies read.
constexpr int kFunctionSection = 85120;
constexpr int kPropertySection = 85002;
} // namespace recordfamily
