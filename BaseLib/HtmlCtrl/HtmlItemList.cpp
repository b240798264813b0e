/*
 * Converts between a format's item entries and (value, text) pairs. ReadItemList walks the entries
 * and joins what EntryChoices gives for each, evaluating expressions through the control passed
 * in. AppendStaticItem and FillStaticItem write entries in the form EntryChoices reads back.
 */
#include "BaseLib/HtmlCtrl/HtmlItemList.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

namespace htmlitems
{
namespace
{
constexpr int kExtTypeSection = 25018;

// A holder without an expression section gives an empty text; the evaluation's result code is not
// looked at.
std::string Evaluate(CBase &evaluator, CExtendData *holder)
{
    std::string text;
    const RefPtr<CExtendData> expression = AdoptRef(holder->FindChild(DataItem::ExpressionSection));
    std::int32_t valueType = 0;
    if (expression)
        evaluator.EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr);
    return text;
}

// The returned pointer is borrowed: the local reference ends on return, and the section lives on
// as a child of the format.
CExtendData *ItemList(CExtendData *format)
{
    RefPtr<CExtendData> list = AdoptRef(format->FindChild(kItemSection));
    return list ? list.Get() : static_cast<CExtendData *>(format->AddSection(kItemSection));
}
} // namespace

// "1|One、2|Two|x、3" gives (1, One), (2, Two) and (3, 3): a piece without a bar serves as both
// value and text, and whatever follows a second bar is dropped. An empty list gives no choices,
// but a separator at the end adds an empty one.
std::vector<Choice> SplitChoices(const std::string &list)
{
    std::vector<Choice> items;
    if (list.empty())
        return items;
    const std::string separator = CHtmlCtrl::kListSeparator;
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t at = list.find(separator, from);
        const std::string piece = list.substr(from, at == std::string::npos ? std::string::npos : at - from);
        const std::size_t bar = piece.find('|');
        if (bar == std::string::npos)
            items.emplace_back(piece, piece);
        else
        {
            const std::size_t end = piece.find('|', bar + 1);
            items.emplace_back(piece.substr(0, bar),
                               piece.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1));
        }
        if (at == std::string::npos)
            break;
        // The separator can be several bytes long, so its whole length is skipped.
        from = at + separator.size();
    }
    return items;
}

std::vector<Choice> ReadItemList(CBase &evaluator, CExtendData *format)
{
    std::vector<Choice> choices;
    if (format == nullptr)
        return choices;
    const RefPtr<CExtendData> list = AdoptRef(format->FindChild(kItemSection));
    if (!list)
        return choices;
    CExtendDataArray entries;
    list->CollectChildren(kItemSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
        for (Choice &choice : EntryChoices(evaluator, entry.Get()))
            choices.push_back(std::move(choice));
    return choices;
}

std::vector<Choice> EntryChoices(CBase &evaluator, CExtendData *entry)
{
    // An entry without a type item counts as static.
    char kind = 'S';
    entry->GetChar(kItemType, kind, 'S');
    if (kind == 'P')
        return ExpressionChoices(evaluator, entry);
    if (kind != 'S')
        return {};
    std::string value = entry->GetString(CHtmlCtrl::kBindingValueItem);
    std::string text = entry->GetString(CHtmlCtrl::kDisplayValueItem);
    // Later sources replace earlier ones: an expression overrides the stored text, and two value
    // sections override both value and text, the first giving the value and the second the text.
    if (const RefPtr<CExtendData> own = AdoptRef(entry->FindChild(DataItem::ExpressionSection)))
        text = Evaluate(evaluator, entry);
    CExtendDataArray sides;
    entry->CollectChildren(kExtTypeSection, sides);
    if (sides.size() >= 2)
    {
        value = Evaluate(evaluator, sides[0].Get());
        text = Evaluate(evaluator, sides[1].Get());
    }
    // An empty text falls back to the value, so value "7" without text gives (7, 7).
    return {Choice(value, text.empty() ? value : text)};
}

std::vector<Choice> ExpressionChoices(CBase &evaluator, CExtendData *entry)
{
    return SplitChoices(Evaluate(evaluator, entry));
}

void AppendStaticItem(CExtendData *format, const std::string &value, const std::string &text)
{
    FillStaticItem(ItemList(format)->AddSection(kItemSection), value, text);
}

void FillStaticItem(CExtendData *entry, const std::string &value, const std::string &text)
{
    entry->AddCharItem(kItemType, 'S');
    entry->SetString(CHtmlCtrl::kBindingValueItem, value);
    // The text is stored as a constant in an expression section, not as the display value item,
    // because EntryChoices lets the expression win.
    CExtendData *constant = entry->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    constant->AddCharItem(DataItem::parameterType, '0');
    constant->SetString(DataItem::fieldValue, text);
}

void ClearItemList(CExtendData *format)
{
    CExtendData *list = ItemList(format);
    // Removing index 0 each time works because the remaining children move down.
    while (list->GetChildCount() > 0)
        list->RemoveChildAt(0);
}
} // namespace htmlitems
