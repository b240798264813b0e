#include "BaseLib/ClientProgram/ParserFamilies.h"

FamilyTable TextFunctionFamily()
{
    return {};
}
