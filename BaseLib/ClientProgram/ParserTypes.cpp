/*
 * Keeps one process-wide list of type records and answers by a linear search on the type number.
 * Registering appends a record, creating calls its stored function, and matching climbs from
 * record to record through the parent numbers. A parent number is looked up at each step, so a
 * parent may be registered after its child. The list has no lock.
 */
#include "BaseLib/ClientProgram/ParserTypes.h"

#include "BaseLib/Core/Parser.h"

#include <memory>
#include <set>
#include <vector>

namespace
{
// Filled at start-up and read afterwards; records stay put while the process runs.
std::vector<std::unique_ptr<CParserTypeRecord>> &Registry()
{
    static std::vector<std::unique_ptr<CParserTypeRecord>> records;
    return records;
}
} // namespace

const CParserTypeRecord *RegisterParserClass(std::int32_t type, std::int32_t parentType,
                                             CParserTypeRecord::Creator creator)
{
    if (const CParserTypeRecord *found = FindParserType(type))
        return found;
    auto record = std::make_unique<CParserTypeRecord>();
    record->type = type;
    record->parentType = parentType;
    record->creator = creator;
    // The vector holds pointers, so when it grows the records stay where they are and pointers
    // returned earlier remain valid until the registry is cleared.
    Registry().push_back(std::move(record));
    return Registry().back().get();
}

const CParserTypeRecord *FindParserType(std::int32_t type)
{
    for (const auto &record : Registry())
        if (record->type == type)
            return record.get();
    return nullptr;
}

CParser *CreateParserByType(std::int32_t type)
{
    const CParserTypeRecord *record = FindParserType(type);
    if (record == nullptr || record->creator == nullptr)
        return nullptr;
    return record->creator();
}

std::int32_t MatchParserType(const CParserTypeRecord *record, std::int32_t type)
{
    if (record == nullptr)
        return -1;
    if (type == record->type || type == record->parentType)
        return 0;
    // Starts with the record itself: in a chain 1 to 2 to 1, the second insert of 1 reports false
    // and ends the loop.
    std::set<const CParserTypeRecord *> seen{record};
    const CParserTypeRecord *ancestor = FindParserType(record->parentType);
    while (ancestor != nullptr && seen.insert(ancestor).second)
    {
        if (type == ancestor->type)
            return 0;
        ancestor = FindParserType(ancestor->parentType);
    }
    return -1;
}

void ReleaseParserRegistries()
{
    Registry().clear();
}
