#pragma once

// Conditions over extend data: a condition section (FilterSection) holds one entry section per condition,
// each with the relation (relativeOperator), the connector that joins it to the entries after it
// (logicalOperator) and the operand (fieldValue: a holder of a simple item whose id names the field to
// test and whose value is the value to compare with).

#include <string>

#include "BaseLib/Core/ExtendDataSection.h"

namespace condition
{
constexpr int kFilterSection = 23014;
constexpr int kRelation = 3031;
constexpr int kConnector = 3032;
constexpr int kOperand = 3015;
} // namespace condition

enum ConditionRelation
{
    RelationEqual = 0,
    RelationGreater = 1,
    RelationGreaterOrEqual = 2,
    RelationLess = 3,
    RelationLessOrEqual = 4,
    RelationNotEqual = 5,
    RelationContains = 6,
    RelationNotContains = 7,
    RelationBeginsWith = 61,
    RelationNotBeginsWith = 62,
    RelationEndsWith = 63,
    RelationNotEndsWith = 64,
    ConnectorAnd = 10,
    ConnectorOr = 11,
};

// Display name and SQL text of a relation or connector code; unknown codes give empty texts.
void GetRelationName(int code, std::string &text);
void RelationToSqlText(int code, std::string &text);
// The code of an SQL operator text, compared without case; -1 for an unknown text. A null or empty text
// leaves the code as it was.
void SqlTextToRelation(const char *text, int &code);

// The id of an item written as a decimal id or as "DataType.itemName"; -1 when it names nothing.
int ResolveItemText(const std::string &text);

class CExtendDataCondition : public CBase
{
public:
    CExtendDataCondition();
    ~CExtendDataCondition() override;

    // The operand value is converted by the dictionary type of the id; an unconvertible text raises CThrow.
    void AddTextCondition(int id, const std::string &value, int relation, int connector);
    void AddCharCondition(int id, char value, int relation, int connector);
    void AddIntCondition(int id, int value, int relation, int connector);
    // Appends the conditions of a text such as "[@3010 = 'abc'][@DataSource.fieldLen > '3']", each joined
    // with "and". A bracket whose item is unknown or whose operator is not a relation is skipped; parsing
    // stops at the first bracket that is not closed.
    void ParseText(const std::string &text);
    // No reference added.
    CExtendDataSection *GetSection() const { return m_section.Get(); }
    void RemoveAll();

private:
    // A new entry with relation and connector, and its operand holder (null when the id names a section).
    CExtendData *AddEntry(int id, int relation, int connector, RefPtr<CExtendDataRef> &holder);

    RefPtr<CExtendDataSection> m_section;
};
