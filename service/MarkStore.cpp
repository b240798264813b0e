#include "service/MarkStore.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace
{

using Users = QHash<QString, QHash<QString, BookMarks>>;

constexpr qint64 kSmallestCompaction = 4 * 1024 * 1024;
const QString kChangedAt = QStringLiteral("ChangedAt");

QString SnapshotPath(const QString &folder)
{
    return folder + "/marks.json";
}

QString LogPath(const QString &folder)
{
    return folder + "/marks.log";
}

// false (with the reason) when the file is there but cannot be read as marks; a missing one holds none.
bool ReadSnapshot(const QString &path, Users &marks, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
    {
        *error = QString("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
    {
        const QString reason = parseError.error != QJsonParseError::NoError
                                   ? QString("%1 at byte %2").arg(parseError.errorString()).arg(parseError.offset)
                                   : QString("not a JSON object");
        *error = QString("%1 is damaged (%2). It was left as it is; repair it or move it away, then start again")
                     .arg(path, reason);
        return false;
    }
    const QJsonObject users = document.object();
    for (auto user = users.begin(); user != users.end(); ++user)
    {
        const QJsonObject books = user.value().toObject();
        for (auto book = books.begin(); book != books.end(); ++book)
        {
            BookMarks &bookMarks = marks[user.key()][book.key()];
            for (const QJsonValue &mark : book.value().toArray())
                bookMarks.Put(mark.toObject());
        }
    }
    return true;
}

// Takes the log's whole lines into marks; a last line cut short by a stop in the middle of a write is
// left out. Returns how many whole lines could not be read; wholeBytes gets the length up to the last
// whole line.
int ReplayLog(const QString &path, Users &marks, qint64 *wholeBytes)
{
    *wholeBytes = 0;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = log.readAll();
    int unreadable = 0;
    qint64 start = 0;
    for (qint64 end = bytes.indexOf('\n'); end >= 0; start = end + 1, end = bytes.indexOf('\n', start))
    {
        *wholeBytes = end + 1;
        if (end == start)
            continue;
        const QJsonObject line = QJsonDocument::fromJson(bytes.mid(start, end - start)).object();
        if (line.contains("u") && line.value("m").isObject())
            marks[line.value("u").toString()][line.value("b").toString()].Put(line.value("m").toObject());
        else
            ++unreadable;
    }
    return unreadable;
}

QJsonObject AsObject(const Users &marks)
{
    QJsonObject users;
    for (auto user = marks.cbegin(); user != marks.cend(); ++user)
    {
        QJsonObject books;
        for (auto book = user->cbegin(); book != user->cend(); ++book)
            books.insert(book.key(), book->ToArray());
        users.insert(user.key(), books);
    }
    return users;
}

void AppendKey(QByteArray &text, const QString &key)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
    text += quoted.mid(1, quoted.size() - 2);
    text += ':';
}

// The text of "marks.json", written a mark at a time (a tree of every mark would cost a copy per member).
QByteArray SnapshotText(const Users &marks)
{
    QByteArray text = "{";
    for (auto user = marks.cbegin(); user != marks.cend(); ++user)
    {
        if (text.size() > 1)
            text += ',';
        AppendKey(text, user.key());
        text += '{';
        bool firstBook = true;
        for (auto book = user->cbegin(); book != user->cend(); ++book)
        {
            if (book->Size() == 0)
                continue;
            if (!firstBook)
                text += ',';
            firstBook = false;
            AppendKey(text, book.key());
            text += '[';
            for (int index = 0; index < book->Size(); ++index)
            {
                if (index > 0)
                    text += ',';
                text += QJsonDocument(book->At(index)).toJson(QJsonDocument::Compact);
            }
            text += ']';
        }
        text += '}';
    }
    text += '}';
    return text;
}

QDateTime LatestChange(const Users &marks)
{
    QString latest;
    for (const auto &books : marks)
        for (const BookMarks &book : books)
            for (int index = 0; index < book.Size(); ++index)
            {
                // The service writes its change times in one form, so that their text orders them.
                const QString changed = book.At(index).value(kChangedAt).toString();
                if (changed > latest)
                    latest = changed;
            }
    return QDateTime::fromString(latest, Qt::ISODateWithMs);
}

} // namespace

QJsonObject MarkStore::Read(const QString &folder)
{
    Users marks;
    QString error;
    qint64 wholeBytes = 0;
    if (ReadSnapshot(SnapshotPath(folder), marks, &error))
        ReplayLog(LogPath(folder), marks, &wholeBytes);
    return AsObject(marks);
}

bool MarkStore::Load(const QString &folder, const QJsonObject &usersWithMarks, QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = folder;
    Users marks;
    if (!ReadSnapshot(SnapshotPath(folder), marks, error))
        return false;
    const QString logPath = LogPath(folder);
    qint64 wholeBytes = 0;
    const int unreadable = ReplayLog(logPath, marks, &wholeBytes);
    if (unreadable > 0)
    {
        // The start folds the log away: its bytes are kept for whoever looks into the damage.
        const QString kept = logPath + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmsszzz");
        if (!QFile::copy(logPath, kept))
        {
            *error = QString("%1 holds %2 lines that cannot be read, and no copy of it could be made as %3")
                         .arg(logPath)
                         .arg(unreadable)
                         .arg(kept);
            return false;
        }
        std::fprintf(stderr, "%d lines of %s could not be read and were left out; the log is kept as %s\n",
                     unreadable, logPath.toLocal8Bit().constData(), kept.toLocal8Bit().constData());
    }
    for (auto user = usersWithMarks.begin(); user != usersWithMarks.end(); ++user)
    {
        const QJsonObject books = user.value().toObject().value("marks").toObject();
        for (auto book = books.begin(); book != books.end(); ++book)
            for (const QJsonValue &mark : book.value().toArray())
                marks[user.key()][book.key()].Put(mark.toObject());
    }
    m_marks = std::move(marks);
    m_lastChange = LatestChange(m_marks);
    if (CompactLocked())
        return true;
    // The whole set cannot be written (a full disk): go on from the log, without a torn last line.
    if (QFile(logPath).size() > wholeBytes && !QFile::resize(logPath, wholeBytes))
    {
        *error = QString("cannot write the marks in %1").arg(folder);
        return false;
    }
    if (!m_log.Open(logPath, false, error))
        return false;
    m_compactAt = m_log.Size() + kSmallestCompaction;
    return true;
}

void MarkStore::SetClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

void MarkStore::SetDiskFullCheck(std::function<bool()> diskFull)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_diskFull = std::move(diskFull);
}

