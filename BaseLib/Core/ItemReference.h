#pragma once

// A reference to an extend-data item that a lookup handed out, released when it goes out of scope.

#include "BaseLib/Core/ExtendData.h"

namespace extenddata
{
struct ItemReference
{
    explicit ItemReference(CExtendData *item) : item(item) {}
    ~ItemReference()
    {
        if (item != nullptr)
            item->Release();
    }
    ItemReference(const ItemReference &) = delete;
    ItemReference &operator=(const ItemReference &) = delete;

    CExtendData *item;
};
} // namespace extenddata
