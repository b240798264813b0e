/*
 * Keeps the library and each user's state in memory and writes the state back to a JSON file. Load
 * fills everything from one folder, hands the marks to m_marks and makes a token key when there is
 * none long enough. The public methods take the mutex and return copies, so a caller's object does
 * not change under it. ChangeUserState is the way to alter a user's state: it counts only once
 * SaveLocked has written it.
 */
#include "service/LibraryStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

namespace
{

std::optional<QJsonObject> ReadObject(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        *error = QString("cannot read %1").arg(path);
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
    {
        *error = QString("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return document.object();
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the way
// leaves the earlier file as it was.
bool WriteAtomically(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written, so that the key is not in a file with wider permissions
    // even for a moment.
    if (permissions)
        file.setPermissions(permissions);
    return file.write(bytes) == bytes.size() && file.commit();
}

std::optional<QJsonObject> FindIn(const QJsonArray &list, const QString &key, const QString &value)
{
    for (const QJsonValue &entry : list)
    {
        const QJsonObject object = entry.toObject();
        // An entry without the key reads as an empty string, so an empty value would match it; it
        // is made to match nothing.
        if (!value.isEmpty() && object.value(key).toString() == value)
            return object;
    }
    return std::nullopt;
}

} // namespace

bool LibraryStore::Load(const QString &folder, QString *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_folder = QDir(folder).absolutePath();
    const auto library = ReadObject(m_folder + "/library.json", error);
    if (!library)
        return false;
    m_library = *library;
    m_booksById.clear();
    for (const QJsonValue &entry : m_library.value("books").toArray())
    {
        const QJsonObject book = entry.toObject();
        const QString id = book.value("bookid").toString();
        // The first of two books with one id is the one found, as before.
        if (!id.isEmpty() && !m_booksById.contains(id))
            m_booksById.insert(id, book);
    }

    const QString statePath = m_folder + "/state.json";
    QJsonObject users;
    // No state file means no users yet and is not an error; one that cannot be read is.
    if (QFile::exists(statePath))
    {
        const auto state = ReadObject(statePath, error);
        if (!state)
            return false;
        users = state->value("users").toObject();
    }
    // Gets the users with their marks still inside, so it must come before the loop that removes
    // them.
    if (!m_marks.Load(m_folder, users, error))
        return false;
    m_users.clear();
    bool marksMoved = false;
    for (auto user = users.begin(); user != users.end(); ++user)
    {
        QJsonObject userState = user.value().toObject();
        marksMoved = userState.contains("marks") || marksMoved;
        userState.remove("marks");
        m_users.insert(user.key(), userState);
    }
    // Rewrites the state file without the marks, only when some were found and after m_marks has
    // loaded them.
    if (marksMoved && !SaveLocked())
    {
        *error = QString("cannot write %1").arg(statePath);
        return false;
    }

    const QString keyPath = m_folder + "/token.key";
    QFile keyFile(keyPath);
    if (keyFile.open(QIODevice::ReadOnly))
        m_tokenKey = keyFile.readAll();
    if (m_tokenKey.size() < 32)
    {
        // Eight numbers of 4 bytes fill the 32 bytes, and hex makes 64 characters of them. The
        // next Load finds 64, which is at least 32, and uses the text as it stands.
        m_tokenKey.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_tokenKey.data()), 8);
        m_tokenKey = m_tokenKey.toHex();
        if (!WriteAtomically(keyPath, m_tokenKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        {
            *error = QString("cannot write %1").arg(keyPath);
            return false;
        }
    }
    return true;
}

QJsonObject LibraryStore::Library() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_library;
}

std::optional<QJsonObject> LibraryStore::Book(const QString &bookId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_booksById.constFind(bookId);
    if (found == m_booksById.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QJsonObject> LibraryStore::UserByAccount(const QString &account) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return FindIn(m_library.value("users").toArray(), "uid", account);
}

std::optional<QJsonObject> LibraryStore::UserById(const QString &userId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return FindIn(m_library.value("users").toArray(), "uruid", userId);
}

std::optional<QJsonObject> LibraryStore::Guest() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const QJsonValue &entry : m_library.value("users").toArray())
        if (entry.toObject().value("guest").toBool())
            return entry.toObject();
    return std::nullopt;
}

QJsonObject LibraryStore::UserState(const QString &userId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An unknown user gives an empty object and no entry is made.
    return m_users.value(userId);
}

// Applies the change in memory, saves, and puts the earlier state back when saving fails. The
// change runs with the mutex held, so other threads wait for it; as the mutex is recursive, it may
// itself read from the store.
bool LibraryStore::ChangeUserState(const QString &userId, const std::function<void(QJsonObject &)> &change)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto earlier = m_users.constFind(userId);
    const std::optional<QJsonObject> before =
        earlier != m_users.cend() ? std::optional<QJsonObject>(*earlier) : std::nullopt;
    change(m_users[userId]);
    if (SaveLocked())
        return true;
    // A user who had no entry is removed again, not left with an empty one that the next save
    // would write.
    if (before)
        m_users[userId] = *before;
    else
        m_users.remove(userId);
    return false;
}

void LibraryStore::SetDiskFullCheck(std::function<bool()> diskFull)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_diskFull = std::move(diskFull);
}

// The caller must hold the mutex. Each call writes the state of all users, whichever one changed.
bool LibraryStore::SaveLocked()
{
    // Asked before anything is written; true makes the save fail, and ChangeUserState then takes
    // its change back.
    if (m_diskFull && m_diskFull())
        return false;
    QJsonObject users;
    for (auto user = m_users.cbegin(); user != m_users.cend(); ++user)
        users.insert(user.key(), user.value());
    return WriteAtomically(m_folder + "/state.json",
                           QJsonDocument(QJsonObject{{"users", users}}).toJson(QJsonDocument::Indented));
}
