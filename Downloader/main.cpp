// Downloader: opens, downloads or edits one stored file for the stored-file functions.
//   Downloader /o|/d|/e <fields separated by the byte 6>
// Exit codes: 0 done; 1 bad arguments; 2 the download failed; 3 the file could not be opened; 4 the
// edited file could not be stored back.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/HttpTransfer.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Downloader/DownloadFields.h"
#include "Fetchwell/Fetchwell.h"
#include "Platform/CodePage.h"
#include "Platform/Process.h"
#include "Platform/StandardFolders.h"

namespace
{
namespace fs = std::filesystem;

enum ExitCode
{
    kDone = 0,
    kBadArguments = 1,
    kDownloadFailed = 2,
    kOpenFailed = 3,
    kStoreFailed = 4,
};

std::string WorkFileFor(const std::string &target)
{
    return target + ".part-" + std::to_string(::getpid());
}

// The download engine takes plain http only from the loopback host; a site configured with an http
// address still serves its stored files, so those come through the framework's own HTTP client.
bool FetchOverHttp(const std::string &url, const std::string &target, std::string &error)
{
    const std::string work = WorkFileFor(target);
    std::ofstream out(work, std::ios::binary | std::ios::trunc);
    if (!out)
    {
        error = "the file could not be written";
        return false;
    }
    HttpTransferRequest request;
    request.url = url;
    request.body = [&out](const HttpReply &reply, const unsigned char *data, std::size_t length) {
        if (reply.status != 200)
            return true;
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(length));
        return static_cast<bool>(out);
    };
    HttpReply reply;
    const int code = PerformHttpTransfer(request, reply);
    out.close();
    if (code != 0)
        error = HttpTransferErrorText(code);
    else if (reply.status != 200)
        error = "the server answered " + std::to_string(reply.status);
    else if (!out)
        error = "the file could not be written";
    std::error_code failed;
    if (error.empty())
        fs::rename(work, target, failed);
    if (failed)
        error = "the file could not be placed: " + failed.message();
    std::error_code ignored;
    fs::remove(work, ignored);
    return error.empty();
}

bool Fetch(const std::string &url, const std::string &target, std::string &error)
{
    if (url.compare(0, 7, "http://") == 0)
        return FetchOverHttp(url, target, error);
    if (!FTK_Context_IsInit())
        FTK_Context_Init(nullptr, 0);
    void *task = FTK_Downloader_Open();
    const std::string work = WorkFileFor(target);
    const unsigned char selection[1] = {1};
    const std::string name = fs::path(target).filename().string();
    if (!FTK_Downloader_Init7(task, '\x01', url.c_str(), "", name.c_str(), url.c_str(), 1 << 20, 0, 0, 0, work.c_str(),
                              selection, 1, 0, target.c_str(), "", "", "", 0, 0, 0) ||
        !FTK_Downloader_Execute(task))
    {
        error = "the download could not be started";
        FTK_Downloader_Close(task);
        return false;
    }
    int state = FTK_Downloader_GetState(task);
    while (state != FTK_STATE_ENDED && state != FTK_STATE_STOPPED)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = FTK_Downloader_GetState(task);
    }
    const bool complete = FTK_Downloader_IsComplete(task) != 0;
    if (!complete)
    {
        char buffer[1024] = {};
        FTK_Downloader_GetLastError(task, buffer, sizeof buffer);
        error = buffer;
    }
    FTK_Downloader_Release(task);
    FTK_Downloader_Close(task);
    std::error_code ignored;
    fs::remove(work, ignored);
    return complete;
}

// The program that opens files (DOWNLOADER_OPENER, else xdg-open); with wait, until it ends.
bool OpenFile(const std::string &path, bool wait)
{
    const char *opener = std::getenv("DOWNLOADER_OPENER");
    pid_t pid = 0;
    int error = 0;
    if (!platform::SpawnProgram({opener != nullptr && *opener != 0 ? opener : "xdg-open", path}, {}, pid, error))
        return false;
    if (!wait)
    {
        platform::ReleaseProgram(pid);
        return true;
    }
    int code = 0;
    return platform::WaitForProgram(pid, code) && code == 0;
}

// A folder of its own below the cache for files that are opened or edited.
std::string WorkFolder()
{
    const std::string cache = platform::CacheFolder("Downloader");
    if (cache.empty())
        return std::string();
    char pattern[] = "XXXXXX";
    const std::string folder = cache + "/" + pattern;
    std::string made = folder;
    return ::mkdtemp(made.data()) != nullptr ? made : std::string();
}

struct Stamp
{
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const std::string &path)
{
    std::error_code error;
    return Stamp{fs::file_size(path, error), fs::last_write_time(path, error)};
}

int Run(const DownloadRequest &request)
{
    std::string target;
    if (request.job == DownloadJob::Download)
    {
        std::error_code error;
        fs::create_directories(request.folder, error);
        target = request.folder + "/" + request.fileName;
    }
    else
    {
        const std::string folder = WorkFolder();
        if (folder.empty())
        {
            std::fprintf(stderr, "Downloader: no work folder\n");
            return kDownloadFailed;
        }
        target = folder + "/" + FileNameOfURL(request.url);
    }
    std::string error;
    if (!Fetch(request.url, target, error))
    {
        std::fprintf(stderr, "Downloader: %s: %s\n", request.url.c_str(), error.c_str());
        return kDownloadFailed;
    }
    if (request.job == DownloadJob::Download)
        return !request.openAfter || OpenFile(target, false) ? kDone : kOpenFailed;
    if (request.job == DownloadJob::Open)
        return OpenFile(target, false) ? kDone : kOpenFailed;

    const Stamp before = StampOf(target);
    if (!OpenFile(target, true))
        return kOpenFailed;
    if (StampOf(target) == before)
        return kDone;
    CURLInfo address;
    address.SetURL(request.url);
    const RefPtr<CServerFileClient> files = MakeRef<CServerFileClient>(request.desktopsKey, request.desktopID);
    // The site's address as the desktop registered it.
    CDesktopInfo desktop;
    if (desktop.SetDesktopsRegKey(request.desktopsKey) == 0 && desktop.LoadWebSite(request.desktopID, 1) == 0 &&
        !desktop.GetSystemURL().empty())
        files->SetWebSite(files->GetWebSiteRegKey(), desktop.GetSystemURL());
    if (files->UploadVDirFile2(platform::FromUtf8(target), address.GetObject()) != 0)
    {
        std::fprintf(stderr, "Downloader: the edited file was not stored: %s\n",
                     platform::ToUtf8(files->GetErrorMessage()).c_str());
        return kStoreFailed;
    }
    return kDone;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: Downloader /o|/d|/e <fields separated by the byte 6>\n");
        return kBadArguments;
    }
    DownloadRequest request;
    std::string reason;
    if (!ParseDownloadRequest(argv[1], argv[2], request, reason))
    {
        std::fprintf(stderr, "Downloader: %s\n", reason.c_str());
        return kBadArguments;
    }
    InitExtendDataDictionary();
    int code = kStoreFailed;
    try
    {
        code = Run(request);
    }
    catch (const CThrow &)
    {
        std::fprintf(stderr, "Downloader: the file pages could not be used\n");
    }
    FTK_Context_Release();
    FreeExtendDataDictionary();
    return code;
}
