#pragma once

// The show-switch item that looks texts up in another table (kind 'R'): it names the related table through
// that table's data dictionary and asks the display-conversion server page (page 2048) to map every text
// still to convert with one request.

#include "BaseLib/Core/ShowSwitch.h"

#include <cstdint>
#include <string>
#include <vector>

class CShowSwitchRelationItem : public CShowSwitchItemBase
{
public:
    CShowSwitchRelationItem() = default;
    CShowSwitchRelationItem(const std::string &relatedDictionary, const std::string &bindingField,
                            const std::string &displayField)
        : m_relatedDictionary(relatedDictionary), m_bindingField(bindingField), m_displayField(displayField)
    {
    }

    // 0 when the page was asked (whatever it answered); -1 without an owner's parser, page or dictionary.
    std::int32_t ValueToDisplay(ShowSwitchEntries &entries) override;
    std::int32_t DisplayToValue(ShowSwitchEntries &entries) override;
    // relationTable (3301), bindingField (3302) and displayField (3303) of the definition.
    std::int32_t Load(CExtendData *section) override;

    const std::string &GetRelatedDictionary() const { return m_relatedDictionary; }
    const std::string &GetBindingField() const { return m_bindingField; }
    const std::string &GetDisplayField() const { return m_displayField; }

    // The maker the show switch uses for kind 'R'.
    static CShowSwitchItemBase *Create() { return new CShowSwitchRelationItem(); }

private:
    // Asks the page for the texts of the entries not mapped yet, by stored value towards the display text
    // or back. 0 with the reply (null when the call failed or nothing came back) and the positions of the
    // entries asked for; -1 without an owner's parser, page or dictionary.
    std::int32_t Ask(ShowSwitchEntries &entries, bool toDisplay, RefPtr<CExtendData> &reply,
                     std::vector<std::size_t> &asked);

    std::string m_relatedDictionary;
    std::string m_bindingField;
    std::string m_displayField;
};
