#include "Downloader/RunnableFile.h"

#include "Platform/AsciiCase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace
{

// Extensions of desktop entries, shell and other scripts, programs and packages that install programs,
// on this desktop and on others a file may be carried to.
constexpr std::string_view kRunnableExtensions[] = {
    "desktop", "directory", "sh",   "bash", "zsh", "csh",      "tcsh",       "ksh",         "fish", "command",
    "run",     "bin",       "out",  "elf",  "so",  "appimage", "flatpakref", "flatpakrepo", "snap", "deb",
    "rpm",     "jar",       "jnlp", "py",   "pyc", "pyo",      "pyw",        "pyz",         "pl",   "pm",
    "rb",      "php",       "lua",  "tcl",  "js",  "mjs",      "cjs",        "exe",         "com",  "bat",
    "cmd",     "msi",       "ps1",  "psm1", "vbs", "vbe",      "jse",        "wsf",         "wsh",  "hta",
    "scr",     "cpl",       "pif",  "lnk",  "reg", "app",      "workflow",   "x86_64",
};

// How much of the file's start is read for its kind.
constexpr size_t kHeadBytes = 4096;

std::string ExtensionOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : platform::LowerAsciiUtf8(name.substr(dot + 1));
}

// Whether a line of the head, after blank lines and comments, opens the desktop entry group.
bool OpensDesktopEntry(std::string_view head)
{
    size_t start = 0;
    while (start < head.size())
    {
        size_t end = head.find('\n', start);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        if (line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        if (line.empty() || line.front() == '#')
            continue;
        return line.substr(0, 15) == "[Desktop Entry]" || line.substr(0, 19) == "[KDE Desktop Entry]";
    }
    return false;
}

} // namespace

std::string WhyTheDesktopWouldRun(const std::string &path)
{
    const std::string extension = ExtensionOf(path);
    for (const std::string_view runnable : kRunnableExtensions)
        if (extension == runnable)
            return "its name ends in ." + extension;

    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return "it cannot be read";
    struct stat status
    {
    };
    char head[kHeadBytes];
    ssize_t got = -1;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode))
        got = ::read(file, head, sizeof head);
    ::close(file);
    if (got < 0)
        return "it cannot be read";
    if ((status.st_mode & 0111) != 0)
        return "it is executable";
    const std::string_view bytes(head, static_cast<size_t>(got));
    if (bytes.substr(0, 2) == "#!")
        return "it is a script";
    if (bytes.substr(0, 4) == "\x7F"
                              "ELF")
        return "it is a program";
    if (bytes.substr(0, 2) == "MZ")
        return "it is a Windows program";
    if (OpensDesktopEntry(bytes))
        return "it is a desktop entry";
    return std::string();
}
