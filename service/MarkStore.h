#pragma once

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>

// The marks of every user and book, kept apart from the rest of the users' state so that a mark upload
// costs about its own size: each stored mark is appended to "marks.log" as one line, and the whole set is
// written to "marks.json" only when the log has grown past it (and when the service starts). Readers get
// one book's marks, never a user's whole state.
class MarkStore
{
public:
    // Reads "marks.json" and the log after it, takes the marks an older "state.json" kept inside its users
    // ("users" as read from it), and starts a new log.
    bool Load(const QString &folder, const QJsonObject &usersWithMarks, QString *error);

    QJsonArray Marks(const QString &userId, const QString &bookId) const;
    // Runs change on the book's marks under the store's lock; the marks it names as changed (as stored)
    // are appended to the log. false when the log could not be written (the change is kept in memory).
    bool Change(const QString &userId, const QString &bookId, const std::function<QJsonArray(QJsonArray &)> &change);
    // The same over every book of the user.
    bool ChangeAll(const QString &userId, const std::function<QJsonArray(QJsonArray &)> &change);

    // The marks as "marks.json" and "marks.log" in a data folder hold them: {user: {book: [mark, ...]}}.
    static QJsonObject Read(const QString &folder);

private:
    bool AppendLocked(const QString &userId, const QString &bookId, const QJsonArray &changed);
    bool CompactLocked();

    QString m_folder;
    QHash<QString, QHash<QString, QJsonArray>> m_marks;
    QFile m_log;
    qint64 m_compactAt = 0;
    mutable std::mutex m_mutex;
};
