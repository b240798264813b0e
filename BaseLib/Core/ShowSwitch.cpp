/*
 * Translates stored values into display texts and back through an ordered list of items.
 * SetDefinition builds the items from the definition's sections; a translation splits its text
 * into entries, Translate offers them to the items in turn, and Join puts the results together. An
 * item marks the entries it maps and skips those already marked, so the order of the items decides
 * which one wins. The owner is held as a plain pointer and must outlive the switch and its items
 * while they use it. The factory and the relation-item maker are shared by the whole process.
 */
#include "BaseLib/Core/ShowSwitch.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"

#include <atomic>

namespace
{
std::atomic<ShowSwitchFactory> g_factory{nullptr};
std::atomic<ShowSwitchRelationItemMaker> g_relationMaker{nullptr};

// Entries of an evaluated list, and value from display text inside an entry.
const char kListSeparator[] = "、";
constexpr char kPairSeparator = '|';

// The pieces of a text; an empty text is one empty piece.
std::vector<std::string> SplitAt(const std::string &text, const std::string &separator)
{
    std::vector<std::string> pieces;
    // An empty separator would be found at once without moving 'from', and the loop would never
    // end.
    if (separator.empty())
        return {text};
    // Empty pieces are kept: "1,,2" split at "," gives "1", an empty piece and "2", and a
    // separator at the end gives an empty last piece.
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, from);
        if (at == std::string::npos)
        {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

// The owner's evaluation of an expression into text; empty when there is no owner or it fails.
std::string EvaluateText(CBase *owner, CExtendData *expression)
{
    std::string text;
    if (owner == nullptr || expression == nullptr)
        return text;
    std::int32_t valueType = 0;
    // Drops whatever a failed evaluation left in the text, so that callers see only a full result
    // or nothing.
    if (owner->EvaluateExpression(expression, nullptr, text, valueType, nullptr, nullptr) != 0)
        text.clear();
    return text;
}

// Joins the pieces: while the text so far is empty a piece goes in without the joiner, so empty leading
// pieces vanish with their separators.
std::string Join(const ShowSwitchEntries &entries, std::size_t first, std::size_t end, const std::string &joiner,
                 bool toDisplay)
{
    std::string text;
    for (std::size_t index = first; index < end; ++index)
    {
        const CShowSwitchEntry &entry = entries[index];
        // A mapped entry gives its translated side, an unmapped one the side it came in with.
        // Going to display these are m_display and m_value; going back, m_value and m_display.
        const std::string &piece = (entry.m_mapped != 0) == toDisplay ? entry.m_display : entry.m_value;
        // Only leading empty pieces vanish: an empty piece, "a", an empty piece and "b" joined by
        // "," give "a,,b".
        if (text.empty())
            text = piece;
        else
            text += joiner + piece;
    }
    return text;
}
} // namespace

CShowSwitchItemBase::CShowSwitchItemBase() = default;

CShowSwitchItemBase::~CShowSwitchItemBase() = default;

std::int32_t CShowSwitchItemBase::Load(CExtendData *section)
{
    m_definition = KeepRef(section);
    return section != nullptr ? 0 : -1;
}

std::int32_t CShowSwitchItem::Load(CExtendData *section)
{
    const std::int32_t result = CShowSwitchItemBase::Load(section);
    if (result != 0)
        return result;
    m_value = section->GetString(DataItem::oldValue);
    m_display.clear();
    // The result -1 selects the expression instead. It is evaluated once, at loading, and the text
    // is kept for later translations.
    if (section->GetString(DataItem::newValue, m_display) == -1)
    {
        const RefPtr<CExtendData> expression = AdoptRef(section->FindChild(DataItem::ExpressionSection));
        // Needs the owner set before Load; without one the display text stays empty.
        m_display = EvaluateText(GetOwner(), expression.Get());
    }
    return 0;
}

std::int32_t CShowSwitchItem::ValueToDisplay(ShowSwitchEntries &entries)
{
    // Runs through all entries without stopping at a match, because the same value can occur
    // several times in one list or in several texts translated together.
    for (CShowSwitchEntry &entry : entries)
        if (entry.m_mapped == 0 && EqualsNoCase(entry.m_value, m_value))
        {
            entry.m_display = m_display;
            entry.m_mapped = 1;
        }
    return 0;
}

std::int32_t CShowSwitchItem::DisplayToValue(ShowSwitchEntries &entries)
{
    // When two pairs share a display text, the earlier item in the list gives the value, as its
    // entries are already marked when the later one runs.
    for (CShowSwitchEntry &entry : entries)
        if (entry.m_mapped == 0 && EqualsNoCase(entry.m_display, m_display))
        {
            entry.m_value = m_value;
            entry.m_mapped = 1;
        }
    return 0;
}

CShowSwitch::CShowSwitch(CBase *owner, CExtendData *definition) : m_owner(owner)
{
    // The call is qualified because a constructor does not reach an override in a derived class.
    // The owner is set by then, and the items built here need it.
    CShowSwitch::SetDefinition(definition);
}

CShowSwitch::~CShowSwitch() = default;

int CShowSwitch::SetDefinition(CExtendData *definition)
{
    // Also drops items appended through AddItem, so those have to be added again after a new
    // definition.
    m_items.clear();
    m_definition = KeepRef(definition);
    if (definition == nullptr)
        return 0;
    CExtendDataArray sections;
    definition->CollectChildren(DataItem::ShowSwitchSection, sections);
    for (const RefPtr<CExtendData> &section : sections)
    {
        // A section without a kind counts as 'F', a fixed pair.
        char kind = 'F';
        section->GetChar(DataItem::ssType, kind, 'F');
        if (kind == 'P')
        {
            const RefPtr<CExtendData> expression = AdoptRef(section->FindChild(DataItem::ExpressionSection));
            if (!expression)
                continue;
            // One section of this kind becomes several fixed pairs: "1|Yes、2|No" gives 1 with Yes
            // and 2 with No. The expression is evaluated only now, so a changed result needs
            // SetDefinition again.
            for (const std::string &entry : SplitAt(EvaluateText(m_owner, expression.Get()), kListSeparator))
            {
                if (entry.empty())
                    continue;
                // Only the first bar separates: "1|a|b" is the value "1" with the display text
                // "a|b". Without a bar the whole entry is the value and its display text is empty.
                const std::size_t bar = entry.find(kPairSeparator);
                const std::string value = entry.substr(0, bar);
                const std::string display = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
                const RefPtr<CShowSwitchItemBase> item = AdoptRef<CShowSwitchItemBase>(new CShowSwitchItem(value, display));
                item->SetOwner(m_owner);
                m_items.push_back(item);
            }
            continue;
        }
        // Null for a relation section while no maker is installed; the section is then left out
        // and its values may still be matched by other items.
        const RefPtr<CShowSwitchItemBase> item = AdoptRef(CreateShowSwitchItem(section.Get()));
        if (!item)
            continue;
        // The owner goes in before Load, which may evaluate an expression through it.
        item->SetOwner(m_owner);
        item->Load(section.Get());
        m_items.push_back(item);
    }
    return 0;
}

void CShowSwitch::AddItem(CShowSwitchItemBase *item)
{
    if (item != nullptr)
        m_items.push_back(KeepRef(item));
}

CShowSwitchItemBase *CShowSwitch::GetItem(int index) const
{
    // The pointer returned is borrowed from the list, so a caller that keeps it past a change of
    // the items needs a reference of its own.
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].Get();
}

