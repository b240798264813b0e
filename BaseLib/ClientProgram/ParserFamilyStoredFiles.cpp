#include "BaseLib/ClientProgram/ParserFamilies.h"

FamilyTable StoredFileFamily()
{
    return {};
}
