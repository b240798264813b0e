#pragma once

// The bodies of the text family's system functions, one group per source file; the family's table in
// ParserFamilyText.cpp names them.

#include <cstdint>
#include <string>

#include "BaseLib/ClientProgram/ParserFamilies.h"

namespace textfamily
{
// Texts: positions, lengths and counts are bytes of the system code page (a Chinese character is 2).
std::int32_t EncodeUTF8(FamilyCall &call);
std::int32_t SplitString(FamilyCall &call);
std::int32_t SubString(FamilyCall &call);
std::int32_t FindSubString(FamilyCall &call);
std::int32_t InsertSubString(FamilyCall &call);
std::int32_t RemoveSubString(FamilyCall &call);
std::int32_t ReplaceString(FamilyCall &call);

// Paths and scans.
std::int32_t ParseFilePath(FamilyCall &call);
std::int32_t SScanf(FamilyCall &call);
std::int32_t ConvertIPToComparable(FamilyCall &call);

// Control-format nodes.
std::int32_t GetCtrlFmtAttrValue(FamilyCall &call);
std::int32_t SetCtrlFmtAttrValue(FamilyCall &call);
std::int32_t SelectCtrlFmtNode(FamilyCall &call);
std::int32_t ReplaceCtrlFmtNodeChildren(FamilyCall &call);
std::int32_t ForeachExtendDataCollection(FamilyCall &call);
std::int32_t CreateCtrlFmtNode(FamilyCall &call);

// Control formats to and from their stores.
std::int32_t UploadCtrlFmtToURL(FamilyCall &call);
std::int32_t SaveCtrlFmtToFile(FamilyCall &call);
std::int32_t UploadCtrlFmtToField(FamilyCall &call);
std::int32_t LoadCtrlFmtFromURL(FamilyCall &call);
std::int32_t LoadCtrlFmtFromField(FamilyCall &call);

// Local files.
std::int32_t UploadFileToURL(FamilyCall &call);
std::int32_t UploadFileToDB(FamilyCall &call);
std::int32_t TravelDir(FamilyCall &call);
std::int32_t ReadFileContent(FamilyCall &call);

// Scripts.
std::int32_t ExecScript(FamilyCall &call);
std::int32_t ExecVBS(FamilyCall &call);
std::int32_t ExecVBSFile(FamilyCall &call);

// The pure text edits behind the string functions.
std::string SubStringOf(const std::string &text, std::int32_t start, std::int32_t length);
std::int32_t FindSubStringIn(const std::string &text, const std::string &what, std::int32_t start);
std::string InsertSubStringInto(const std::string &text, std::int32_t position, const std::string &insert);
std::string RemoveSubStringFrom(const std::string &text, std::int32_t start, std::int32_t count);
std::string ReplaceAll(const std::string &text, const std::string &what, const std::string &replacement);
} // namespace textfamily
