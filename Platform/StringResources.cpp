/*
 * Holds the texts in one map for the whole process; the mutex lets threads register and load at
 * the same time.
 */
#include "Platform/StringResources.h"

#include <map>
#include <mutex>

namespace platform
{
namespace
{
std::mutex g_mutex;
std::map<int, std::string> g_strings;
} // namespace

void RegisterStringResource(int id, std::string text)
{
    if (id < 1)
        return;
    std::lock_guard lock(g_mutex);
    g_strings[id] = std::move(text);
}

bool LoadStringResource(int id, std::string &text)
{
    std::lock_guard lock(g_mutex);
    const auto found = g_strings.find(id);
    if (found == g_strings.end())
        return false;
    // Copied under the lock, so a later replacement cannot disturb the caller's text.
    text = found->second;
    return true;
}
} // namespace platform
