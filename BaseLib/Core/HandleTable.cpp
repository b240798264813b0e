#include "BaseLib/Core/HandleTable.h"

#include <limits>
#include <mutex>
#include <unordered_map>

namespace
{
struct Table
{
    std::mutex mutex;
    std::unordered_map<std::int32_t, CBase *> objects;
    std::unordered_map<const CBase *, std::int32_t> handles;
    // Handles start far from small numbers, so a stray count or id typed as a number finds nothing.
    std::int32_t next = 0x01000001;
};

// Never destroyed: objects released during exit may still forget their handles.
Table &TheTable()
{
    static Table *table = new Table;
    return *table;
}
} // namespace

std::int32_t CHandleTable::HandleOf(CBase *object)
{
    if (object == nullptr)
        return 0;
    Table &table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = table.handles.find(object);
    if (found != table.handles.end())
        return found->second;

    // Handles are not reused while the numbers last; after wrapping, numbers still in use are skipped.
    std::int32_t handle = table.next;
    while (handle <= 0 || table.objects.count(handle) != 0)
        handle = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
    table.next = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
    table.objects.emplace(handle, object);
    table.handles.emplace(object, handle);
    return handle;
}

CBase *CHandleTable::ObjectOf(std::int32_t handle)
{
    if (handle == 0)
        return nullptr;
    Table &table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = table.objects.find(handle);
    return found == table.objects.end() ? nullptr : found->second;
}

void CHandleTable::Forget(const CBase *object)
{
    if (object == nullptr)
        return;
    Table &table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = table.handles.find(object);
    if (found == table.handles.end())
        return;
    table.objects.erase(found->second);
    table.handles.erase(found);
}

void CHandleTable::ForgetHandle(std::int32_t handle, const CBase *object)
{
    Table &table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = table.objects.find(handle);
    if (found == table.objects.end() || found->second != object)
        return;
    table.handles.erase(object);
    table.objects.erase(found);
}
