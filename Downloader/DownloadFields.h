#pragma once

// What the download program is asked to do: an option and one argument whose fields are separated by
// the byte 6.
//   /o  address, 0, 0, "", "", ""                               open the file
//   /d  address, open flag, 0, folder, show flag, file name     download into the folder (and open it)
//   /e  desktops key, desktop id, address, 0, 0, "", "", ""     edit the file and store it back

#include <string>
#include <vector>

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
    std::string folder;   // Download: the target folder
    std::string fileName; // Download: the target name
    bool openAfter = false;
    std::string desktopsKey; // Edit
    std::string desktopID;   // Edit
};

// False with the reason when the option is unknown or a required field is missing.
bool ParseDownloadRequest(const std::string &option, const std::string &fields, DownloadRequest &request,
                          std::string &reason);

// The last part of the address's path (without query), when it is a plain file name; else "download".
std::string FileNameOfURL(const std::string &url);
