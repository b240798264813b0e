#pragma once

// The loader's daily log: one CLogFile and the stamp of the current run. The first line of a run gives
// the stamp (Start); every later line is written under it (Entry). Texts are given in the system code
// page and written as UTF-8 lines ending in LF, so the log reads in a terminal and any editor.

#include "Quor/LogFile.h"

#include <mutex>
#include <string>

class CLoaderLog
{
public:
    // The file's path (UTF-8).
    void SetFile(const std::string &path);
    void Start(const std::string &text);
    void Entry(const std::string &text);
    void Entryf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A line under a stamp of its own (the download wrapper's waits).
    std::string StartOwn(const std::string &text);
    void EntryUnder(const std::string &stamp, const std::string &text);
    bool IsEnabled();
    std::string Stamp();

private:
    CLogFile m_file;
    std::mutex m_mutex;
    std::string m_stamp;
};

// A UTF-8 text (file names, configuration values) in the system code page for the log and the dialog.
std::string Gbk(const std::string &utf8);
// The reverse, for texts that reach the file system or Qt.
std::string Utf8(const std::string &gbk);
// printf into a std::string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
