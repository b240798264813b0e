// Downloader: opens, downloads or edits one stored file for the stored-file functions.
//   Downloader /o|/d|/e <fields separated by the byte 6>
// A download goes into the folder named and nowhere else, under a plain name that is not hidden, and is
// never bigger than its record's size (or a limit when the record gives none); only a file it was asked to
// open is opened, and never one the desktop would run (a program, a script, a desktop entry). Redirects are
// followed only to the file's own scheme, host and port.
// Exit codes: 0 done; 1 bad arguments or a refused target; 2 the download failed or was too big; 3 the file
// could not be opened or would have been run; 4 the edited file could not be stored back (it is kept, and its path
// told).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/DownloadProgramFields.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/HttpTransfer.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Downloader/DownloadFields.h"
#include "Downloader/RunnableFile.h"
#include "Fetchwell/Fetchwell.h"
#include "Platform/CodePage.h"
#include "Platform/Process.h"
#include "Platform/StandardFolders.h"
#include "Platform/UrlOrigin.h"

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

// Names tried beside a target that exists and is not to be replaced.
constexpr int kMaxNumberedNames = 999;

// A work file of its own in the target's folder: made new (never an existing file or a link followed),
// readable and writable, never executable.
int CreateWorkFile(const fs::path &path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

fs::path WorkFileIn(const fs::path &folder)
{
    return folder / (".download-" + std::to_string(::getpid()) + ".part");
}

struct SizeLimit
{
    std::uint64_t limit = kDefaultDownloadLimit;
    // The reason a transfer went over it.
    std::string Exceeded(std::uint64_t size) const
    {
        return "the server sends " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
               " allowed";
    }
};

SizeLimit LimitOf(const DownloadRequest &request)
{
    SizeLimit limit;
    if (request.expectedSize > 0)
        limit.limit = request.expectedSize;
    return limit;
}

bool WriteAll(int descriptor, const unsigned char *data, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t written = ::write(descriptor, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The download engine takes plain http only from the loopback host; a site configured with an http
// address still serves its stored files, so those come through the framework's own HTTP client.
bool FetchOverHttp(const std::string &url, const fs::path &work, const SizeLimit &limit, std::string &error)
{
    const int descriptor = CreateWorkFile(work);
    if (descriptor < 0)
    {
        error = "the file could not be written";
        return false;
    }
    std::uint64_t received = 0;
    std::string refused;
    HttpTransferRequest request;
    request.url = url;
    // Every hop stays at the file's own scheme, host and port.
    request.allowAddress = [origin = platform::OriginOf(url)](const std::string &hop) {
        return !origin.empty() && platform::OriginOf(hop) == origin;
    };
    request.body = [&](const HttpReply &reply, const unsigned char *data, std::size_t length) {
        if (reply.status != 200)
            return true;
        // A claimed length over the limit ends the transfer before anything is written.
        if (reply.contentLength > 0 && static_cast<std::uint64_t>(reply.contentLength) > limit.limit)
        {
            refused = limit.Exceeded(static_cast<std::uint64_t>(reply.contentLength));
            return false;
        }
        if (received + length > limit.limit)
        {
            refused = limit.Exceeded(received + length);
            return false;
        }
        received += length;
        if (!WriteAll(descriptor, data, length))
        {
            refused = "the file could not be written";
            return false;
        }
        return true;
    };
    HttpReply reply;
    const int code = PerformHttpTransfer(request, reply);
    const bool closed = ::close(descriptor) == 0;
    if (!refused.empty())
        error = refused;
    else if (code != 0)
        error = HttpTransferErrorText(code);
    else if (reply.status != 200)
        error = "the server answered " + std::to_string(reply.status);
    else if (!closed)
        error = "the file could not be written";
    return error.empty();
}

bool FetchOverEngine(const std::string &url, const fs::path &work, const SizeLimit &limit, std::string &error)
{
    if (!FTK_Context_IsInit())
        FTK_Context_Init(nullptr, 0);
    void *task = FTK_Downloader_Open();
    const fs::path engineWork = work.string() + ".engine";
    const unsigned char selection[1] = {1};
    const std::string name = work.filename().string();
    if (!FTK_Downloader_Init7(task, '\x01', url.c_str(), "", name.c_str(), url.c_str(), 1 << 20, 0, 0, 0,
                              engineWork.c_str(), selection, 1, 0, work.c_str(), "", "", "", 0, 0, 0) ||
        !FTK_Downloader_Execute(task))
    {
        error = "the download could not be started";
        FTK_Downloader_Close(task);
        return false;
    }
    int state = FTK_Downloader_GetState(task);
    bool tooLarge = false;
    while (state != FTK_STATE_ENDED && state != FTK_STATE_STOPPED)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (const std::uint64_t have = FTK_Stat_GetTotalFileHaveSize(task); have > limit.limit)
        {
            error = limit.Exceeded(have);
            tooLarge = true;
            break;
        }
        state = FTK_Downloader_GetState(task);
    }
    const bool complete = !tooLarge && FTK_Downloader_IsComplete(task) != 0;
    if (!complete && !tooLarge)
    {
        char buffer[1024] = {};
        FTK_Downloader_GetLastError(task, buffer, sizeof buffer);
        error = buffer;
    }
    FTK_Downloader_Release(task);
    FTK_Downloader_Close(task);
    std::error_code ignored;
    fs::remove(engineWork, ignored);
    if (complete && fs::file_size(work, ignored) > limit.limit)
    {
        error = limit.Exceeded(fs::file_size(work, ignored));
        return false;
    }
    return complete;
}

// The file into the work file; nothing is left behind when it fails.
bool Fetch(const std::string &url, const fs::path &work, const SizeLimit &limit, std::string &error)
{
    const bool fetched = url.compare(0, 7, "http://") == 0 ? FetchOverHttp(url, work, limit, error)
                                                         : FetchOverEngine(url, work, limit, error);
    if (!fetched)
    {
        std::error_code ignored;
        fs::remove(work, ignored);
    }
    return fetched;
}

// The work file under its name in its folder. Renaming within the folder replaces at most the entry of
// that name (a link there is replaced, never followed); without replace, a name that is taken gives way
// to "name (n).ext". The placed path, or empty with the reason.
fs::path Place(const fs::path &work, const fs::path &folder, const std::string &name, bool replace,
               std::string &error)
{
    if (replace)
    {
        if (::rename(work.c_str(), (folder / name).c_str()) == 0)
            return folder / name;
        error = std::string("the file could not be placed: ") + std::strerror(errno);
        return fs::path();
    }
    for (int number = 1; number <= kMaxNumberedNames + 1; ++number)
    {
        const fs::path target = folder / (number == 1 ? name : downloadfields::NumberedName(name, number - 1));
        if (::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
        {
            error = std::string("the file could not be placed: ") + std::strerror(errno);
            return fs::path();
        }
    }
    error = "every free name for the file is taken";
    return fs::path();
}

// The program that opens files (DOWNLOADER_OPENER, else xdg-open); with wait, until it ends. A file the
// desktop would run instead of show is not handed to it; the person is told why.
bool OpenFile(const std::string &path, bool wait)
{
    const std::string runnable = WhyTheDesktopWouldRun(path);
    if (!runnable.empty())
    {
        std::fprintf(stderr, "Downloader: %s is not opened, since the desktop would run it: %s\n", path.c_str(),
                     runnable.c_str());
        return false;
    }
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
    std::string made = cache + "/XXXXXX";
    return ::mkdtemp(made.data()) != nullptr ? made : std::string();
}

struct Stamp
{
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const fs::path &path)
{
    std::error_code error;
    return Stamp{fs::file_size(path, error), fs::last_write_time(path, error)};
}

// The edited file back to the site it came from: the site the caller named, else the desktop's.
bool StoreBack(const DownloadRequest &request, const fs::path &file, std::string &error)
{
    const RefPtr<CServerFileClient> files = MakeRef<CServerFileClient>(request.desktopsKey, request.desktopID);
    std::string objectPath;
    if (!request.systemAddress.empty())
    {
        files->SetWebSite(files->GetWebSiteRegKey(), request.systemAddress);
        objectPath = PathBelowSite(request.url, request.systemAddress);
    }
    else
    {
        CURLInfo address;
        address.SetURL(request.url);
        objectPath = address.GetObject();
        CDesktopInfo desktop;
        if (desktop.SetDesktopsRegKey(request.desktopsKey) == 0 && desktop.LoadWebSite(request.desktopID, 1) == 0 &&
            !desktop.GetSystemURL().empty())
            files->SetWebSite(files->GetWebSiteRegKey(), desktop.GetSystemURL());
    }
    if (files->UploadVDirFile2(platform::FromUtf8(file.string()), platform::FromUtf8(objectPath)) == 0)
        return true;
    error = platform::ToUtf8(files->GetErrorMessage());
    return false;
}

int Download(const DownloadRequest &request)
{
    std::error_code failed;
    fs::create_directories(request.folder, failed);
    // The folder as it resolves now: the file goes into it and nowhere else.
    const fs::path folder = fs::canonical(request.folder, failed);
    if (failed || !fs::is_directory(folder))
    {
        std::fprintf(stderr, "Downloader: the target folder cannot be used: %s\n", request.folder.c_str());
        return kBadArguments;
    }
    const fs::path work = WorkFileIn(folder);
    std::string error;
    fs::path target;
    if (Fetch(request.url, work, LimitOf(request), error))
        target = Place(work, folder, request.fileName, request.replace, error);
    if (target.empty())
    {
        std::error_code ignored;
        fs::remove(work, ignored);
        std::fprintf(stderr, "Downloader: %s: %s\n", request.url.c_str(), error.c_str());
        return kDownloadFailed;
    }
    return !request.openAfter || OpenFile(target, false) ? kDone : kOpenFailed;
}

int Run(const DownloadRequest &request)
{
    if (request.job == DownloadJob::Download)
        return Download(request);
    const std::string folder = WorkFolder();
    if (folder.empty())
    {
        std::fprintf(stderr, "Downloader: no work folder\n");
        return kDownloadFailed;
    }
    const fs::path target = fs::path(folder) / FileNameOfURL(request.url);
    std::string error;
    if (!Fetch(request.url, WorkFileIn(folder), LimitOf(request), error) ||
        Place(WorkFileIn(folder), folder, target.filename().string(), true, error).empty())
    {
        std::fprintf(stderr, "Downloader: %s: %s\n", request.url.c_str(), error.c_str());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return kDownloadFailed;
    }
    if (request.job == DownloadJob::Open)
        return OpenFile(target, false) ? kDone : kOpenFailed;

    const Stamp before = StampOf(target);
    if (!OpenFile(target, true))
        return kOpenFailed;
    std::error_code ignored;
    if (StampOf(target) == before)
    {
        fs::remove_all(folder, ignored);
        return kDone;
    }
    if (!StoreBack(request, target, error))
    {
        // The edit stays where it was made, for the user to store again.
        std::fprintf(stderr, "Downloader: the edited file was not stored (it is kept in %s): %s\n", target.c_str(),
                     error.c_str());
        return kStoreFailed;
    }
    fs::remove_all(folder, ignored);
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
