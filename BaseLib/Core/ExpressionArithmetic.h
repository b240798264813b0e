#pragma once

// The value rules of expressions and conditions, for code that walks an expression's items itself (the
// program-flow executor keeps its expressions resolved between runs). Throws CThrow as the evaluator does.

#include <cstdint>
#include <string>

// Folds the right operand into the running value by the operator ('+', '-', '*', '/'; others leave it).
void CombineExpressionValues(char op, std::string &left, int &type, const std::string &right, int rightType);
// 0 with the comparison's sign, -2 when a numeric comparison is impossible.
int CompareExpressionOperands(const std::string &left, int leftType, const std::string &right, int rightType,
                              int &comparison);
// Whether the relation holds for the comparison; known is false for an unknown relation.
bool ExpressionRelationHolds(int relation, int comparison, bool &known);

// The same rules for two integers, whose texts are their decimal forms: false when the result is no integer
// (the texts are joined) and the text rules have to answer.
bool CombineExpressionIntegers(char op, std::int64_t &left, int &type, std::int64_t right, int rightType);
// As CompareExpressionOperands; false when the texts are compared as texts.
bool CompareExpressionIntegers(std::int64_t left, int leftType, std::int64_t right, int rightType, int &comparison);
