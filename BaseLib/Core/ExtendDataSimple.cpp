#include "BaseLib/Core/ExtendDataSimple.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/HandleTable.h"

CExtendDataSimple::~CExtendDataSimple()
{
    // Whatever reference the value owns goes with the item (a held section as well as an object).
    ReleaseValue();
}

std::int32_t CExtendDataSimple::Assign(CExtendData *source)
{
    if (source == this)
        return 0;
    if (source != nullptr && source->AsSection() != nullptr)
    {
        SetErrorMessage("不能通过数据段为简单扩展数据赋值");
        return -1;
    }
    return AssignValue(source);
}
