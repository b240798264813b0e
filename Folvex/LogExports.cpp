#include "Folvex/ExportLog.h"
#include "Folvex/Folvex.h"

#include <mutex>

namespace
{

CLogFile g_interfaceLog;

// Guards the title, which CreateLogFile replaces while other exports may be reading it.
std::mutex g_titleMutex;
std::string g_interfaceLogTitle;

} // namespace

CLogFile &InterfaceLog()
{
    return g_interfaceLog;
}

std::string InterfaceLogTitle()
{
    std::lock_guard<std::mutex> lock(g_titleMutex);
    return g_interfaceLogTitle;
}

int StartInterfaceLog(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_titleMutex);
    return g_interfaceLog.Start(text, g_interfaceLogTitle);
}

void WriteInterfaceLog(const std::string &text)
{
    if (g_interfaceLog.IsOpen() == 0)
        return;
    g_interfaceLog.Write(InterfaceLogTitle(), text);
}

extern "C" FOLVEX_API int CreateLogFile(const char *path)
{
    try
    {
        g_interfaceLog.SetPath(path != nullptr ? path : "");
        return StartInterfaceLog("创建流式接口日志");
    }
    catch (...)
    {
        return -1;
    }
}
