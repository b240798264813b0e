#include "BaseLib/ClientProgram/ParserFamilies.h"

FamilyTable RecordFunctionFamily()
{
    return {};
}
