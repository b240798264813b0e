/*
 * Downloads a file through an engine library that is loaded at run time and called by export name.
 * LoadDownloadEngine comes first; then a CDownloader takes its target and expected size, Start
 * opens and runs the task, and WaitForEnd polls it on a second thread, closes it and moves the
 * finished file over the target. Result 8 means the file is in place, while 6 and 7 are the ends
 * without it. The engine handle and the settings are shared by all downloads.
 */
#include "Korvand/Downloader.h"

#include "BaseLib/HttpClient/HttpDownload.h"
#include "Korvand/LoaderLog.h"
#include "Korvand/ServerAddress.h"
#include "Platform/DiskSpace.h"
#include "Platform/SignatureCheck.h"
#include "Platform/StandardFolders.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
// Not recursive, and Symbol locks it for each lookup. No engine export may therefore be called
// through Call or CallVoid while it is held, which is why the functions below close their locked
// block first.
std::mutex g_engineMutex;
void *g_engine = nullptr;
int g_engineReady = 0;
std::string g_workExtension = ".vexton";
unsigned g_connectSeconds = 30;
unsigned g_stallSeconds = 60;
std::string g_authorityFile;
std::atomic<unsigned> g_monitorInterval{1000};

void *Symbol(const char *name)
{
    std::lock_guard lock(g_engineMutex);
    return g_engine ? dlsym(g_engine, name) : nullptr;
}

// Calls an export by name; the result type's zero when the engine or the export is missing.
template <typename Result, typename... Arguments> Result Call(const char *name, Arguments... arguments)
{
    using Function = Result (*)(Arguments...);
    // A missing engine or export yields 0, null or 0.0, so callers must read a zero as failure or
    // as nothing known. The template arguments spell out the export's exact signature: sizeof
    // gives a size_t, for example, and the listed uint32_t converts it to what the export expects.
    void *symbol = Symbol(name);
    if (!symbol)
        return Result();
    return reinterpret_cast<Function>(symbol)(arguments...);
}

template <typename... Arguments> void CallVoid(const char *name, Arguments... arguments)
{
    using Function = void (*)(Arguments...);
    if (void *symbol = Symbol(name))
        reinterpret_cast<Function>(symbol)(arguments...);
}

void ApplySettings()
{
    CallVoid<uint32_t, uint32_t>("FTK_Http_SetTimeouts", g_connectSeconds, g_stallSeconds);
    CallVoid<const char *>("FTK_Http_SetCAFile", g_authorityFile.c_str());
}

int InitDownloadEngine()
{
    // A context that is already running is left as it is, so the options below are set only ahead
    // of a fresh FTK_Context_Init.
    if (Call<int>("FTK_Context_IsInit"))
        return 1;
    CallVoid<const char *, uint32_t>("FTK_ThreadStack_SetSize", "Context_Stack_Size", 0x10000);
    CallVoid<const char *, uint32_t>("FTK_ThreadStack_SetSize", "Downloader_Stack_Size", 0x20000);
    CallVoid<const char *, uint32_t>("FTK_ThreadStack_SetSize", "Tracker_Stack_Size", 0x10000);
    CallVoid<int, int, int>("FTK_Disk_SetCache", 6, 64, 50);
    CallVoid<const char *>("FTK_Http_UserAgent", "Mozilla/4.0 (compatible; MSIE 4.0; WindowsNT 5.0)");
    ApplySettings();
    const std::string ini = platform::ProgramFolder() + "/Config.ini";
    return Call<int, const char *, int>("FTK_Context_Init", ini.c_str(), 1) ? 1 : 0;
}

