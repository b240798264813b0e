/*
 * Numeric keys for the values and sections of the data trees that the form controls and the server
 * exchange. Writer and reader must use the same number, so changing one here breaks replies and
 * formats that carry the old number.
 */
#pragma once

// Item and section ids the form-side controls read from their formats and write into their data.

namespace formctrl
{
constexpr int kRuid = 10;
constexpr int kUrl = 50;
constexpr int kCharData = 100;
constexpr int kInt1Data = 101;
constexpr int kStringData = 105;
constexpr int kBoolData = 106;
constexpr int kNewValue = 151;
constexpr int kExternalName = 153;
constexpr int kSql = 3001;
// Its meaning depends on the direction: the form list sends the records per page under this id and
// reads the total number of records from it in the reply.
constexpr int kRecordCount = 3003;
constexpr int kFieldName = 3010;
constexpr int kFieldValue = 3015;
constexpr int kDataSourceID = 3020;
constexpr int kCtrlID = 5001;
constexpr int kCtrlType = 5002;
constexpr int kFormatID = 5053;
constexpr int kFormatName = 5056;
constexpr int kDsType = 5059;
constexpr int kParamName = 5071;
constexpr int kMessageType = 5300;
constexpr int kLoadType = 50005;
constexpr int kOuterHtml = 50027;
constexpr int kPageNo = 52403;
constexpr int kInsideControlID = 52404;

// From here to the end of the block the ids name sections, which hold the values above.
constexpr int kRootSection = 20015;
constexpr int kUrlSection = 20020;
constexpr int kFieldValueSection = 23002;
constexpr int kRecordSetSection = 23004;
constexpr int kFieldPropertySection = 23009;
constexpr int kTablePropertySection = 23010;
constexpr int kFilterSection = 23014;
constexpr int kExpressionSection = 23030;
constexpr int kDataDictionarySection = 25006;
constexpr int kMasterTableSection = 25007;
constexpr int kCallParameterSection = 25009;
constexpr int kAreaSection = 25014;
constexpr int kConditionSection = 25020;
constexpr int kCtrlFormatSection = 25024;
constexpr int kMessageMapSection = 25100;
constexpr int kProgramFlowSection = 25200;
constexpr int kControlSection = 70001;
constexpr int kControlDataSection = 70002;
constexpr int kItemSection = 71003;
constexpr int kPageSection = 72402;
// Call parameters lie at kParameterSection, kInputSection, kParameterSection: this id occurs at
// two levels of one path.
constexpr int kParameterSection = 85010;
constexpr int kInputSection = 85015;

// Value kinds of call parameters.
constexpr int kSectionValue = '<';
constexpr int kObjectValue = 'F';
} // namespace formctrl
