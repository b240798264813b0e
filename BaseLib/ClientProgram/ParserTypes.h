#pragma once

// The process-wide registry of parser classes: each type number has a parent type and a creator, so a
// parser can be made by number and asked whether it is of a kind (its own type or an ancestor's).

#include <cstdint>

class CParser;

struct CParserTypeRecord
{
    using Creator = CParser *(*)();

    std::int32_t type = -1;
    std::int32_t parentType = -1;
    Creator creator = nullptr;
};

// Type numbers of the registered parser classes.
namespace parsertype
{
constexpr std::int32_t kWindowParser = 10;
constexpr std::int32_t kColumnSetupParser = 40000;
constexpr std::int32_t kFormatViewParser = 50000;
constexpr std::int32_t kFormParser = 10100;
} // namespace parsertype

// The record of the type; a type registered before keeps its first parent and creator.
const CParserTypeRecord *RegisterParserClass(std::int32_t type, std::int32_t parentType,
                                             CParserTypeRecord::Creator creator);
// Null when no record has the type.
const CParserTypeRecord *FindParserType(std::int32_t type);
// A new parser (one reference for the caller), or null for a type nobody registered.
CParser *CreateParserByType(std::int32_t type);
// 0 when the record's type or one of its ancestors is the type, -1 otherwise; a parent chain that loops
// back on itself ends the walk.
std::int32_t MatchParserType(const CParserTypeRecord *record, std::int32_t type);
// Forgets every record (process shutdown).
void ReleaseParserRegistries();
