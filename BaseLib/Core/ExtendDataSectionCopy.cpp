// Copies of a section's children. They are made through the binary form of extend data: the children are
// written to a block and read back, so a copy holds exactly what a stored or transmitted tree would. The
// binary form is built with the serialisation of extend data; until it is, a section copy reports that it
// cannot be made.
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"

namespace
{
const char kNoBinaryForm[] = "数据段只能通过扩展数据的二进制形式复制";
}

CExtendDataSection *CExtendDataSection::CloneSection()
{
    throw CThrow(-1, kNoBinaryForm);
}

std::int32_t CExtendDataSection::AssignSection(CExtendDataSection *)
{
    SetErrorMessage(kNoBinaryForm);
    return -1;
}
