#pragma once

// How every FTK_ export runs, as Folvex's exports run: its body inside RunExport, which turns any
// exception into the export's failure result (no exception crosses the C interface), and task handles
// that are tokens into a table of live tasks, never addresses.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace fetchwell
{

template <typename Result, typename Body> Result RunExport(Result failure, Body &&body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
    }
    return failure;
}

template <typename Body> void RunExport(Body &&body) noexcept
{
    RunExport(0, [&body] {
        body();
        return 0;
    });
}

template <typename T> class LiveTasks
{
public:
    void *Add(std::shared_ptr<T> task)
    {
        std::lock_guard lock(m_mutex);
        const std::uintptr_t value = ++m_next;
        m_tasks.emplace(value, std::move(task));
        return reinterpret_cast<void *>(value);
    }
    // The task of a live handle (kept alive while held), or null.
    std::shared_ptr<T> Find(const void *handle) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == m_tasks.end() ? nullptr : found->second;
    }
    std::shared_ptr<T> Take(const void *handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == m_tasks.end())
            return nullptr;
        std::shared_ptr<T> task = std::move(found->second);
        m_tasks.erase(found);
        return task;
    }

private:
    mutable std::mutex m_mutex;
    std::uintptr_t m_next = 0;
    std::unordered_map<std::uintptr_t, std::shared_ptr<T>> m_tasks;
};

} // namespace fetchwell