// Creates each missing level in turn: for /a/b the first piece is empty and skipped, then /a and
// /a/b are made.
bool CreateFolderPath(const std::string &folder)
{
    std::string path;
    std::size_t start = 0;
    while (start <= folder.size())
    {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        path = folder.substr(0, end);
        if (!path.empty() && ::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        start = end + 1;
    }
    struct stat status
    {
    };
    // mkdir also reports EEXIST for a plain file of that name, so the final check makes sure the
    // path really is a folder.
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

std::string DownloadEnginePath(const std::string &fileName)
{
    // A bare name is taken from the program's folder; a name containing a slash is used as given.
    // Either way dlopen receives a path with a slash and does not search the library directories.
    return fileName.find('/') == std::string::npos ? platform::ProgramFolder() + "/" + fileName : fileName;
}

int LoadDownloadEngine(const std::string &fileName)
{
    {
        std::lock_guard lock(g_engineMutex);
        // Loaded and ready are separate states. If initialising failed, or the context was
        // released, the library stays loaded and a later call only initialises it again.
        if (g_engine && g_engineReady)
            return 0;
        if (!g_engine)
        {
            const std::string path = DownloadEnginePath(fileName);
            // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a download.
            g_engine = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!g_engine)
                return -1;
        }
    }
    const int ready = InitDownloadEngine();
    std::lock_guard lock(g_engineMutex);
    g_engineReady = ready;
    return ready ? 0 : -1;
}

int ReleaseDownloadEngine()
{
    // Returns 0 when there is no engine to release. Otherwise the context ends but the library
    // stays loaded, and LoadDownloadEngine must run again before the next download.
    if (!Symbol("FTK_Context_Release"))
        return 0;
    Call<int>("FTK_Context_Release");
    std::lock_guard lock(g_engineMutex);
    g_engineReady = 0;
    return 1;
}

void SetWorkFileExtension(const std::string &extension)
{
    std::lock_guard lock(g_engineMutex);
    g_workExtension = extension;
}

void SetDownloadTimeouts(unsigned connectSeconds, unsigned stallSeconds)
{
    {
        std::lock_guard lock(g_engineMutex);
        g_connectSeconds = connectSeconds;
        g_stallSeconds = stallSeconds;
    }
    ApplySettings();
}

void SetMonitorInterval(unsigned milliseconds)
{
    // 0 becomes 1 so that Monitor always sleeps between polls. The value is read in each round, so
    // a change also reaches a download already running.
    g_monitorInterval.store(milliseconds == 0 ? 1 : milliseconds);
}

void SetDownloadAuthorityFile(const std::string &path)
{
    {
        std::lock_guard lock(g_engineMutex);
        g_authorityFile = path;
    }
    ApplySettings();
}

CDownloader::CDownloader(const std::string &urls, const std::string &targetPath) : m_urls(urls)
{
    SetTarget(targetPath);
}

void CDownloader::Reset(const std::string &urls, const std::string &targetPath)
{
    // Must come first: Stop unregisters the task by m_identity, which is cleared below.
    Stop();
    m_urls = urls;
    m_expected = 0;
    m_log = nullptr;
    m_callback = nullptr;
    m_context = nullptr;
    m_sha256.clear();
    m_error.clear();
    m_identity.clear();
    m_stamp.clear();
    m_workPath.clear();
    m_stagedPath.clear();
    m_timeLimit = 0;
    m_timedOut.store(false);
    m_result.store(0);
    m_stop.store(false);
    SetTarget(targetPath);
}

// Splits at the last slash: /d//a.zip gives the folder /d and the name a.zip. A path with no
// slash, or with its only slash in front, leaves the name empty, and Start then returns -1.
void CDownloader::SetTarget(const std::string &targetPath)
{
    m_folder.clear();
    m_fileName.clear();
    const std::size_t slash = targetPath.rfind('/');
    if (slash != std::string::npos && slash > 0)
    {
        m_folder = targetPath.substr(0, slash);
        m_fileName = targetPath.substr(slash + 1);
    }
    else
        m_folder = targetPath;
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
}

CDownloader::~CDownloader()
{
    Stop();
}

double CDownloader::GetRate() const
{
    return m_handle ? Call<double, void *>("FTK_Stat_GetDownloadRate", m_handle) : 0.0;
}

std::uint64_t GetDriveFreeBytes(const std::string &path)
{
    platform::DiskSpace space;
    // When the free space cannot be found out, the largest 64-bit number is returned, so a
    // comparison with a needed size does not block the download.
    if (!platform::QueryDiskSpace(path, space))
        return ~std::uint64_t{0};
    return space.freeBytes;
}

void CDownloader::SetProgressCallback(ProgressCallback callback, void *context)
{
    m_callback = callback;
    m_context = context;
}

// The SHA-1 of the whole address list as 40 upper-case hex digits; a byte of 10 becomes 0A. The
// same list in another order gives another identity.
std::string CDownloader::IdentityOf(const std::string &urls)
{
    unsigned char digest[20] = {};
    CallVoid<const void *, uint32_t, unsigned char *>("FTK_Ext_GetDataSHA1", urls.data(),
                                                      static_cast<uint32_t>(urls.size()), digest);
    std::string identity;
    for (const unsigned char byte : digest)
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%.2X", byte);
        identity += pair;
    }
    return identity;
}

