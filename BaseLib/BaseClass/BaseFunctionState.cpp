/*
 * Holds one error text and one file error cause for the whole process behind a single mutex;
 * reading either one also resets it, so a value is handed out once.
 */
#include "BaseLib/BaseClass/BaseFunctionState.h"

#include <mutex>

namespace
{

// The values are shared by every thread of the process, so each access takes the lock.
std::mutex g_stateMutex;
std::string g_lastErrorText;
int g_lastFileErrorCause = 0;

} // namespace

void SetLastErrorText(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_lastErrorText = text;
}

void TakeLastErrorText(std::string &text)
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    text = std::move(g_lastErrorText);
    // A moved-from string has an unspecified value; this clear guarantees that the next take gives
    // an empty text.
    g_lastErrorText.clear();
}

void SetLastFileErrorCause(int cause)
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_lastFileErrorCause = cause;
}

int TakeLastFileErrorCause()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    const int cause = g_lastFileErrorCause;
    g_lastFileErrorCause = 0;
    return cause;
}

const std::string &GetListSeparator()
{
    static const std::string separator = "、";
    return separator;
}
