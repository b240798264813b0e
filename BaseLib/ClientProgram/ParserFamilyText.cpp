/*
 * Ties the names of the text functions to the code that carries them out, in one constant table
 * handed out through a single accessor. The targets share one shape, taking a FamilyCall by
 * reference and returning a 32-bit result, so a caller can run an entry without knowing which one
 * it is. Nothing is computed or registered at run time.
 */
#include "BaseLib/ClientProgram/ParserFamilies.h"
#include "BaseLib/ClientProgram/ParserFamilyTextFunctions.h"

namespace
{
// A new function needs its declaration in the textfamily header as well as a row here, since the
// row takes its address.
constexpr FamilyFunctionEntry kTextFunctions[] = {
    {"EncodeUTF8", &textfamily::EncodeUTF8},
    {"SplitString", &textfamily::SplitString},
    {"SubString", &textfamily::SubString},
    {"FindSubString", &textfamily::FindSubString},
    {"InsertSubString", &textfamily::InsertSubString},
    {"RemoveSubString", &textfamily::RemoveSubString},
    {"ReplaceString", &textfamily::ReplaceString},
    {"ParseFilePath", &textfamily::ParseFilePath},
    {"SScanf", &textfamily::SScanf},
    {"ConvertIPToComparable", &textfamily::ConvertIPToComparable},
    {"GetCtrlFmtAttrValue", &textfamily::GetCtrlFmtAttrValue},
    {"SetCtrlFmtAttrValue", &textfamily::SetCtrlFmtAttrValue},
    {"SelectCtrlFmtNode", &textfamily::SelectCtrlFmtNode},
    {"ReplaceCtrlFmtNodeChildren", &textfamily::ReplaceCtrlFmtNodeChildren},
    {"ForeachExtendDataCollection", &textfamily::ForeachExtendDataCollection},
    {"CreateCtrlFmtNode", &textfamily::CreateCtrlFmtNode},
    {"UploadCtrlFmtToURL", &textfamily::UploadCtrlFmtToURL},
    {"SaveCtrlFmtToFile", &textfamily::SaveCtrlFmtToFile},
    {"UploadCtrlFmtToField", &textfamily::UploadCtrlFmtToField},
    {"LoadCtrlFmtFromURL", &textfamily::LoadCtrlFmtFromURL},
    {"LoadCtrlFmtFromField", &textfamily::LoadCtrlFmtFromField},
    {"UploadFileToURL", &textfamily::UploadFileToURL},
    {"UploadFileToDB", &textfamily::UploadFileToDB},
    {"TravelDir", &textfamily::TravelDir},
    {"ReadFileContent", &textfamily::ReadFileContent},
    {"ExecScript", &textfamily::ExecScript},
    {"ExecVBS", &textfamily::ExecVBS},
    {"ExecVBSFile", &textfamily::ExecVBSFile},
};
} // namespace

FamilyTable TextFunctionFamily()
{
    // The array has static storage, so the result may refer to it for as long as the program runs.
    return kTextFunctions;
}
