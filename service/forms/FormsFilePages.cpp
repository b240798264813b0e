/*
 * Answers the clients' file requests: size, information, folder tree and download of what lies
 * below one folder. Answer lowers the page name, parses the request block from the body and hands
 * write pages and the item format to their own methods. For the other pages it turns the client's
 * path into one below the folder and builds a reply block. The last branch is the download and
 * does not test the page name, so Serves has to be asked first.
 */
#include "service/forms/FormsFilePages.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "Platform/CodePage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace formsservice
{
namespace
{
// Page names must be written in lower case here, since they are compared with a name already
// lowered.
const char kFileSize[] = "system/file/getvdirfilesize.aspx";
const char kFileSize2[] = "system/file/getvdirfilesize2.aspx";
const char kFileInfo[] = "system/file/getfileinfo.aspx";
const char kFileInfo2[] = "system/file/getvdirfileinfo2.aspx";
const char kDownload[] = "system/file/downloadvdirfile.aspx";
const char kTree[] = "system/file/getvdirtree.aspx";
const char kItemFormat[] = "system/format/getformlistitemformat.aspx";

// A reply carries one of these two bits: the first for a folder, the second for everything else.
constexpr int kDirectoryAttribute = 0x10;
constexpr int kArchiveAttribute = 0x20;


std::string ToClient(const QString &text)
{
    std::string gbk;
    platform::Utf8ToAnsi(text.toStdString(), gbk);
    return gbk;
}

// Without an AM/PM mark in the format, hh counts from 00 to 23.
QString TimeText(const QFileInfo &info)
{
    return info.lastModified().toString("yyyy-MM-dd hh:mm:ss");
}

// The files and folders below a folder, level by level; links are left out, so the tree stays inside.
int AddTree(CExtendData *level, const QDir &folder, int depth)
{
    // Counts files at all levels, not folders. Hidden entries are missing because the filter does
    // not ask for them.
    int count = 0;
    CExtendData *files = nullptr;
    CExtendData *folders = nullptr;
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    {
        // isFile and isDir follow a link to its target, so links must be dropped before those
        // tests. Sizes travel as 4-byte integers, so a file above 2147483647 bytes is left out and
        // not counted.
        if (entry.isSymLink() || entry.size() > std::numeric_limits<int>::max())
            continue;
        if (entry.isFile())
        {
            // The group section is made with the first file, so a folder without files gets none;
            // each file then has its own section inside the group.
            files = files != nullptr ? files : level->AddSection(DataItem::FileSection);
            CExtendData *file = files->AddSection(DataItem::FileSection);
            file->AddStringItem(DataItem::fileName, ToClient(entry.fileName()).c_str());
            file->AddStringItem(DataItem::lastWriteTime, TimeText(entry).toStdString().c_str());
            file->AddInt4Item(DataItem::fileSize, static_cast<int>(entry.size()));
            ++count;
        }
        else if (entry.isDir() && depth < 16)
        {
            folders = folders != nullptr ? folders : level->AddSection(DataItem::DirectorySection);
            CExtendData *below = folders->AddSection(DataItem::DirectorySection);
            below->AddStringItem(DataItem::fileName, ToClient(entry.fileName()).c_str());
            // The depth limit ends the recursion: a folder reached at depth 16 still lists its
            // files but not its subfolders.
            count += AddTree(below, QDir(entry.filePath()), depth + 1);
        }
    }
    return count;
}
} // namespace

// The tail follows the reply block as raw bytes; a download carries the file's content there.
PageAnswer FileAnswer(RefPtr<CExtendDataSection> block, std::string note, std::string tail)
{
    return PageAnswer{200, "application/octet-stream", formsprotocol::ReplyBytes(block.Get()) + tail, std::move(note)};
}

// An error also goes out with status 200; the client learns of it from the block. The client's
// text is converted, while the note keeps the UTF-8.
PageAnswer FileError(const char *utf8Message)
{
    std::string gbk;
    platform::Utf8ToAnsi(utf8Message, gbk);
    return FileAnswer(formsprotocol::ErrorReply(gbk), std::string("error: ") + utf8Message);
}

// Gives an empty string for a path it refuses. Backslashes and leading slashes are accepted, so
// "\a\b.txt" becomes "a/b.txt" below the folder. Empty, "." and ".." parts are refused, and with
// them "a//b", "a/" and the bare root.
QString FormsFilePages::FileBelow(const QString &folder, QString path)
{
    path.replace('\\', '/');
    while (path.startsWith('/'))
        path.remove(0, 1);
    const QStringList parts = path.split('/');
    for (const QString &part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return QString();
    return folder + "/" + path;
}

bool FormsFilePages::Serves(const std::string &page) const
{
    const std::string key = LowerName(page);
    for (const char *known : {kFileSize, kFileSize2, kFileInfo, kFileInfo2, kDownload, kTree, kItemFormat})
        if (key == known)
            return true;
    return IsWritePage(key);
}

PageAnswer FormsFilePages::Answer(const std::string &page, const std::string &body)
{
    const std::string key = LowerName(page);
    const RefPtr<CExtendDataSection> request = formsprotocol::ParseRequestBlock(body);
    if (IsWritePage(key))
        return Write(key, request.Get(), body.substr(formsprotocol::RequestBlockSize(body)));
    if (key == kItemFormat)
        return ItemFormat(request.Get());
    // One page names its path in a different item from the others.
    const int pathItem = key == kFileInfo ? DataItem::pathName : DataItem::virtualDirName;
    std::string virtualPath;
    // A path that cannot be converted ends up empty, like a refused one, and gets the same answer
    // as a missing file.
    const QString path = platform::AnsiToUtf8(request->GetString(pathItem), virtualPath)
                             ? FileBelow(m_folder, QString::fromStdString(virtualPath))
                             : QString();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return FileError("没有这个文件");
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    if (key == kTree)
    {
        if (!info.isDir())
            return FileError("没有这个目录");
        const int count = AddTree(reply.Get(), QDir(path), 0);
        return FileAnswer(reply, std::to_string(count) + " files in the tree");
    }
    // Must come before the casts to int below.
    if (info.size() > std::numeric_limits<int>::max())
        return FileError("文件太大");
    if (key == kFileSize || key == kFileSize2)
    {
        reply->AddInt4Item(DataItem::fileSize, static_cast<int>(info.size()));
        return FileAnswer(reply, "file size");
    }
    if (key == kFileInfo || key == kFileInfo2)
    {
        reply->AddInt4Item(DataItem::fileSize, static_cast<int>(info.size()));
        reply->AddStringItem(DataItem::lastWriteTime, TimeText(info).toStdString().c_str());
        reply->AddInt4Item(DataItem::fileAttributes, info.isDir() ? kDirectoryAttribute : kArchiveAttribute);
        return FileAnswer(reply, "file information");
    }
    // Without these items the whole file is sent: offset 0, and a negative count means up to the
    // end.
    int offset = 0;
    int count = -1;
    request->GetInt(DataItem::filePosition, offset, 0);
    request->GetInt(DataItem::fileSize, count, -1);
    QFile file(path);
    // An offset equal to the size is allowed and gives zero bytes, not an error.
    if (!info.isFile() || offset < 0 || offset > info.size() || !file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return FileError("读取文件错误");
    const qint64 left = info.size() - offset;
    // The count is cut to what is left: 1000 bytes, offset 900 and count 200 give 100.
    const QByteArray bytes = file.read(count < 0 || count > left ? left : count);
    // Here the size item is the number of bytes actually read and sent, not the size of the file.
    reply->AddInt4Item(DataItem::fileSize, static_cast<int>(bytes.size()));
    return FileAnswer(reply, std::to_string(bytes.size()) + " file bytes", bytes.toStdString());
}
} // namespace formsservice
