#pragma once

// A stand-in for the form side's show switch (BaseLib/Core/ShowSwitch.h): each entry of a value list is
// mapped through the definition's fixed pairs (oldValue 150 to newValue 151); an entry without a pair
// fails with "不认识的值：<entry>". The separators of the last conversion are kept for the test to read.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ShowSwitch.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
class PairShowSwitch : public CShowSwitch
{
public:
    static CShowSwitch *Create(CBase *) { return new PairShowSwitch; }
    int SetDefinition(CExtendData *definition) override
    {
        CExtendDataArray pairs;
        definition->CollectChildren(DataItem::ShowSwitchSection, pairs);
        for (const auto &pair : pairs)
            m_pairs.emplace_back(pair->GetString(DataItem::oldValue), pair->GetString(DataItem::newValue));
        return 0;
    }
    int ValueToDisplay(std::string &text, const std::string &input, const std::string &output) override
    {
        s_separators = input + "|" + output;
        std::string shown;
        std::size_t from = 0;
        for (;;)
        {
            const std::size_t at = text.find(input, from);
            std::string entry = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
            bool known = false;
            for (const auto &[stored, display] : m_pairs)
                if (stored == entry)
                {
                    entry = display;
                    known = true;
                }
            if (!known)
            {
                SetErrorMessage("不认识的值：" + entry);
                return -1;
            }
            shown += (shown.empty() ? "" : output) + entry;
            if (at == std::string::npos)
                break;
            from = at + input.size();
        }
        text = shown;
        return 0;
    }
    static inline std::string s_separators;

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

} // namespace testsupport
