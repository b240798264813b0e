#pragma once

// The value rules of expressions and conditions, for code that walks an expression's items itself (the
// program-flow executor keeps its expressions resolved between runs). Throws CThrow as the evaluator does.

#include <string>

// Folds the right operand into the running value by the operator ('+', '-', '*', '/'; others leave it).
void CombineExpressionValues(char op, std::string &left, int &type, const std::string &right, int rightType);
// 0 with the comparison's sign, -2 when a numeric comparison is impossible.
int CompareExpressionOperands(const std::string &left, int leftType, const std::string &right, int rightType,
                              int &comparison);
// Whether the relation holds for the comparison; known is false for an unknown relation.
bool ExpressionRelationHolds(int relation, int comparison, bool &known);
