#pragma once

// What the download program is asked to do: an option and one argument whose fields are separated by
// the byte 6. The size field is the stored file's size as its record gives it (0: not known).
//   /o  address, 0, size, "", "", ""                                  open the file
//   /d  address, open flag, size, folder, replace flag, file name     download into the folder (and open it)
//   /e  desktops key, desktop id, address, 0, size, site, "", ""       edit the file and store it back
// The site of an edit is the address of the system the file belongs to ("http://host/app"); the file's
// address must lie below it. Empty: the site the desktop registered.
// Every option has exactly its number of fields, and a flag is "0" or "1": a value that carried the
// separator would shift the fields, and is refused.

#include <cstdint>
#include <string>

enum class DownloadJob
{
    Open,
    Download,
    Edit,
};

struct DownloadRequest
{
    DownloadJob job = DownloadJob::Open;
    std::string url;
    std::uint64_t expectedSize = 0;
    std::string folder;   // Download: the target folder, absolute
    std::string fileName; // Download: the target name, a plain name
    bool openAfter = false;
    bool replace = false; // Download: an existing file of that name is replaced (else a free name is taken)
    std::string desktopsKey;   // Edit
    std::string desktopID;     // Edit
    std::string systemAddress; // Edit
};

// The most a download may bring when its record gives no size.
inline constexpr std::uint64_t kDefaultDownloadLimit = std::uint64_t{1} << 30;

// False with the reason when the option is unknown or a field is missing, malformed or refused.
bool ParseDownloadRequest(const std::string &option, const std::string &fields, DownloadRequest &request,
                          std::string &reason);

// The last part of the address's path (without query), when it is a plain file name; else "download".
std::string FileNameOfURL(const std::string &url);

// The object path of the file below the site of an edit (what follows "<site>/" once both paths are
// resolved as a server resolves them, escapes decoded once: "/app/../other/f.txt" and "/app/..%2fother/f.txt"
// are not below "/app"), escaped again; empty when it is not below, or when a path holds a malformed escape
// or still holds an escaped separator, dot or percent sign once decoded.
std::string PathBelowSite(const std::string &url, const std::string &site);