void CShowSwitch::Translate(ShowSwitchEntries &entries, bool toDisplay)
{
    const auto allMapped = [&entries] {
        for (const CShowSwitchEntry &entry : entries)
            if (entry.m_mapped == 0)
                return false;
        return true;
    };
    for (const RefPtr<CShowSwitchItemBase> &item : m_items)
    {
        // An item that fails leaves its entries to the items after it.
        if (toDisplay)
            item->ValueToDisplay(entries);
        else
            item->DisplayToValue(entries);
        // Stops as soon as nothing is left to map, which spares the remaining items their work.
        if (allMapped())
            break;
    }
}

int CShowSwitch::ValueToDisplay(std::string &text, const std::string &inputSeparator,
                                const std::string &outputSeparator)
{
    // Runs as a list of one text, so single and list translations follow the same path.
    std::vector<std::string> texts{text};
    ValueToDisplayList(texts, inputSeparator, outputSeparator);
    text = texts.front();
    return 0;
}

int CShowSwitch::ValueToDisplayList(std::vector<std::string> &texts, const std::string &inputSeparator,
                                    const std::string &outputSeparator)
{
    // Without items the texts stay exactly as they are, and their separators are not exchanged
    // either.
    if (m_items.empty())
        return 0;
    ShowSwitchEntries entries;
    // Index of each text's first entry, with the total at the end. The texts "1,2" and "3" split
    // at "," give three entries and the starts 0, 2, 3, so a text's pieces run from its own start
    // up to the next one.
    std::vector<std::size_t> starts;
    for (const std::string &text : texts)
    {
        starts.push_back(entries.size());
        for (std::string &piece : SplitAt(text, inputSeparator))
            entries.push_back(CShowSwitchEntry{std::move(piece), std::string(), 0});
    }
    // Closes the range of the last text; Join below reads one start beyond each text's own.
    starts.push_back(entries.size());
    Translate(entries, true);
    for (std::size_t index = 0; index < texts.size(); ++index)
        texts[index] = Join(entries, starts[index], starts[index + 1], outputSeparator, true);
    return 0;
}

int CShowSwitch::DisplayToValue(std::string &text, const std::string &outputSeparator,
                                const std::string &inputSeparator)
{
    if (m_items.empty())
        return 0;
    ShowSwitchEntries entries;
    for (std::string &piece : SplitAt(text, inputSeparator))
        entries.push_back(CShowSwitchEntry{std::string(), std::move(piece), 0});
    Translate(entries, false);
    text = Join(entries, 0, entries.size(), outputSeparator, false);
    return 0;
}

CShowSwitchItemBase *CreateShowSwitchItem(CExtendData *section)
{
    char kind = 'F';
    if (section != nullptr)
        section->GetChar(DataItem::ssType, kind, 'F');
    if (kind == 'P')
        return nullptr;
    if (kind == 'R')
    {
        // Read once into a local, so the null test and the call use the same pointer even if
        // another maker is installed meanwhile.
        const ShowSwitchRelationItemMaker maker = g_relationMaker;
        return maker != nullptr ? maker() : nullptr;
    }
    // Reached for any other kind and for a null section; the pair is empty until Load fills it.
    return new CShowSwitchItem();
}

void SetShowSwitchRelationItemMaker(ShowSwitchRelationItemMaker maker)
{
    g_relationMaker = maker;
}

void SetShowSwitchFactory(ShowSwitchFactory factory)
{
    g_factory = factory;
}

CShowSwitch *NewShowSwitch(CBase *owner)
{
    const ShowSwitchFactory factory = g_factory;
    return factory != nullptr ? factory(owner) : new CShowSwitch(owner);
}
