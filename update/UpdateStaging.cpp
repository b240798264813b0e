#include "update/UpdateStaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace
{

bool writable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The nearest folder of the path that exists.
QString existingFolderOf(const QString &path)
{
    QFileInfo info(QFileInfo(path).path());
    while (!info.exists() && info.filePath() != info.path())
        info.setFile(info.path());
    return info.filePath();
}

} // namespace

UpdateStaging::UpdateStaging(const QString &programFolder) : m_programFolder(QDir(programFolder).absolutePath()) {}

bool UpdateStaging::create(QString *error)
{
    const QString reason = unwritableReason(m_programFolder, {});
    if (!reason.isEmpty())
    {
        *error = reason;
        return false;
    }
    m_folder = std::make_unique<QTemporaryDir>(m_programFolder + "/.update-staging-XXXXXX");
    QDir staging(m_folder->path());
    if (!m_folder->isValid() || !staging.mkpath("download") || !staging.mkpath("files") || !staging.mkpath("previous"))
    {
        *error = QStringLiteral("无法在程序文件夹中建立升级暂存文件夹：%1").arg(m_programFolder);
        m_folder.reset();
        return false;
    }
    return true;
}

QString UpdateStaging::downloadPath(int index) const
{
    return m_folder->path() + "/download/" + QString::number(index);
}

QString UpdateStaging::filesFolder() const
{
    return m_folder->path() + "/files";
}

QString UpdateStaging::stagedPath(const QString &name) const
{
    return filesFolder() + "/" + name;
}

QString UpdateStaging::unwritableReason(const QString &programFolder, const QStringList &names)
{
    const QString folder = QDir(programFolder).absolutePath();
    if (!writable(folder))
        return QStringLiteral("没有写入程序文件夹的权限，无法升级：%1。请用有权限的帐户运行升级程序。").arg(folder);
    for (const QString &name : names)
    {
        const QString existing = existingFolderOf(folder + "/" + name);
        if (!writable(existing))
            return QStringLiteral("没有写入文件夹的权限，无法升级：%1。请用有权限的帐户运行升级程序。").arg(existing);
    }
    return {};
}

bool UpdateStaging::staysInside(const QString &path) const
{
    // The folders on the way may exist already: one that is a link could lead out of the program folder.
    const QString root = QFileInfo(m_programFolder).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    return !root.isEmpty() && (parent == root || parent.startsWith(root + "/"));
}

bool UpdateStaging::commit(const QStringList &names, QString *error)
{
    QList<Step> steps;
    QStringList createdFolders;
    QDir program(m_programFolder);
    for (const QString &name : names)
    {
        const QString target = program.filePath(name);
        const QString staged = stagedPath(name);
        // Folders the name needs, outermost first, so that an undo can remove them innermost first.
        QStringList missing;
        for (QString folder = QFileInfo(name).path(); folder != "." && !program.exists(folder);
             folder = QFileInfo(folder).path())
            missing.prepend(folder);
        bool ok = true;
        for (const QString &folder : missing)
        {
            if (!program.mkdir(folder))
            {
                ok = false;
                break;
            }
            createdFolders.append(program.filePath(folder));
        }
        const QFileInfo targetInfo(target);
        if (ok && (!staysInside(target) || targetInfo.isSymLink() || targetInfo.isDir()))
        {
            *error = QStringLiteral("升级文件的位置不在程序文件夹内：%1").arg(name);
            undo(steps, createdFolders);
            return false;
        }
        Step step{target, {}};
        if (ok && targetInfo.exists())
        {
            step.previous = m_folder->path() + "/previous/" + name;
            QFile kept(target);
            ok = QDir().mkpath(QFileInfo(step.previous).path()) && QFile::setPermissions(staged, kept.permissions()) &&
                 ::rename(QFile::encodeName(target).constData(), QFile::encodeName(step.previous).constData()) == 0;
            if (!ok)
                step.previous.clear();
        }
        if (ok)
        {
            steps.append(step);
            ok = ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0;
        }
        if (!ok)
        {
            *error = QStringLiteral("无法替换文件：%1").arg(target);
            undo(steps, createdFolders);
            return false;
        }
    }
    return true;
}

void UpdateStaging::undo(const QList<Step> &steps, const QStringList &createdFolders)
{
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    {
        ::unlink(QFile::encodeName(step->target).constData());
        if (!step->previous.isEmpty())
            ::rename(QFile::encodeName(step->previous).constData(), QFile::encodeName(step->target).constData());
    }
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder)
        QDir().rmdir(*folder);
}
