#include "Downloader/DownloadFields.h"

namespace
{
std::vector<std::string> SplitFields(const std::string &text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find('\x06', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

std::string Field(const std::vector<std::string> &fields, std::size_t index)
{
    return index < fields.size() ? fields[index] : std::string();
}
} // namespace

bool ParseDownloadRequest(const std::string &option, const std::string &text, DownloadRequest &request,
                          std::string &reason)
{
    const std::vector<std::string> fields = SplitFields(text);
    request = DownloadRequest{};
    if (option == "/o" || option == "/O")
    {
        request.job = DownloadJob::Open;
        request.url = Field(fields, 0);
    }
    else if (option == "/d" || option == "/D")
    {
        request.job = DownloadJob::Download;
        request.url = Field(fields, 0);
        request.openAfter = Field(fields, 1) == "1";
        request.folder = Field(fields, 3);
        request.fileName = Field(fields, 5);
        for (char &c : request.folder)
            if (c == '\\')
                c = '/';
        if (request.folder.empty() || request.fileName.empty())
        {
            reason = "no target folder or file name";
            return false;
        }
        if (request.fileName.find_first_of("/\\") != std::string::npos || request.fileName == "." ||
            request.fileName == "..")
        {
            reason = "the file name is not a plain name: " + request.fileName;
            return false;
        }
    }
    else if (option == "/e" || option == "/E")
    {
        request.job = DownloadJob::Edit;
        request.desktopsKey = Field(fields, 0);
        request.desktopID = Field(fields, 1);
        request.url = Field(fields, 2);
    }
    else
    {
        reason = "unknown option: " + option;
        return false;
    }
    if (request.url.empty())
    {
        reason = "no address";
        return false;
    }
    return true;
}

std::string FileNameOfURL(const std::string &url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos)
        return "download";
    return name;
}
