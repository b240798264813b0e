#pragma once

#include "service/BookMarks.h"
#include "service/MarkLog.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The marks of every user and book, kept apart from the rest of the users' state so that a mark upload
// costs about its own size: each change is appended to "marks.log" and synced before it is answered, and
// the whole set is written to "marks.json" only when the log has grown past it (and when the service
// starts). Readers get one book's marks, never a user's whole state.
class MarkStore
{
public:
    // The marks a change names as changed (as they now are stored) from one book's marks.
    using BookChange = std::function<QJsonArray(const QString &bookId, BookMarks &marks, const QDateTime &changedAt)>;

    // Reads "marks.json" and the log after it, takes the marks an older "state.json" kept inside its users
    // ("users" as read from it), and starts a new log. A "marks.json" that cannot be read is left as it is
    // and the store does not start; log lines that cannot be read are skipped, the log kept beside it.
    bool Load(const QString &folder, const QJsonObject &usersWithMarks, QString *error);

    QJsonArray Marks(const QString &userId, const QString &bookId) const;
    // Runs change on each book's marks under the store's lock, with one change time that is later than
    // every one the store gave before (across restarts too, and when the clock goes back). What it names
    // as changed is appended to the log and synced; when that fails, every change is undone and false
    // returned. changedAt, when given, gets the change time.
    bool Change(const QString &userId, const QStringList &bookIds, const BookChange &change,
                QDateTime *changedAt = nullptr);
    // The same over every book of the user.
    bool ChangeAll(const QString &userId, const BookChange &change, QDateTime *changedAt = nullptr);

    // Where change times start from (the wall clock unless set).
    void SetClock(std::function<QDateTime()> clock);
    // Test aid: while it answers true, every write fails as on a full disk.
    void SetDiskFullCheck(std::function<bool()> diskFull);

    // The marks as "marks.json" and "marks.log" in a data folder hold them: {user: {book: [mark, ...]}}.
    static QJsonObject Read(const QString &folder);

private:
    bool ChangeLocked(const QString &userId, const QStringList &bookIds, const BookChange &change,
                      QDateTime *changedAt);
    bool CompactLocked();
    bool DiskFull() const { return m_diskFull && m_diskFull(); }

    QString m_folder;
    QHash<QString, QHash<QString, BookMarks>> m_marks;
    MarkLog m_log;
    qint64 m_compactAt = 0;
    QDateTime m_lastChange;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    std::function<bool()> m_diskFull;
    mutable std::mutex m_mutex;
};
