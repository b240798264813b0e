// The engine's exports: one process-wide context (settings, live tasks, the identity table) and thin
// calls into the tasks.

#include "Fetchwell/Fetchwell.h"

#include "Fetchwell/DownloadTask.h"
#include "Platform/LiveHandles.h"
#include "Platform/RunExport.h"

#include <curl/curl.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace
{
using fetchwell::DownloadTask;
using platform::RunExport;

// Settings and tables shared by all callers of the engine. Each export that touches these fields
// holds the mutex while it does; tasks are not here but in the table behind Tasks().
struct Context
{
    std::mutex mutex;
    bool initialised = false;
    fetchwell::TransferSettings settings;
    // Identity text to the handle value as the caller passed it. The entry is a plain pointer
    // value, so it owns no task and keeps none alive.
    std::map<std::string, void *> identities;
};

Context &TheContext()
{
    // A function-local static is built once even when the first calls come from several threads.
    // As the object is never deleted, no destructor takes it away from a call that arrives while
    // the process is exiting.
    static Context *context = new Context; // lives as long as the library
    return *context;
}

// The live tasks, built once and never destroyed like the context. Looking up a handle does not
// need the context's mutex, so polling a task's state does not wait for a settings call.
platform::LiveHandles<DownloadTask> &Tasks()
{
    static auto *tasks = new platform::LiveHandles<DownloadTask>;
    return *tasks;
}

// Null becomes the empty text, because building a std::string from a null pointer is undefined.
std::string Text(const char *text)
{
    return text ? std::string(text) : std::string();
}

// Cuts the list at each separator, keeps the order and drops empty pieces. With ';' the list
// "a;;b;" gives "a" and "b": the piece between the two separators and the one after the last have
// no length. An empty list gives no sources.
std::vector<std::string> SplitSources(const std::string &list, char separator)
{
    std::vector<std::string> sources;
    std::size_t start = 0;
    while (start <= list.size())
    {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            sources.push_back(list.substr(start, end - start));
        // Steps over the separator. After the last piece end is list.size(), so start becomes one
        // more than the size and the loop ends.
        start = end + 1;
    }
    return sources;
}
} // namespace

