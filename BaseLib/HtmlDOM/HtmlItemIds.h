/*
 * Gives names to the numeric ids by which page object code asks records for their items and nested
 * sections, as HtmlQueryTexts.cpp does when it walks filters, order fields and expressions. The
 * numbers are keys into existing records, so changing one makes lookups miss the data without any
 * compile error.
 */
#pragma once

// Item and section ids of the form side's records that the page objects read (data items of
// expressions, query formats, change records, parser sections, dialog results).

namespace htmlitem
{
constexpr int kRuid = 10;
constexpr int kUrl = 50;
constexpr int kCharData = 100;
constexpr int kInt1Data = 101;
constexpr int kInt4Data = 102;
constexpr int kStringData = 105;
constexpr int kExternalName = 153;
constexpr int kResultCode = 249;
constexpr int kServerName = 366;
constexpr int kFieldName = 3010;
constexpr int kFieldValue = 3015;
constexpr int kDataSourceID = 3020;
// CalcFilterValues reads this as a character turned into a number: 0 makes a failed value
// expression fail the whole call, while other values let it go on.
constexpr int kErrorAction = 3024;
constexpr int kTableName = 3025;
constexpr int kValueMode = 3027;
constexpr int kParameterType = 3040;
constexpr int kCtrlID = 5001;
constexpr int kDsType = 5059;
constexpr int kParserType = 5058;
constexpr int kParamName = 5071;
constexpr int kParserCLSID = 5072;
constexpr int kParserREFIID = 5073;
constexpr int kLengthUnit = 5090;
constexpr int kStatementType = 5350;
constexpr int kMethodName = 65001;
constexpr int kMethodRUID = 65004;
constexpr int kPropertyName = 65005;

constexpr int kFieldValueSection = 23002;
constexpr int kDataSourceProperty = 23007;
// Used at two depths in ORDER BY formats: for the field record and for the name expression inside
// it.
constexpr int kFieldProperty = 23009;
constexpr int kTablePropertySection = 23010;
constexpr int kFilterSection = 23014;
constexpr int kOrderSection = 23016;
constexpr int kExpressionSection = 23030;
constexpr int kParserSection = 25004;
constexpr int kWidthSection = 25016;
constexpr int kHeightSection = 25017;
constexpr int kConditionSection = 25020;
constexpr int kProgramFlowSection = 25200;
constexpr int kStatementSection = 25210;
constexpr int kControlDataSection = 70002;
constexpr int kImgSection = 71004;
constexpr int kPropertySection = 85002;
constexpr int kParameterSection = 85010;
constexpr int kInputSection = 85015;
constexpr int kOutputSection = 85016;

// Base type of an object value.
constexpr int kBasePtrType = 70;
} // namespace htmlitem
