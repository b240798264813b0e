#pragma once

// Interface-log lines of the book classes and the exports.

#include <cstdarg>
#include <string>

class CLogFile;

// The printf-style text of one line, of any length.
std::string FormatLogLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatLogLineV(const char *format, va_list arguments);

// Writes the line under the title when the log is open; nothing otherwise.
void WriteLogLineV(CLogFile *log, const std::string &title, const char *format, va_list arguments);

// The lines of one run (a page rendering, an online export), written whenever a log is given: some
// start a new title, the others go under the latest one. Without a log nothing is written.
class EBookRunLog
{
public:
    explicit EBookRunLog(CLogFile *log) : m_log(log) {}

    void Start(const std::string &text);
    void Write(const std::string &text);

    CLogFile *Log() const { return m_log; }
    std::string &Title() { return m_title; }

private:
    CLogFile *m_log;
    std::string m_title;
};
