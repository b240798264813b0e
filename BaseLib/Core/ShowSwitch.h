#pragma once

// The show switch: the table that turns the values a control or field stores into the texts it shows, and
// back. It is built from the ShowSwitchSection (23020) items of a definition: fixed pairs (oldValue 150,
// newValue 151), lists evaluated from an expression (kind 'P': "value|display、value|display") and
// relation-table look-ups (kind 'R', made by the network layer through the maker installed below). A
// stored list is split at a separator, each piece is translated by the first item that knows it, and
// the pieces are joined again; pieces that no item knows pass through unchanged.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class CExtendData;

// One piece of a text being translated.
class CShowSwitchEntry
{
public:
    std::string m_value;
    std::string m_display;
    // 0 until an item has translated the piece.
    std::int32_t m_mapped = 0;
};
using ShowSwitchEntries = std::vector<CShowSwitchEntry>;

class CShowSwitchItemBase : public CBase
{
public:
    CShowSwitchItemBase();
    ~CShowSwitchItemBase() override;

    // The object that evaluates expressions and leads to the parser; not counted.
    void SetOwner(CBase *owner) { m_owner = owner; }
    CBase *GetOwner() const { return m_owner; }
    CExtendData *GetDefinition() const { return m_definition.Get(); }

    // Translate the entries not mapped yet; the result is the item's own (0, or -1 with the error text).
    virtual std::int32_t ValueToDisplay(ShowSwitchEntries &entries) = 0;
    virtual std::int32_t DisplayToValue(ShowSwitchEntries &entries) = 0;
    // Holds the section (a reference added): 0, or -1 for null.
    virtual std::int32_t Load(CExtendData *section);

private:
    CBase *m_owner = nullptr;
    RefPtr<CExtendData> m_definition;
};

// A fixed pair: a stored value and the text shown for it, matched without case.
class CShowSwitchItem : public CShowSwitchItemBase
{
public:
    CShowSwitchItem() = default;
    CShowSwitchItem(const std::string &value, const std::string &display) : m_display(display), m_value(value) {}

    std::int32_t ValueToDisplay(ShowSwitchEntries &entries) override;
    std::int32_t DisplayToValue(ShowSwitchEntries &entries) override;
    // oldValue and newValue; without newValue the display text comes from the section's ExpressionSection.
    std::int32_t Load(CExtendData *section) override;

    const std::string &GetValue() const { return m_value; }
    const std::string &GetDisplay() const { return m_display; }

private:
    std::string m_display;
    std::string m_value;
};

class CShowSwitch : public CBase
{
public:
    explicit CShowSwitch(CBase *owner = nullptr, CExtendData *definition = nullptr);
    ~CShowSwitch() override;

    // Replaces the items by those of the definition's ShowSwitchSection items (null: none). 0.
    virtual int SetDefinition(CExtendData *definition);
    // Translates a stored list (pieces separated by inputSeparator) into its display text, joined by
    // outputSeparator. 0.
    virtual int ValueToDisplay(std::string &text, const std::string &inputSeparator,
                               const std::string &outputSeparator);
    // The mirror: display texts split at inputSeparator become stored values joined by outputSeparator.
    virtual int DisplayToValue(std::string &text, const std::string &outputSeparator,
                               const std::string &inputSeparator);
    // Many texts (the cells of a column) in one pass, so that an item that asks the server asks once for
    // all of them rather than once per text.
    int ValueToDisplayList(std::vector<std::string> &texts, const std::string &inputSeparator,
                           const std::string &outputSeparator);

    // Appends a ready item (the list adds a reference).
    void AddItem(CShowSwitchItemBase *item);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CShowSwitchItemBase *GetItem(int index) const;
    CBase *GetOwner() const { return m_owner; }

private:
    void Translate(ShowSwitchEntries &entries, bool toDisplay);

    CBase *m_owner = nullptr;
    RefPtr<CExtendData> m_definition;
    std::vector<RefPtr<CShowSwitchItemBase>> m_items;
};

// The item for one ShowSwitchSection, with the caller's reference: null for kind 'P' (the show switch
// expands those itself) and for 'R' while no relation-item maker is installed.
CShowSwitchItemBase *CreateShowSwitchItem(CExtendData *section);

// Makes an empty relation-table item (kind 'R') with the caller's reference; installed by the network
// layer at start-up.
using ShowSwitchRelationItemMaker = CShowSwitchItemBase *(*)();
void SetShowSwitchRelationItemMaker(ShowSwitchRelationItemMaker maker);

// Makes a show switch for an owner (may be null), with one reference for the caller.
using ShowSwitchFactory = CShowSwitch *(*)(CBase *owner);
// A factory of the caller's choice instead of the built-in show switch; null restores the built-in one.
void SetShowSwitchFactory(ShowSwitchFactory factory);
// A new show switch with the caller's reference.
CShowSwitch *NewShowSwitch(CBase *owner);
