#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The staging folder of one update, made inside the program folder so that every staged file is on the
// program folder's file system: downloads land in "download/", the files to install in "files/". Commit
// renames the staged files into place, keeping each file it replaces in "previous/"; when one step fails,
// the steps already done are undone in reverse, so the program folder is left as it was. The folder and
// what is left in it are removed with the object. Each step of a commit is first noted in a journal, so
// that a commit cut short by the end of the process is undone by the next updater (recoverLeftovers).
class UpdateStaging
{
public:
    explicit UpdateStaging(const QString &programFolder);

    // Makes the staging folder; false (with the reason) when the program folder cannot be written.
    bool create(QString *error);
    QString downloadPath(int index) const;
    QString filesFolder() const;
    // Where the staged file of a relative name lies.
    QString stagedPath(const QString &name) const;

    // Installs the staged files of the given names. All or nothing.
    bool commit(const QStringList &names, QString *error);

    // A message for the user when the program folder (or the folder of one of the names) cannot be written;
    // empty when it can.
    static QString unwritableReason(const QString &programFolder, const QStringList &names);
    // Removes the staging folders of updaters that ended early, first undoing an interrupted commit.
    static void recoverLeftovers(const QString &programFolder);

private:
    struct Step
    {
        QString target;
        QString previous; // empty when nothing was replaced
    };
    void undo(const QList<Step> &steps, const QStringList &createdFolders);
    bool staysInside(const QString &path) const;
    bool note(const QByteArray &line);

    QString m_programFolder;
    std::unique_ptr<QTemporaryDir> m_folder;
    QFile m_journal;
};
