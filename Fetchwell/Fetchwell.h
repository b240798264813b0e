#pragma once

// libfetchwell: the download engine that the client loader loads at run time. Plain C functions with the
// prefix FTK_; every task handle is a token into the engine's table of live tasks, so a stale handle is
// answered with the failure result. Texts are bytes as given (URLs and paths UTF-8).
//
// A task fetches one file from the first of its sources (a list of addresses split at the separator)
// that answers, into a work file that it resumes with a byte range, and renames the work file to the
// target once every byte has arrived. Only https addresses are fetched, with the peer's certificate and
// host name verified; plain http only from the loopback host. Every transfer has a connect time-out and
// ends when no byte arrives for the stall time; a body larger than the expected size ends it too.

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define FTK_API __attribute__((visibility("default")))

    // Task states.
    enum
    {
        FTK_STATE_CREATED = 0,
        FTK_STATE_READY = 1,
        FTK_STATE_CONNECTING = 2,
        FTK_STATE_RECEIVING = 3,
        FTK_STATE_ENDED = 6,   // the transfer ended: complete, or failed on every source
        FTK_STATE_STOPPED = 7, // released while it ran
    };

    FTK_API int FTK_Context_IsInit(void);
    // The ini file is not read; nonzero when the context is ready.
    FTK_API int FTK_Context_Init(const char *iniPath, int flag);
    FTK_API int FTK_Context_Release(void);
    // Accepted and ignored: the engine's threads keep the system's stack size and the disk is not cached.
    FTK_API void FTK_ThreadStack_SetSize(const char *name, uint32_t size);
    FTK_API void FTK_Disk_SetCache(int a, int b, int c);
    FTK_API void FTK_Http_UserAgent(const char *userAgent);
    // Seconds: to connect; without a byte before the transfer ends (stall); 0 keeps a value.
    FTK_API void FTK_Http_SetTimeouts(uint32_t connectSeconds, uint32_t stallSeconds);
    // A PEM file of trusted authorities instead of the system's (null or empty: the system's).
    FTK_API void FTK_Http_SetCAFile(const char *path);
    FTK_API void FTK_Ext_GetDataSHA1(const void *data, uint32_t length, unsigned char *digest20);

    FTK_API void *FTK_Downloader_Open(void);
    // Of the arguments the engine uses the separator, the source list, the file name, the identity, the
    // expected size (0: unknown), the work-file path and the target path; nonzero when the task is set up.
    FTK_API int FTK_Downloader_Init7(void *task, char separator, const char *sources, const char *reserved4,
                                     const char *fileName, const char *identity, uint32_t blockSize,
                                     uint64_t expectedSize, uint64_t startOffset, uint64_t expectedSize2,
                                     const char *workPath, const unsigned char *selection, uint32_t selectionLength,
                                     int reserved14, const char *targetPath, const char *taskIni, const char *taskLog,
                                     const char *reserved18, int reserved19, int reserved20, int reserved21);
    // Starts the transfer on a thread of its own; nonzero when started.
    FTK_API int FTK_Downloader_Execute(void *task);
    FTK_API int FTK_Downloader_GetState(void *task);
    // Bytes present in the work file (or the target, once renamed).
    FTK_API uint64_t FTK_Stat_GetTotalFileHaveSize(void *task);
    FTK_API double FTK_Stat_GetDownloadRate(void *task);
    // Nonzero when the task ended with the whole file in place at its target.
    FTK_API int FTK_Downloader_IsComplete(void *task);
    // The task's last error text (empty when none), copied into the buffer; the text's length.
    FTK_API uint32_t FTK_Downloader_GetLastError(void *task, char *buffer, uint32_t size);
    FTK_API void FTK_GlobalVar_AddTorrentSHA1(const char *identity, void *task);
    FTK_API void FTK_GlobalVar_RemoveTorrentSHA1(const char *identity);
    // Stops a running transfer and waits for its thread.
    FTK_API void FTK_Downloader_Release(void *task);
    // Frees the task; its handle is dead afterwards.
    FTK_API void FTK_Downloader_Close(void *task);

#ifdef __cplusplus
}
#endif
