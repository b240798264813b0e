#include "service/forms/FormsFilePages.h"

#include "BaseLib/Core/DataDictionary.h"
#include "Platform/CodePage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace formsservice
{
namespace
{
const char kFileSize[] = "system/file/getvdirfilesize.aspx";
const char kFileSize2[] = "system/file/getvdirfilesize2.aspx";
const char kFileInfo[] = "system/file/getfileinfo.aspx";
const char kFileInfo2[] = "system/file/getvdirfileinfo2.aspx";
const char kDownload[] = "system/file/downloadvdirfile.aspx";

constexpr int kDirectoryAttribute = 0x10;
constexpr int kArchiveAttribute = 0x20;

PageAnswer Answer(RefPtr<CExtendDataSection> block, std::string note, std::string tail = {})
{
    return PageAnswer{200, "application/octet-stream", formsprotocol::ReplyBytes(block.Get()) + tail, std::move(note)};
}

PageAnswer Error(const char *utf8Message)
{
    std::string gbk;
    platform::Utf8ToAnsi(utf8Message, gbk);
    return Answer(formsprotocol::ErrorReply(gbk), std::string("error: ") + utf8Message);
}
} // namespace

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
    for (const char *known : {kFileSize, kFileSize2, kFileInfo, kFileInfo2, kDownload})
        if (key == known)
            return true;
    return false;
}

PageAnswer FormsFilePages::Answer(const std::string &page, const std::string &body) const
{
    const std::string key = LowerName(page);
    const RefPtr<CExtendDataSection> request = formsprotocol::ParseRequestBlock(body);
    const int pathItem = key == kFileInfo ? DataItem::pathName : DataItem::virtualDirName;
    std::string virtualPath;
    const QString path = platform::AnsiToUtf8(request->GetString(pathItem), virtualPath)
                             ? FileBelow(m_folder, QString::fromStdString(virtualPath))
                             : QString();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Error("没有这个文件");
    if (info.size() > std::numeric_limits<int>::max())
        return Error("文件太大");
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    if (key == kFileSize || key == kFileSize2)
    {
        reply->AddInt4Item(DataItem::fileSize, static_cast<int>(info.size()));
        return formsservice::Answer(reply, "file size");
    }
    if (key == kFileInfo || key == kFileInfo2)
    {
        reply->AddInt4Item(DataItem::fileSize, static_cast<int>(info.size()));
        const QString written = info.lastModified().toString("yyyy-MM-dd hh:mm:ss");
        reply->AddStringItem(DataItem::lastWriteTime, written.toStdString().c_str());
        reply->AddInt4Item(DataItem::fileAttributes, info.isDir() ? kDirectoryAttribute : kArchiveAttribute);
        return formsservice::Answer(reply, "file information");
    }
    int offset = 0;
    int count = -1;
    request->GetInt(DataItem::filePosition, offset, 0);
    request->GetInt(DataItem::fileSize, count, -1);
    QFile file(path);
    if (!info.isFile() || offset < 0 || offset > info.size() || !file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return Error("读取文件错误");
    const qint64 left = info.size() - offset;
    const QByteArray bytes = file.read(count < 0 || count > left ? left : count);
    reply->AddInt4Item(DataItem::fileSize, static_cast<int>(bytes.size()));
    return formsservice::Answer(reply, std::to_string(bytes.size()) + " file bytes", bytes.toStdString());
}
} // namespace formsservice
