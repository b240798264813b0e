// The writing file pages: uploads in pieces into a work file beside the target (renamed over it once
// the last piece is in, so a broken upload resumes and never leaves half a file under the name), and
// deletions, all below the "files" folder of the application folder.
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
const char kPrepare[] = "system/file/prepareuploadvdirfile.aspx";
const char kPrepare2[] = "system/file/prepareuploadvdirfile2.aspx";
const char kUpload[] = "system/file/uploadvdirfile.aspx";
const char kUpload2[] = "system/file/uploadvdirfile2.aspx";
const char kDeleteFile[] = "system/file/deletefile.aspx";
const char kDeleteDirectory[] = "system/file/deletedirectory.aspx";

const char kWritableFolder[] = "files";
const char kWorkSuffix[] = ".upload";
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// A confirmation the client reads as success (an empty reply block reads as "no answer").
PageAnswer Done(std::string note)
{
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::returnValue, 0);
    return FileAnswer(reply, std::move(note));
}

QString WorkFile(const QString &path)
{
    return path + kWorkSuffix;
}

// A target's modification time as the client gave it; invalid when it gave none or garbage.
QDateTime ClientTime(CExtendDataSection *request)
{
    return QDateTime::fromString(QString::fromStdString(request->GetString(DataItem::lastWriteTime)), kTimeFormat);
}
} // namespace

bool FormsFilePages::IsWritePage(const std::string &key)
{
    for (const char *known : {kPrepare, kPrepare2, kUpload, kUpload2, kDeleteFile, kDeleteDirectory})
        if (key == known)
            return true;
    return false;
}

PageAnswer FormsFilePages::Write(const std::string &key, CExtendDataSection *request, const std::string &piece)
{
    std::string virtualPath;
    if (!platform::AnsiToUtf8(request->GetString(DataItem::virtualDirName), virtualPath))
        return FileError("路径不是有效的文字");
    QString relative = QString::fromStdString(virtualPath).replace('\\', '/');
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    const QString path =
        relative.startsWith(QString(kWritableFolder) + "/") ? FileBelow(m_folder, relative) : QString();
    if (path.isEmpty() || path.endsWith(kWorkSuffix))
        return FileError("只能写入 files 目录下的文件");
    std::lock_guard lock(m_writeLock);
    if (key == kPrepare || key == kPrepare2)
        return PrepareUpload(path, request);
    if (key == kUpload || key == kUpload2)
        return Upload(path, request, piece);
    return Delete(key, path);
}

PageAnswer FormsFilePages::PrepareUpload(const QString &path, CExtendDataSection *request)
{
    int size = -1;
    request->GetInt(DataItem::fileSize, size, -1);
    if (size < 0)
        return FileError("没有文件大小");
    const QFileInfo target(path);
    const QFileInfo work(WorkFile(path));
    char state = 'N';
    qint64 position = 0;
    if (target.isFile() && target.size() == size && ClientTime(request).isValid() &&
        target.lastModified().toString(kTimeFormat) == ClientTime(request).toString(kTimeFormat))
        state = 'X';
    else if (work.isFile() && work.size() <= size)
    {
        state = 'P';
        position = work.size();
    }
    RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    CExtendData *file = reply->AddSection(DataItem::FileSection);
    file->AddCharItem(DataItem::charData, state);
    file->AddInt4Item(DataItem::filePosition, static_cast<int>(position));
    return FileAnswer(reply, std::string("upload prepared: ") + state);
}

PageAnswer FormsFilePages::Upload(const QString &path, CExtendDataSection *request, const std::string &piece)
{
    int size = -1;
    int position = -1;
    request->GetInt(DataItem::fileSize, size, -1);
    request->GetInt(DataItem::filePosition, position, -1);
    if (size < 0 || position < 0 || static_cast<std::size_t>(size) != piece.size())
        return FileError("上传的文件块大小不对");
    QFile work(WorkFile(path));
    const qint64 have = work.exists() ? work.size() : 0;
    // A piece continues the work file, or starts it again from the beginning.
    if (position != 0 && position != have)
        return FileError("上传的文件块位置不对");
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !work.open(position == 0 ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append) ||
        work.write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size()))
        return FileError("写入文件错误");
    work.close();
    // The last piece carries the file's time: the work file becomes the file.
    const QDateTime written = ClientTime(request);
    if (!request->GetString(DataItem::lastWriteTime).empty())
    {
        QFile::remove(path);
        if (!QFile::rename(work.fileName(), path))
            return FileError("保存文件错误");
        QFile done(path);
        if (written.isValid() && done.open(QIODevice::ReadWrite))
            done.setFileTime(written, QFileDevice::FileModificationTime);
        return Done("upload complete");
    }
    return Done("upload piece");
}

PageAnswer FormsFilePages::Delete(const std::string &key, const QString &path)
{
    const QFileInfo info(path);
    if (key == kDeleteFile)
    {
        if (!info.isFile() || info.isSymLink() || !QFile::remove(path))
            return FileError("删除文件错误");
        return Done("file deleted");
    }
    // A link is removed as a link, never followed.
    if (info.isSymLink() ? !QFile::remove(path) : (!info.isDir() || !QDir(path).removeRecursively()))
        return FileError("删除目录错误");
    return Done("folder deleted");
}
} // namespace formsservice
