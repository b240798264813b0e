#pragma once

// An extend-data section: an ordered list of child items, guarded by the section's own recursive lock.

#include <mutex>

#include "BaseLib/Core/ExtendData.h"

class CExtendDataSection : public CExtendData
{
public:
    CExtendDataSection();

    CClassRecord *GetRuntimeClass() override;
    ~CExtendDataSection() override;
    // Replaces the children with a copy of the source's children; keeps this section's id.
    std::int32_t Assign(CExtendData *source) override;
    CExtendDataSection *AsSection() override { return this; }

    // The lock over the child list; a thread may take it again while holding it.
    std::recursive_mutex &GetLock() { return m_lock; }

    static CClassRecord *s_classRecord;

private:
    // The copy of the children goes through the binary form of extend data (ExtendDataSectionCopy.cpp).
    CExtendDataSection *CloneSection();
    std::int32_t AssignSection(CExtendDataSection *source);

    std::recursive_mutex m_lock;
    CExtendDataArray m_children; // one reference each

    friend class CExtendData;
};

// A new empty section with the id, held by the caller.
RefPtr<CExtendData> NewExtendDataSection(int id);
