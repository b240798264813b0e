/*
 * Turns three root folders into the paths the reader uses and creates folders on the way. One
 * process-wide object, held by installed(), is handed out by current() and replaced by install().
 * Names from callers pass isSafeName() before they are joined, while file() and subFolder() join
 * fixed names unchecked. A path comes back even when its folder could not be made.
 */
#include "reader/data/DataFolder.h"

#include "Platform/StandardFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>

namespace
{

std::unique_ptr<DataFolder> &installed()
{
    static std::unique_ptr<DataFolder> folder;
    return folder;
}

} // namespace

DataFolder::DataFolder(const QString &dataRoot, const QString &stateRoot, const QString &programFolder)
    : m_dataRoot(dataRoot), m_stateRoot(stateRoot), m_programFolder(programFolder)
{
}

DataFolder DataFolder::standard()
{
    // applicationDirPath() needs an application object, so before one exists the platform is asked
    // instead.
    QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                   : QString::fromStdString(platform::ProgramFolder());
    return DataFolder(QString::fromStdString(platform::DataHome()) + "/Orlisk",
                      QString::fromStdString(platform::StateHome()) + "/Orlisk", program);
}

const DataFolder &DataFolder::current()
{
    std::unique_ptr<DataFolder> &folder = installed();
    if (!folder)
        folder = std::make_unique<DataFolder>(standard());
    return *folder;
}

// The old object is destroyed here, so a reference kept from current() ends with it.
void DataFolder::install(const DataFolder &folder)
{
    installed() = std::make_unique<DataFolder>(folder);
}

bool DataFolder::isSafeName(const QString &name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    if (name.contains('/') || name.contains('\\') || name.contains(QChar(0)))
        return false;
    // The limit counts bytes, not characters: at three bytes each, 85 Chinese characters fit and
    // 86 do not.
    return name.toUtf8().size() <= 255;
}

QString DataFolder::child(const QString &folder, const QString &name)
{
    return isSafeName(name) ? folder + "/" + name : QString();
}

bool DataFolder::ensureFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    if (QFileInfo(folder).isDir())
        return true;
    // Parents come first: for /a/b/c with only /a present, the calls make /a/b and then /a/b/c.
    // The root is its own parent, which ends the recursion.
    QString parent = QFileInfo(folder).path();
    if (parent != folder && !ensureFolder(parent))
        return false;
    QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // EEXIST can mean a folder made meanwhile or a plain file of that name; only a folder counts
    // as success.
    return QFileInfo(folder).isDir();
}

QString DataFolder::root() const
{
    ensureFolder(m_dataRoot);
    return m_dataRoot;
}

QString DataFolder::file(const QString &name) const
{
    return root() + "/" + name;
}

QString DataFolder::subFolder(const QString &name) const
{
    QString folder = root() + "/" + name;
    ensureFolder(folder);
    return folder;
}

QString DataFolder::booksFolder() const
{
    return subFolder("books");
}

QString DataFolder::contentFolder() const
{
    return subFolder("content");
}

QString DataFolder::userFolder(const QString &userId) const
{
    QString folder = child(booksFolder(), userId);
    if (!folder.isEmpty())
        ensureFolder(folder);
    return folder;
}

QString DataFolder::bookFolder(const QString &userId, const QString &bookId) const
{
    if (!isSafeName(userId) || !isSafeName(bookId))
        return QString();
    QString folder = booksFolder() + "/" + userId + "/" + bookId;
    ensureFolder(folder);
    return folder;
}

QString DataFolder::coverFile(const QString &bookId) const
{
    // The bare id is checked too, since an empty one would pass as ".jpg". child() then counts the
    // suffix, so an id of 252 bytes gives an empty path.
    if (!isSafeName(bookId))
        return QString();
    return child(contentFolder(), bookId + ".jpg");
}

QString DataFolder::logFolder() const
{
    QString folder = m_stateRoot + "/log";
    ensureFolder(folder);
    return folder;
}