// Asks the addresses between semicolons in turn and keeps the size from the first that answers.
// Empty and disallowed ones are skipped, and 0 means none answered. It belongs before Start, which
// passes m_expected to the engine; Monitor later compares the received bytes with it.
std::uint64_t CDownloader::ProbeSize()
{
    std::size_t start = 0;
    while (start <= m_urls.size())
    {
        std::size_t end = m_urls.find(';', start);
        if (end == std::string::npos)
            end = m_urls.size();
        const std::string url = m_urls.substr(start, end - start);
        start = end + 1;
        if (url.empty() || !IsAllowedAddress(url))
            continue;
        CHttpDownload head;
        head.SetAddressRule(IsAllowedAddress);
        head.SetTimeLimit(m_timeLimit);
        HttpFileInfo info;
        if (head.QueryHead(url, info) == 0)
        {
            m_expected = static_cast<std::uint64_t>(info.size);
            return m_expected;
        }
    }
    return 0;
}

int CDownloader::Start()
{
    if (m_log && m_log->IsEnabled())
        m_stamp = m_log->StartOwn(Format("开始下载，源：%s", Gbk(m_urls).c_str()));
    m_identity = IdentityOf(m_urls);
    if (m_fileName.empty() || !CreateFolderPath(m_folder))
    {
        if (m_log)
            m_log->EntryUnder(m_stamp, Format("创建下载目录（%s）错误", Gbk(m_folder).c_str()));
        return -1;
    }
    m_handle = Call<void *>("FTK_Downloader_Open");
    std::string extension;
    {
        // Held only for the copy, since the Symbol call below locks the same mutex.
        std::lock_guard lock(g_engineMutex);
        extension = g_workExtension;
    }
    // For a.zip in /d and the extension .vexton, the work file is /d/a.zip.vexton and the finished
    // one /d/a.zip.vexton.done. The target itself stays untouched until PlaceTarget.
    m_workPath = m_folder + "/" + m_fileName + extension;
    m_stagedPath = m_folder + "/" + m_fileName + extension + ".done";
    const unsigned char selection[1] = {1};
    const std::string taskIni = m_folder + "/log/Config.INI";
    const std::string taskLog = m_folder + "/Log/Downloader.log";
    using Init7 = int (*)(void *, char, const char *, const char *, const char *, const char *, uint32_t, uint64_t,
                          uint64_t, uint64_t, const char *, const unsigned char *, uint32_t, int, const char *,
                          const char *, const char *, const char *, int, int, int);
    auto *init = reinterpret_cast<Init7>(Symbol("FTK_Downloader_Init7"));
    // The semicolon tells the engine how m_urls is separated, the same way ProbeSize splits it.
    const int initialised = m_handle && init
                                ? init(m_handle, ';', m_urls.c_str(), "", m_fileName.c_str(), m_identity.c_str(),
                                       1048576, m_expected, 0, m_expected, m_workPath.c_str(), selection, 1, 0,
                                       m_stagedPath.c_str(), taskIni.c_str(), taskLog.c_str(), "", 0, 0, 0)
                                : 0;
    if (!initialised)
    {
        if (m_log)
            m_log->EntryUnder(m_stamp, "初始化下载任务错误！");
        CallVoid<void *>("FTK_Downloader_Close", m_handle);
        m_handle = nullptr;
        return -1;
    }
    if (!Call<int, void *>("FTK_Downloader_Execute", m_handle))
    {
        if (m_log)
            m_log->EntryUnder(m_stamp, "执行下载任务错误！");
        CallVoid<void *>("FTK_Downloader_Close", m_handle);
        m_handle = nullptr;
        return -1;
    }
    // Registered only once the task runs, so the failure paths above have nothing to unregister.
    // Stop removes it again.
    CallVoid<const char *, void *>("FTK_GlobalVar_AddTorrentSHA1", m_identity.c_str(), m_handle);
    return 0;
}

