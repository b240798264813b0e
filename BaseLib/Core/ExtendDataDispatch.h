#pragma once

// CExtendDataDispatch carries one extend-data item as an object argument to a component. It is an
// automation object that answers only IUnknown and IDispatch and starts with reference count 0.

#include "BaseLib/Core/PlainDispatch.h"
#include "BaseLib/Core/RefPtr.h"

#include <vector>

class CExtendData;

class CExtendDataDispatch : public CPlainDispatch
{
public:
    CExtendDataDispatch() = default;
    ~CExtendDataDispatch() override;

    void SetData(CExtendData *item);
    // No reference added.
    CExtendData *GetData() const { return m_item.Get(); }
    // 0 when the carrier is empty.
    int GetDataID() const;

private:
    RefPtr<CExtendData> m_item;
};

// Releases every carrier of the list and empties it.
void DeleteCarriers(std::vector<CExtendDataDispatch *> &carriers);
