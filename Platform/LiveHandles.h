#pragma once

// What plain C exports hand out and take back. Handles are tokens into tables of live objects, never
// addresses: a handle that was freed, or one of another table, finds nothing, so the export gives its
// failure result instead of touching freed memory.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform
{

// A handle value that no table has used before in this process (never 0).
uintptr_t NewHandleValue();

template <typename T> class LiveHandles
{
    // An object with the lock that serialises its users.
    struct Entry
    {
        explicit Entry(std::unique_ptr<T> value) : object(std::move(value)) {}
        std::mutex mutex;
        std::unique_ptr<T> object;
    };

public:
    // A live object while its lock is held; empty for a handle that is not live.
    class Use
    {
    public:
        Use() = default;
        explicit Use(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)), m_lock(m_entry->mutex) {}
        explicit operator bool() const { return m_entry != nullptr; }
        T &operator*() const { return *m_entry->object; }

    private:
        std::shared_ptr<Entry> m_entry; // declared first: the lock is released before the entry
        std::unique_lock<std::mutex> m_lock;
    };

    // Takes the object and returns its new handle.
    void *Add(std::unique_ptr<T> object)
    {
        const uintptr_t value = NewHandleValue();
        auto entry = std::make_shared<Entry>(std::move(object));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.emplace(value, std::move(entry));
        return reinterpret_cast<void *>(value);
    }

    // The object of a live handle, or null, without its lock: for objects that no longer change. The
    // object stays alive while the result is held, even when another thread frees the handle meanwhile.
    std::shared_ptr<T> Find(const void *handle) const
    {
        const std::shared_ptr<Entry> entry = FindEntry(handle);
        return entry != nullptr ? std::shared_ptr<T>(entry, entry->object.get()) : nullptr;
    }

    // The object of a live handle with its lock held until the result goes: calls on one object wait
    // for each other, calls on different objects do not.
    Use Lock(const void *handle) const
    {
        std::shared_ptr<Entry> entry = FindEntry(handle);
        return entry != nullptr ? Use(std::move(entry)) : Use();
    }

    // Removes a live handle from the table and gives its object back (null when the handle is not live).
    // The object goes when its last user lets go of it.
    std::shared_ptr<T> Take(const void *handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_objects.find(reinterpret_cast<uintptr_t>(handle));
        if (found == m_objects.end())
            return nullptr;
        std::shared_ptr<Entry> entry = std::move(found->second);
        m_objects.erase(found);
        return std::shared_ptr<T>(entry, entry->object.get());
    }

private:
    std::shared_ptr<Entry> FindEntry(const void *handle) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_objects.find(reinterpret_cast<uintptr_t>(handle));
        return found != m_objects.end() ? found->second : nullptr;
    }

    mutable std::mutex m_mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Entry>> m_objects;
};

} // namespace platform
