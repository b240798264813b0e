#pragma once

#include "service/MarkStore.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The service's data folder: "library.json" describes what does not change while the service runs
// (institutions, users, books, the client release); "state.json" holds what the users change (shelves,
// categories, loans, reading positions, history) and is rewritten atomically after every change; the
// users' marks are kept by the mark store ("marks.json" and its log). Book files lie in "files/", covers
// in "covers/".
class LibraryStore
{
public:
    bool Load(const QString &folder, QString *error);

    QString Folder() const { return m_folder; }
    QString FilesFolder() const { return m_folder + "/files"; }
    QString CoversFolder() const { return m_folder + "/covers"; }
    // The key that signs session tokens; made once and kept in the data folder.
    QByteArray TokenKey() const { return m_tokenKey; }

    QJsonObject Library() const;
    std::optional<QJsonObject> Book(const QString &bookId) const;
    std::optional<QJsonObject> UserByAccount(const QString &account) const;
    std::optional<QJsonObject> UserById(const QString &userId) const;
    std::optional<QJsonObject> Guest() const;

    // One user's state (an empty object for a user who never changed anything); it shares its data with
    // the store until either changes.
    QJsonObject UserState(const QString &userId) const;
    // Runs change on the user's state under the store's lock and writes the state back to disk.
    // false when the state could not be saved: the change is then undone, so that what is answered and
    // read afterwards is what the disk holds.
    [[nodiscard]] bool ChangeUserState(const QString &userId, const std::function<void(QJsonObject &)> &change);
    // A check that tells the store the disk is full (tests and the --full-disk-when option).
    void SetDiskFullCheck(std::function<bool()> diskFull);

    MarkStore &Marks() { return m_marks; }

private:
    bool SaveLocked();

    QString m_folder;
    QByteArray m_tokenKey;
    QJsonObject m_library;
    // The library's books by id, so that a shelf of n entries costs n look-ups, not n scans.
    QHash<QString, QJsonObject> m_booksById;
    // Each user's state by user id; "state.json" holds them as its "users".
    QHash<QString, QJsonObject> m_users;
    MarkStore m_marks;
    std::function<bool()> m_diskFull;
    // Recursive: a change may look up books and users while it runs.
    mutable std::recursive_mutex m_mutex;
};
