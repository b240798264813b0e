/*
 * Stages an update inside the program folder and swaps the files in by renaming. create() makes
 * the folder and marks it with the process id, the caller fills "download" and "files", and
 * commit() moves the files into place while writing the journal. A failure inside commit() is
 * reversed from memory by undo(); one cut short by the end of the process is reversed from the
 * journal by rollBack(), which recoverLeftovers() calls in a later run. Both depend on the
 * replaced files still lying in "previous".
 */
#include "update/UpdateStaging.h"

#include "update/SafeRelativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace
{

// Creating, renaming or removing an entry needs both write and search permission on its folder.
bool writable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The nearest folder of the path that exists.
QString existingFolderOf(const QString &path)
{
    // Starts at the parent of the path and climbs; the root, being its own parent, ends the loop.
    // With only /opt/app present, /opt/app/a/b/c.dll gives /opt/app.
    QFileInfo info(QFileInfo(path).path());
    while (!info.exists() && info.filePath() != info.path())
        info.setFile(info.path());
    return info.filePath();
}

bool writeOwner(const QString &path)
{
    QFile owner(path);
    return owner.open(QIODevice::WriteOnly) && owner.write(QByteArray::number(::getpid())) > 0;
}

// A staging folder whose updater still runs is left alone.
bool ownerIsAlive(const QString &stagingFolder)
{
    QFile owner(stagingFolder + "/owner");
    // A folder without a readable owner file counts as abandoned.
    if (!owner.open(QIODevice::ReadOnly))
        return false;
    bool valid = false;
    const pid_t pid = static_cast<pid_t>(owner.readAll().toLongLong(&valid));
    // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists
    // under another user. The own process id counts as not alive, as it can only be a reused
    // number from an earlier run. Hence recoverLeftovers() must run before this process creates
    // its own staging folder.
    return valid && pid > 0 && pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

void renamePath(const QString &from, const QString &to)
{
    ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

// Undoes what the journal of an interrupted commit says was begun, last step first.
void rollBack(const QString &programFolder, const QString &stagingFolder, const QList<QByteArray> &lines)
{
    const QDir program(programFolder);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
    {
        // A line is a kind and a relative name split by a tab, such as "new", tab, "bin/a.dll".
        // Lines that give no usable name are skipped.
        const QList<QByteArray> fields = line->split('\t');
        const QString name = SafeRelativePath::normalised(QString::fromUtf8(fields.value(1)));
        if (name.isEmpty())
            continue;
        const QString target = program.filePath(name);
        // Each line was written before its step, so the step itself may never have happened.
        // Removing a folder fails harmlessly if it is missing or not empty. A replaced file is
        // touched only when its old copy lies in "previous"; otherwise the target is still the
        // original and must not be deleted.
        if (fields.value(0) == "folder")
            program.rmdir(name);
        else if (fields.value(0) == "new")
            ::unlink(QFile::encodeName(target).constData());
        else if (fields.value(0) == "replaced" && QFileInfo::exists(stagingFolder + "/previous/" + name))
        {
            ::unlink(QFile::encodeName(target).constData());
            renamePath(stagingFolder + "/previous/" + name, target);
        }
    }
}

} // namespace

// Goes through the staging folders by their name prefix, skipping links and those whose owner
// still runs.
void UpdateStaging::recoverLeftovers(const QString &programFolder)
{
    const QDir program(programFolder);
    for (const QString &entry : program.entryList({QString::fromLatin1(SafeRelativePath::kStagingPrefix) + "*"},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
    {
        const QString folder = program.filePath(entry);
        if (ownerIsAlive(folder))
            continue;
        QFile journal(folder + "/journal");
        // No journal means that no commit had begun, so there is nothing to undo.
        if (journal.open(QIODevice::ReadOnly))
        {
            const QList<QByteArray> lines = journal.readAll().split('\n');
            // With "done" in the journal all files were in place, and the new version is kept.
            if (!lines.contains("done"))
                rollBack(program.absolutePath(), folder, lines);
        }
        // Must come after the rollback, because "previous" holds the only copies of the replaced
        // files.
        QDir(folder).removeRecursively();
    }
}

// Opens the journal on first use, under the name commit() has set. True only when the whole line
// has been written and synced; the caller must not take the step otherwise.
bool UpdateStaging::note(const QByteArray &line)
{
    if (!m_journal.isOpen() && !m_journal.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // On disk before the step it announces, so that an interrupted commit can be undone.
    return m_journal.write(line + "\n") == line.size() + 1 && m_journal.flush() && ::fsync(m_journal.handle()) == 0;
}

UpdateStaging::UpdateStaging(const QString &programFolder) : m_programFolder(QDir(programFolder).absolutePath()) {}

bool UpdateStaging::create(QString *error)
{
    const QString reason = unwritableReason(m_programFolder, {});
    if (!reason.isEmpty())
    {
        *error = reason;
        return false;
    }
    // QTemporaryDir replaces the XXXXXX with a unique ending. The prefix is what
    // recoverLeftovers() searches for.
    m_folder = std::make_unique<QTemporaryDir>(m_programFolder + "/" + SafeRelativePath::kStagingPrefix + "XXXXXX");
    QDir staging(m_folder->path());
    if (!m_folder->isValid() || !staging.mkpath("download") || !staging.mkpath("files") ||
        !staging.mkpath("previous") || !writeOwner(staging.filePath("owner")))
    {
        *error = QStringLiteral("无法在程序文件夹中建立升级暂存文件夹：%1").arg(m_programFolder);
        m_folder.reset();
        return false;
    }
    return true;
}

// Files are named by index, so a name from the update plays no part here. Needs a successful
// create(), like the other path methods and commit().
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
        // Folders still missing are made by commit(), so the permission that counts is that of the
        // nearest existing one.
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
    // canonicalFilePath() resolves links and is empty for a path that does not exist, so the
    // parent must have been created before this check. The added slash keeps /opt/app2 from
    // passing as a child of /opt/app.
    const QString parent = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    return !root.isEmpty() && (parent == root || parent.startsWith(root + "/"));
}

// Handles the names one by one: create missing folders, check the place, move the old file away,
// move the new one in. Each name must have a staged file and occur once, since its staged file is
// moved away.
bool UpdateStaging::commit(const QStringList &names, QString *error)
{
    QList<Step> steps;
    QStringList createdFolders;
    QDir program(m_programFolder);
    m_journal.setFileName(m_folder->path() + "/journal");
    for (const QString &name : names)
    {
        const QString target = program.filePath(name);
        const QString staged = stagedPath(name);
        // Folders the name needs, outermost first, so that an undo can remove them innermost first.
        QStringList missing;
        // For "a/b/c.dll" with neither folder present this collects "a", then "a/b"; "." marks the
        // program folder itself.
        for (QString folder = QFileInfo(name).path(); folder != "." && !program.exists(folder);
             folder = QFileInfo(folder).path())
            missing.prepend(folder);
        bool ok = true;
        for (const QString &folder : missing)
        {
            if (!note("folder\t" + folder.toUtf8()) || !program.mkdir(folder))
            {
                ok = false;
                break;
            }
            createdFolders.append(program.filePath(folder));
        }
        const QFileInfo targetInfo(target);
        // Checked only after the folders exist, as staysInside() needs a real parent. A target
        // that is itself a link or a folder is refused too.
        if (ok && (!staysInside(target) || targetInfo.isSymLink() || targetInfo.isDir()))
        {
            *error = QStringLiteral("升级文件的位置不在程序文件夹内：%1").arg(name);
            undo(steps, createdFolders);
            return false;
        }
        Step step{target, {}};
        ok = ok && note((targetInfo.exists() ? "replaced\t" : "new\t") + name.toUtf8());
        if (ok && targetInfo.exists())
        {
            step.previous = m_folder->path() + "/previous/" + name;
            QFile kept(target);
            // The staged file takes over the permissions of the file it replaces, before that file
            // is moved away.
            ok = QDir().mkpath(QFileInfo(step.previous).path()) && QFile::setPermissions(staged, kept.permissions()) &&
                 ::rename(QFile::encodeName(target).constData(), QFile::encodeName(step.previous).constData()) == 0;
            // The step is not appended in this case, so undo() leaves the target, still the
            // original file, alone.
            if (!ok)
                step.previous.clear();
        }
        if (ok)
        {
            // Recorded before the last rename: if that fails, the old file is already in
            // "previous" and undo() has to bring it back.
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
    // From here on a later recovery keeps the new files instead of rolling them back.
    note("done");
    m_journal.close();
    return true;
}

void UpdateStaging::undo(const QList<Step> &steps, const QStringList &createdFolders)
{
    // Files go before folders, because rmdir removes only empty folders. Unlinking the target
    // clears a new file, and the old one, if there was one, is then renamed back.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    {
        ::unlink(QFile::encodeName(step->target).constData());
        if (!step->previous.isEmpty())
            ::rename(QFile::encodeName(step->previous).constData(), QFile::encodeName(step->target).constData());
    }
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder)
        QDir().rmdir(*folder);
}
