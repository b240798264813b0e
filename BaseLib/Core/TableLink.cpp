/*
 * Looks up the name/value pairs of a link by position or by name and lists the field names,
 * working over the join fields and the further fields.
 */
#include "BaseLib/Core/TableLink.h"

#include <algorithm>

#include "BaseLib/Core/NoCaseCompare.h"

int CTableLink::GetJoinField(int index, std::string &name, std::string &value) const
{
    if (index < 0 || index >= GetJoinFieldCount())
        return -1;
    name = m_joinFields[static_cast<std::size_t>(index)].first;
    value = m_joinFields[static_cast<std::size_t>(index)].second;
    return 0;
}

void CTableLink::GetFieldNames(std::vector<std::string> &names) const
{
    names.clear();
    auto add = [&names](const std::string &name) {
        if (std::none_of(names.begin(), names.end(), [&](const std::string &held) { return EqualsNoCase(held, name); }))
            names.push_back(name);
    };
    // Join-field names go in without a check, so a name repeated among them stays repeated; only
    // the m_fields names pass the case-insensitive test.
    for (const auto &field : m_joinFields)
        names.push_back(field.first);
    for (const auto &field : m_fields)
        add(field.first);
}

int CTableLink::GetFieldValue(const std::string &name, std::string &value) const
{
    // m_fields is searched first, so a name held by both lists yields its m_fields value.
    for (const auto *list : {&m_fields, &m_joinFields})
    {
        for (const auto &field : *list)
        {
            if (EqualsNoCase(field.first, name))
            {
                value = field.second;
                return 0;
            }
        }
    }
    return -1;
}
