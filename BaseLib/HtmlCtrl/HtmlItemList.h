#pragma once

// The item list of a control format (an ItemSection of ItemSection entries) as (value, text) choices: a
// static entry ('S') gives its bindingValue and the text its expression yields (or its two value
// expressions, when it has them); an expression entry ('P') yields "value|text" pieces joined by "、".
// Expressions are evaluated by the control that shows the list.

#include <string>
#include <utility>
#include <vector>

class CBase;
class CExtendData;

namespace htmlitems
{
constexpr int kItemSection = 71003;
constexpr int kItemType = 51010;

using Choice = std::pair<std::string, std::string>;

std::vector<Choice> SplitChoices(const std::string &list);
std::vector<Choice> ReadItemList(CBase &evaluator, CExtendData *format);
// The choices of one entry: one for a static entry, the pieces of an expression entry, none for others.
std::vector<Choice> EntryChoices(CBase &evaluator, CExtendData *entry);
// The choices an expression entry ('P') yields for the evaluator.
std::vector<Choice> ExpressionChoices(CBase &evaluator, CExtendData *entry);
// Appends a static entry with value and text to the format's item list (created when absent).
void AppendStaticItem(CExtendData *format, const std::string &value, const std::string &text);
// Makes the entry a static entry with value and text.
void FillStaticItem(CExtendData *entry, const std::string &value, const std::string &text);
// Empties the format's item list (created when absent).
void ClearItemList(CExtendData *format);
} // namespace htmlitems