// Runs on the thread WaitForEnd starts. The result is stored before the callback, which runs on
// this thread too and is called one last time after the engine has ended.
void CDownloader::Monitor()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_timeLimit);
    bool done = false;
    while (!done)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(g_monitorInterval.load()));
        if (m_stop.load())
            return;
        // A limit of 0 means no limit. The clock is checked only after each sleep, so with an
        // interval of 1000 ms the download may overrun by about a second.
        if (m_timeLimit > 0 && std::chrono::steady_clock::now() >= deadline)
        {
            m_timedOut.store(true);
            m_result.store(7);
            if (m_log && m_log->IsEnabled())
                m_log->StartOwn(Format("下载超时（%ld秒）", m_timeLimit));
            return;
        }
        const int state = Call<int, void *>("FTK_Downloader_GetState", m_handle);
        if (state == 6)
        {
            m_result.store(6);
            done = true;
        }
        else if (state == 7)
        {
            m_result.store(7);
            done = true;
            if (m_log && m_log->IsEnabled())
                m_log->StartOwn("下载停止");
        }
        if (m_stop.load())
            return;
        const std::uint64_t have = Call<uint64_t, void *>("FTK_Stat_GetTotalFileHaveSize", m_handle);
        // Complete only once the engine has ended with every byte in place: a count alone could be
        // reached by a body that then goes on.
        if (done && have == m_expected && Call<int, void *>("FTK_Downloader_IsComplete", m_handle))
            m_result.store(8);
        if (m_callback)
            m_callback(m_context, m_expected, have);
    }
}

int CDownloader::WaitForEnd()
{
    std::string stamp;
    if (m_log && m_log->IsEnabled())
        stamp = m_log->StartOwn("等待下载结束");
    // Without a handle, as after a failed Start, there is nothing to watch and the earlier result
    // is returned.
    if (m_handle)
    {
        std::thread monitor(&CDownloader::Monitor, this);
        if (m_log)
            m_log->EntryUnder(stamp, "等待监测线程结束");
        monitor.join();
        if (m_log)
            m_log->EntryUnder(stamp, "检测线程结束");
    }
    if (m_timedOut.load())
        m_error = "the transfer did not end within " + std::to_string(m_timeLimit) + " seconds";
    else if (m_handle && m_result.load() != 8)
    {
        char text[512] = {};
        // Must be asked before Stop, which closes the handle the message belongs to.
        Call<uint32_t, void *, char *, uint32_t>("FTK_Downloader_GetLastError", m_handle, text, sizeof text);
        m_error = text;
    }
    // The monitor thread has been joined by now, so nothing polls the handle any more, and the
    // engine lets go of the task before the file is moved.
    Stop();
    if (m_result.load() == 8)
    {
        ::unlink(m_workPath.c_str());
        // The bytes arrived, but a wrong checksum or a failed rename still turns 8 into 6.
        if (!PlaceTarget())
            m_result.store(6);
    }
    return m_result.load();
}

bool CDownloader::PlaceTarget()
{
    const std::string target = m_folder + "/" + m_fileName;
    // An empty checksum skips the comparison. On a mismatch the staged file is deleted and the
    // existing target stays.
    if (!m_sha256.empty() && platform::FileSha256Hex(m_stagedPath) != m_sha256)
    {
        m_error = "the file does not have the SHA-256 the configuration gives";
        ::unlink(m_stagedPath.c_str());
        return false;
    }
    struct stat status
    {
    };
    // Gives the new file the permissions of the one it replaces; the mask drops the file type, so
    // 0100755 becomes 0755. With no old target the staged file keeps its own.
    if (::stat(target.c_str(), &status) == 0)
        ::chmod(m_stagedPath.c_str(), status.st_mode & 07777);
    // Both names are in the same folder, so the rename swaps the file in one step and a reader
    // finds either the old file or the new one.
    if (std::rename(m_stagedPath.c_str(), target.c_str()) != 0)
    {
        m_error = std::string("the target cannot be replaced: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void CDownloader::Stop()
{
    // Makes repeated calls harmless: WaitForEnd, Reset and the destructor may all come here for
    // the same task.
    if (!m_handle)
        return;
    CallVoid<const char *>("FTK_GlobalVar_RemoveTorrentSHA1", m_identity.c_str());
    CallVoid<void *>("FTK_Downloader_Release", m_handle);
    CallVoid<void *>("FTK_Downloader_Close", m_handle);
    m_handle = nullptr;
}