extern "C"
{

    int FTK_Context_IsInit(void)
    {
        return RunExport(0, [] {
            std::lock_guard lock(TheContext().mutex);
            return TheContext().initialised ? 1 : 0;
        });
    }

    int FTK_Context_Init(const char *, int)
    {
        return RunExport(0, [] {
            std::lock_guard lock(TheContext().mutex);
            // Once curl is set up, further calls leave it alone until a release. A failed set-up
            // leaves the flag false, so the next call tries again. The mutex is held throughout,
            // so two first calls cannot both run curl_global_init.
            if (!TheContext().initialised)
                TheContext().initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
            return TheContext().initialised ? 1 : 0;
        });
    }

    int FTK_Context_Release(void)
    {
        return RunExport(0, [] {
            std::lock_guard lock(TheContext().mutex);
            // Clears just the flag: settings, live tasks and running transfers are untouched, but
            // FTK_Downloader_Execute answers 0 until FTK_Context_Init succeeds again.
            TheContext().initialised = false;
            return 1;
        });
    }

    void FTK_ThreadStack_SetSize(const char *, uint32_t) {}

    void FTK_Disk_SetCache(int, int, int) {}

    void FTK_Http_UserAgent(const char *userAgent)
    {
        RunExport([&] {
            std::lock_guard lock(TheContext().mutex);
            // Reaches transfers started from now on, since FTK_Downloader_Execute copies the
            // settings at the start. Null clears the text.
            TheContext().settings.userAgent = Text(userAgent);
        });
    }

    void FTK_Http_SetTimeouts(uint32_t connectSeconds, uint32_t stallSeconds)
    {
        RunExport([&] {
            std::lock_guard lock(TheContext().mutex);
            // Each value is taken on its own, so (0, 30) changes the stall time alone. Values are
            // capped at 86400 seconds, one day: 100000 is stored as 86400.
            if (connectSeconds > 0)
                TheContext().settings.connectSeconds = static_cast<long>(std::min<uint32_t>(connectSeconds, 86400));
            if (stallSeconds > 0)
                TheContext().settings.stallSeconds = static_cast<long>(std::min<uint32_t>(stallSeconds, 86400));
        });
    }

    void FTK_Http_SetCAFile(const char *path)
    {
        RunExport([&] {
            std::lock_guard lock(TheContext().mutex);
            TheContext().settings.authorityFile = Text(path);
        });
    }

    void FTK_Ext_GetDataSHA1(const void *data, uint32_t length, unsigned char *digest20)
    {
        // Null data is accepted with length 0 and gives the digest of empty input. When the
        // arguments are refused, digest20 is not written; otherwise it must have room for 20
        // bytes.
        if (!digest20 || (!data && length > 0))
            return;
        SHA1(static_cast<const unsigned char *>(data), length, digest20);
    }

    void *FTK_Downloader_Open(void)
    {
        // A failed allocation throws inside the body and comes out as null. The task stays in the
        // table until FTK_Downloader_Close.
        return RunExport<void *>(nullptr, [] { return Tasks().Add(std::make_unique<DownloadTask>()); });
    }

    int FTK_Downloader_Init7(void *task, char separator, const char *sources, const char *, const char *, const char *,
                             uint32_t, uint64_t expectedSize, uint64_t, uint64_t, const char *workPath,
                             const unsigned char *, uint32_t, int, const char *targetPath, const char *, const char *,
                             const char *, int, int, int)
    {
        return RunExport(0, [&] {
            // Holding the shared pointer keeps the task alive to the end of the call, even if
            // another thread closes its handle meanwhile. The other task exports rely on the same.
            const std::shared_ptr<DownloadTask> found = Tasks().Find(task);
            if (!found)
                return 0;
            return found->Init(SplitSources(Text(sources), separator), Text(workPath), Text(targetPath), expectedSize)
                       ? 1
                       : 0;
        });
    }

    int FTK_Downloader_Execute(void *task)
    {
        return RunExport(0, [&] {
            const std::shared_ptr<DownloadTask> found = Tasks().Find(task);
            // FTK_Context_IsInit locks the context's mutex itself. It must therefore run before
            // the lock below is taken, as std::mutex cannot be locked twice by one thread.
            if (!found || !FTK_Context_IsInit())
                return 0;
            fetchwell::TransferSettings settings;
            {
                // The copy is made under the lock, which ends with this block. Starting the
                // transfer then holds up no other export, and later settings calls do not change
                // this copy.
                std::lock_guard lock(TheContext().mutex);
                settings = TheContext().settings;
            }
            return found->Execute(settings) ? 1 : 0;
        });
    }

    int FTK_Downloader_GetState(void *task)
    {
        return RunExport(0, [&] {
            const std::shared_ptr<DownloadTask> found = Tasks().Find(task);
            // A dead handle gives 0, which is also FTK_STATE_CREATED, so the state alone does not
            // tell the two apart.
            return found ? found->State() : 0;
        });
    }

    uint64_t FTK_Stat_GetTotalFileHaveSize(void *task)
    {
        // The result type is spelled out because a plain 0 would make the template deduce int, too
        // narrow for large file sizes.
        return RunExport<uint64_t>(0, [&]() -> uint64_t {
            const std::shared_ptr<DownloadTask> found = Tasks().Find(task);
            return found ? found->HaveSize() : 0;
        });
    }

    double FTK_Stat_GetDownloadRate(void *task)
    {
        return RunExport(0.0, [&] {
            const std::shared_ptr<DownloadTask> found = Tasks().Find(task);
            return found ? found->Rate() : 0.0;
        });
    }

    int FTK_Downloader_IsComplete(void *task)
    {
        return RunExport(0, [&] {
            const std::shared_ptr<DownloadTask> found = Tasks().Find(task);
            return found && found->IsComplete() ? 1 : 0;
        });
    }

    uint32_t FTK_Downloader_GetLastError(void *task, char *buffer, uint32_t size)
    {
        return RunExport<uint32_t>(0, [&]() -> uint32_t {
            const std::shared_ptr<DownloadTask> found = Tasks().Find(task);
            const std::string text = found ? found->LastError() : std::string();
            // The size test also keeps size - 1 from wrapping round at 0. A text of 10 bytes and a
            // size of 8 copies 7 bytes and puts the zero at buffer[7].
            if (buffer && size > 0)
            {
                const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
                std::memcpy(buffer, text.data(), length);
                buffer[length] = '\0';
            }
            // The full length, even when the copy was cut or there was no buffer. A caller can ask
            // with a null buffer first and then pass length + 1 bytes.
            return static_cast<uint32_t>(text.size());
        });
    }

    void FTK_GlobalVar_AddTorrentSHA1(const char *identity, void *task)
    {
        RunExport([&] {
            std::lock_guard lock(TheContext().mutex);
            // A second call with the same identity replaces the handle; a null identity is filed
            // under the empty text.
            TheContext().identities[Text(identity)] = task;
        });
    }

    void FTK_GlobalVar_RemoveTorrentSHA1(const char *identity)
    {
        RunExport([&] {
            std::lock_guard lock(TheContext().mutex);
            TheContext().identities.erase(Text(identity));
        });
    }

    void FTK_Downloader_Release(void *task)
    {
        RunExport([&] {
            // The handle stays in the table, so state, size and last error can still be asked for
            // after the stop.
            if (const std::shared_ptr<DownloadTask> found = Tasks().Find(task))
                found->Stop();
        });
    }

    void FTK_Downloader_Close(void *task)
    {
        RunExport([&] {
            // The handle leaves the table before the stop, so later calls no longer find it. The
            // task itself is freed when the last shared pointer goes, which may be in another
            // export still using it.
            if (const std::shared_ptr<DownloadTask> found = Tasks().Take(task))
                found->Stop();
        });
    }

} // extern "C"
