#pragma once

// A framework object for tests that counts its own destruction, and a way to read a reference count
// without changing it.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>

namespace coretest
{

// The reference count as it stands.
inline std::int32_t References(automation::IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

template <typename T> std::int32_t References(const RefPtr<T> &held)
{
    return References(held.Get());
}

class TrackedObject : public CBase
{
public:
    // When given, the counter goes up by one when the object is destroyed.
    explicit TrackedObject(int *destroyed = nullptr) : m_destroyed(destroyed) {}
    ~TrackedObject() override
    {
        if (m_destroyed != nullptr)
            ++*m_destroyed;
    }

    std::int32_t References() { return coretest::References(this); }

private:
    int *m_destroyed;
};

} // namespace coretest
