/*
 * Gives names to the numeric ids by which flow code finds the parts of a record. Simple fields and
 * whole sections share one set of numbers and go to the same lookups such as FindChild, so a
 * constant does not tell which accessor fits.
 */
#pragma once

// Item ids of program-flow records that the executor reads.

namespace flowitem
{
constexpr int kRuid = 10;
constexpr int kCharData = 100;
constexpr int kInt1Data = 101;
constexpr int kExternalName = 153;
constexpr int kResultCode = 249;
constexpr int kComment = 802;
constexpr int kCommentText = 993;
constexpr int kFieldType = 3011;
constexpr int kFieldValue = 3015;
constexpr int kValueMode = 3027;
constexpr int kParameterType = 3040;
constexpr int kAsyncFlag = 5068;
// On a declaration this holds the new variable's name; on general statements and method calls it
// names the variable that receives the result.
constexpr int kParamName = 5071;
constexpr int kStatementType = 5350;
constexpr int kStructType = 5360;
constexpr int kMethodName = 65001;
constexpr int kRecordSetSection = 23004;
constexpr int kFieldProperty = 23009;
constexpr int kDefaultValueSection = 23012;
constexpr int kExpressionSection = 23030;
constexpr int kErrorSection = 20012;
constexpr int kReplySection = 20015;
constexpr int kResultSection = 20017;
constexpr int kGeneralSection = 20100;
constexpr int kElementSection = 20101;
constexpr int kConditionSection = 25020;
constexpr int kProgramFlowSection = 25200;
constexpr int kStatementSection = 25210;
constexpr int kControlStructSection = 25260;
constexpr int kOperationSection = 85100;
} // namespace flowitem