QJsonArray MarkStore::Marks(const QString &userId, const QString &bookId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto user = m_marks.constFind(userId);
    if (user == m_marks.constEnd())
        return {};
    const auto book = user->constFind(bookId);
    return book == user->constEnd() ? QJsonArray() : book->ToArray();
}

bool MarkStore::Change(const QString &userId, const QStringList &bookIds, const BookChange &change,
                       QDateTime *changedAt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ChangeLocked(userId, bookIds, change, changedAt);
}

bool MarkStore::ChangeAll(const QString &userId, const BookChange &change, QDateTime *changedAt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ChangeLocked(userId, m_marks.value(userId).keys(), change, changedAt);
}

bool MarkStore::ChangeLocked(const QString &userId, const QStringList &bookIds, const BookChange &change,
                             QDateTime *changedAt)
{
    QDateTime now = m_clock();
    if (m_lastChange.isValid() && now <= m_lastChange)
        now = m_lastChange.addMSecs(1);
    if (changedAt != nullptr)
        *changedAt = now;
    QHash<QString, BookMarks> &books = m_marks[userId];
    for (const QString &bookId : bookIds)
        books[bookId].BeginChange();
    // Taken once every book is in the table, so that no later insertion moves one.
    QList<BookMarks *> changedBooks;
    for (const QString &bookId : bookIds)
        changedBooks.append(&books[bookId]);
    QByteArray lines;
    for (int index = 0; index < bookIds.size(); ++index)
    {
        const QString &bookId = bookIds[index];
        for (const QJsonValue &mark : change(bookId, *changedBooks[index], now))
            lines += QJsonDocument(QJsonObject{{"u", userId}, {"b", bookId}, {"m", mark}}).toJson(QJsonDocument::Compact) +
                     '\n';
    }
    const bool saved = lines.isEmpty() || m_log.Append(lines, DiskFull());
    for (BookMarks *marks : changedBooks)
        saved ? marks->Keep() : marks->Undo();
    if (!saved)
        return false;
    if (!lines.isEmpty())
        m_lastChange = now;
    // The log holds the change: a failure to fold it in is tried again after the log has grown further.
    if (m_log.Size() >= m_compactAt && !CompactLocked())
        m_compactAt = m_log.Size() + kSmallestCompaction;
    return true;
}

bool MarkStore::CompactLocked()
{
    if (DiskFull())
        return false;
    const QByteArray all = SnapshotText(m_marks);
    platform::AtomicFileWriter snapshot(platform::FilePath::Utf8(SnapshotPath(m_folder).toStdString()), 0600);
    if (!snapshot.IsOpen() || !snapshot.Write(all.constData(), static_cast<size_t>(all.size())) || !snapshot.Commit())
        return false;
    QString error;
    if (!m_log.Open(LogPath(m_folder), true, &error))
        return false;
    // The log is folded in once it holds as much as the marks themselves: each byte is written about twice.
    m_compactAt = std::max<qint64>(kSmallestCompaction, all.size());
    return true;
}
