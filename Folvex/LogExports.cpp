#include "EBookLib/EBookRunLog.h"
#include "Folvex/ExportGuard.h"
#include "Folvex/ExportLog.h"
#include "Folvex/Folvex.h"

#include <cstdarg>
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

void folvex::LogExport(const char *format, ...)
{
    if (g_interfaceLog.IsOpen() == 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    WriteLogLineV(&g_interfaceLog, InterfaceLogTitle(), format, arguments);
    va_end(arguments);
}

void folvex::LogExportException(const std::exception *error) noexcept
{
    try
    {
        if (error != nullptr)
            LogExport("出现异常：%s", error->what());
        else
            LogExport("出现未知异常");
    }
    catch (...)
    {
        // The log is a witness only: an export's result never depends on it.
    }
}

extern "C" FOLVEX_API int CreateLogFile(const char *path)
{
    return folvex::RunExport(-1, [path] {
        g_interfaceLog.SetPath(path != nullptr ? path : "");
        return StartInterfaceLog("创建流式接口日志");
    });
}
