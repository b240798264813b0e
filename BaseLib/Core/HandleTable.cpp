/*
 * Maps live objects to positive 32-bit handles and back for the whole process. Two maps under one
 * mutex mirror each other, so whatever adds to or removes from one does the same to the other.
 * ObjectFromText parses a number and passes it to ObjectOfClass, which looks it up through
 * ObjectOf and tests its kind. The maps hold bare pointers, so an object must be forgotten before
 * its memory goes away.
 */
#include "BaseLib/Core/HandleTable.h"

#include "BaseLib/Core/Base.h"

#include <cerrno>
#include <cstdlib>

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
    // After the largest number the search goes on at 1, so handles stay positive and 0 keeps
    // meaning no object.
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
    // The handle is read out of the entry found, so this erase has to come before that entry goes.
    table.objects.erase(found->second);
    table.handles.erase(found);
}

void CHandleTable::ForgetHandle(std::int32_t handle, const CBase *object)
{
    Table &table = TheTable();
    std::lock_guard lock(table.mutex);
    auto found = table.objects.find(handle);
    // A number that now names another object is left alone.
    if (found == table.objects.end() || found->second != object)
        return;
    table.handles.erase(object);
    table.objects.erase(found);
}

CBase *CHandleTable::ObjectOfClass(std::int32_t handle, const std::string &className, std::string &error)
{
    error.clear();
    CBase *object = ObjectOf(handle);
    if (object == nullptr)
    {
        error = "对象句柄" + std::to_string(handle) + "不是有效的对象";
        return nullptr;
    }
    // An empty class name skips the kind test and accepts any live object.
    if (!className.empty() && !object->IsKindOf(className))
    {
        error = "对象句柄" + std::to_string(handle) + "不是" + className + "对象";
        return nullptr;
    }
    return object;
}

CBase *CHandleTable::ObjectFromText(const std::string &text, const std::string &className, std::string &error)
{
    const char *start = text.c_str();
    char *end = nullptr;
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    // For "12a" the parse stops at the "a", not at the terminator, and the text is refused. The
    // range is checked before the cast below, which would turn 4294967297 into handle 1.
    if (text.empty() || end == start || *end != '\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
    {
        error = "对象句柄（" + text + "）不是有效的数字";
        return nullptr;
    }
    return ObjectOfClass(static_cast<std::int32_t>(number), className, error);
}
