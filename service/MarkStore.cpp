#include "service/MarkStore.h"

#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace
{

constexpr qint64 kSmallestCompaction = 4 * 1024 * 1024;

// Puts the mark in place of the stored one of its id, or after the others.
void Upsert(QJsonArray &marks, const QJsonObject &mark)
{
    const QJsonValue ruid = mark.value("Ruid");
    for (int index = marks.size() - 1; index >= 0; --index)
        if (marks[index].toObject().value("Ruid") == ruid)
        {
            marks[index] = mark;
            return;
        }
    marks.append(mark);
}

QHash<QString, QHash<QString, QJsonArray>> ReadMarks(const QString &folder)
{
    QHash<QString, QHash<QString, QJsonArray>> marks;
    QFile snapshot(folder + "/marks.json");
    if (snapshot.open(QIODevice::ReadOnly))
    {
        const QJsonObject users = QJsonDocument::fromJson(snapshot.readAll()).object();
        for (auto user = users.begin(); user != users.end(); ++user)
        {
            const QJsonObject books = user.value().toObject();
            for (auto book = books.begin(); book != books.end(); ++book)
                marks[user.key()][book.key()] = book.value().toArray();
        }
    }
    QFile log(folder + "/marks.log");
    if (log.open(QIODevice::ReadOnly))
    {
        // A line cut short by a stop in the middle of a write is left out.
        while (!log.atEnd())
        {
            const QJsonObject line = QJsonDocument::fromJson(log.readLine()).object();
            if (line.contains("u") && line.contains("m"))
                Upsert(marks[line.value("u").toString()][line.value("b").toString()], line.value("m").toObject());
        }
    }
    return marks;
}

QJsonObject AsObject(const QHash<QString, QHash<QString, QJsonArray>> &marks)
{
    QJsonObject users;
    for (auto user = marks.cbegin(); user != marks.cend(); ++user)
    {
        QJsonObject books;
        for (auto book = user->cbegin(); book != user->cend(); ++book)
            books.insert(book.key(), book.value());
        users.insert(user.key(), books);
    }
    return users;
}

} // namespace

QJsonObject MarkStore::Read(const QString &folder)
{
    return AsObject(ReadMarks(folder));
}

bool MarkStore::Load(const QString &folder, const QJsonObject &usersWithMarks, QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = folder;
    m_marks = ReadMarks(folder);
    for (auto user = usersWithMarks.begin(); user != usersWithMarks.end(); ++user)
    {
        const QJsonObject books = user.value().toObject().value("marks").toObject();
        for (auto book = books.begin(); book != books.end(); ++book)
            for (const QJsonValue &mark : book.value().toArray())
                Upsert(m_marks[user.key()][book.key()], mark.toObject());
    }
    if (!CompactLocked())
    {
        *error = QString("cannot write the marks in %1").arg(folder);
        return false;
    }
    return true;
}

QJsonArray MarkStore::Marks(const QString &userId, const QString &bookId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_marks.value(userId).value(bookId);
}

bool MarkStore::Change(const QString &userId, const QString &bookId,
                       const std::function<QJsonArray(QJsonArray &)> &change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QJsonArray changed = change(m_marks[userId][bookId]);
    return AppendLocked(userId, bookId, changed);
}

bool MarkStore::ChangeAll(const QString &userId, const std::function<QJsonArray(QJsonArray &)> &change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool saved = true;
    QHash<QString, QJsonArray> &books = m_marks[userId];
    for (auto book = books.begin(); book != books.end(); ++book)
    {
        const QJsonArray changed = change(book.value());
        saved = AppendLocked(userId, book.key(), changed) && saved;
    }
    return saved;
}

bool MarkStore::AppendLocked(const QString &userId, const QString &bookId, const QJsonArray &changed)
{
    if (changed.isEmpty())
        return true;
    QByteArray lines;
    for (const QJsonValue &mark : changed)
        lines += QJsonDocument(QJsonObject{{"u", userId}, {"b", bookId}, {"m", mark}}).toJson(QJsonDocument::Compact) +
                 '\n';
    const bool written = m_log.isOpen() && m_log.write(lines) == lines.size() && m_log.flush();
    if (!written)
        return false;
    return m_log.size() < m_compactAt || CompactLocked();
}

bool MarkStore::CompactLocked()
{
    const QByteArray all = QJsonDocument(AsObject(m_marks)).toJson(QJsonDocument::Compact);
    QSaveFile snapshot(m_folder + "/marks.json");
    if (!snapshot.open(QIODevice::WriteOnly) || snapshot.write(all) != all.size() || !snapshot.commit())
        return false;
    m_log.close();
    m_log.setFileName(m_folder + "/marks.log");
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The log is folded in once it holds as much as the marks themselves: each byte is written about twice.
    m_compactAt = std::max<qint64>(kSmallestCompaction, all.size());
    return true;
}
