#pragma once

// The process-wide values of the loader (one object per run): its folder and name, version, log, the
// pending lists of the merge, and the values the dialogs read.

#include "Korvand/LoaderConfig.h"
#include "Korvand/LoaderLog.h"

#include <cstdint>
#include <string>

inline constexpr const char *kLoaderVersion = "20161025090101";

// What a server can make a transfer cost. The configuration (and its signature) must arrive within
// configurationSeconds; a file within baseSeconds plus one second per minimumRate bytes of its size; a
// file whose size the configuration does not give may be at most unsizedFileLimit bytes.
struct CTransferLimits
{
    long configurationSeconds = 120;
    long baseSeconds = 120;
    std::uint64_t minimumRate = 16 * 1024;
    std::uint64_t unsizedFileLimit = std::uint64_t(1) << 30;
};

struct CLoaderApp
{
    // The folder of the configuration and the modules (UTF-8, without a trailing '/'): the program's own
    // folder, or the user's folder when the system installed the loader.
    std::string appDir;
    std::string programFile; // the running loader
    bool systemInstall = false;
    std::string appName; // the program file's name without extension
    CLoaderLog log;
    CPendingLists lists;
    std::string server;          // host of the update server, for the download thread
    std::string downloaderTitle; // system code page
    std::string language = "zh_cn";
    // The download engine's file (a name without '/' is looked up in the program folder).
    std::string engineFile = "libfetchwell.so";
    // Items of the download list that arrived whole in this run.
    std::vector<std::string> arrived;
    CTransferLimits limits;
};
