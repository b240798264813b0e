#pragma once

// An append-only text log. Each entry is "\r\n<title>\t<local time>\t<text>", written and flushed at
// once; opening a file that already exists first appends a line of asterisks, so every run is set
// apart. One instance may be shared by several threads: entries are written whole, one at a time.

#include "Platform/PlatformFile.h"

#include <mutex>
#include <string>

class CLogFile
{
public:
    CLogFile() = default;
    virtual ~CLogFile();
    CLogFile(const CLogFile &) = delete;
    CLogFile &operator=(const CLogFile &) = delete;

    // Replaces the path (system code page). A file that is already open stays in use.
    void SetPath(const std::string &path);
    // Entries as lines a terminal shows: "<title>\t<local time>\t<text>\n", the run's separator on lines of
    // its own. Set before the first entry.
    void SetPlainLines(bool plain);

    // Opens (or creates) the log file at the first call; false when it cannot be opened.
    bool Open();

    // Whether entries should be written: the state of the first entry once one was attempted,
    // before that whether a path is set.
    int IsOpen();

    // Gives the title a new run id, then writes the entry under it. 0 when written, -1 when not
    // (the log then counts as closed).
    int Start(const std::string &text, std::string &title);

    // Writes one entry under the given title. 0 when written, -1 when not.
    int Write(const std::string &title, const std::string &text);

private:
    bool OpenLocked();
    int WriteLocked(const std::string &title, const std::string &text);

    std::mutex m_mutex;
    int m_nState = -1;
    bool m_plainLines = false;
    platform::File m_file;
    std::string m_strPath;
};
