/*
 * Resolves a system function name by scanning the three family tables in turn; the first match,
 * compared without case, wins.
 */
#include "BaseLib/ClientProgram/ParserFamilies.h"

#include "BaseLib/Core/NoCaseCompare.h"

FamilyFunction FindFamilyFunction(const std::string &name)
{
    for (const FamilyTable table : {TextFunctionFamily(), RecordFunctionFamily(), StoredFileFamily()})
        for (const FamilyFunctionEntry &entry : table)
            if (EqualsNoCase(entry.name, name))
                return entry.function;
    return nullptr;
}
