/*
 * Keeps entries that wait to be sent, grouped by kind in one map stored as a JSON file. addEntry()
 * changes only the map in memory, so write() must follow to keep the change; dropSent() does its
 * own reading and writing.
 */
#include "reader/shell/OfflineQueue.h"

#include "reader/data/AtomicFile.h"
#include "reader/data/Json.h"

#include <QFile>

#include <algorithm>

namespace OfflineQueue
{

namespace
{

// Session, id and times are not compared, so the same mark queued under another session still
// counts as equal. A key missing on both sides is equal too.
bool sameMark(const QVariantMap &left, const QVariantMap &right)
{
    static const char *const keys[] = {"BookId", "Color", "StartParam", "StartCharIndex", "EndParam", "EndCharIndex",
                                       "Type",   "Text",  "Note"};
    return std::all_of(std::begin(keys), std::end(keys),
                       [&](const char *key) { return left.value(key) == right.value(key); });
}

bool isList(const QVariant &value)
{
    return value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList;
}

} // namespace

QVariantList mergeOfflineMarks(const QVariantList &queued, QVariantList items)
{
    for (const QVariant &old : queued)
    {
        const QVariantMap oldMark = old.toMap();
        for (int index = 0; index < items.size(); ++index)
            if (sameMark(oldMark, items.at(index).toMap()))
            {
                items.removeAt(index);
                // One queued mark cancels one new mark: with A queued, the new items A, A, B leave
                // A, B.
                break;
            }
    }
    return items;
}

// Only "bookmark" is checked for duplicates. For other kinds a list is added item by item and a
// single value as one entry.
bool addEntry(QVariantMap &queue, const QString &kind, const QVariant &value)
{
    QVariantList entries = queue.value(kind).toList();
    if (kind == QLatin1String("bookmark"))
    {
        const QVariantList fresh = mergeOfflineMarks(entries, value.toList());
        if (fresh.isEmpty())
            return false;
        entries.append(fresh);
    }
    else if (isList(value))
        entries.append(value.toList());
    else
        entries.append(value);
    queue.insert(kind, entries);
    return true;
}

QStringList sendingOrder(const QVariantMap &queue)
{
    static const QStringList known{"bookdel", "bookmark", "bookmove", "delmark", "offlog", "position"};
    QStringList order;
    // "classopr" is not in the known list, so the loop cannot add it twice. The map iterates by
    // key, which gives the name order; unknown kinds are left out.
    if (queue.contains("classopr"))
        order.append("classopr");
    for (auto it = queue.cbegin(); it != queue.cend(); ++it)
        if (known.contains(it.key()))
            order.append(it.key());
    return order;
}

QVariantMap read(const QString &file, bool *valid)
{
    if (valid)
        *valid = true;
    QFile queueFile(file);
    if (!queueFile.open(QIODevice::ReadOnly))
        return {};
    const QVariant parsed = parseJson(queueFile.readAll());
    if (parsed.userType() != QMetaType::QVariantMap && valid)
        *valid = false;
    return parsed.toMap();
}

bool write(const QString &file, const QVariantMap &queue)
{
    if (queue.isEmpty())
        return !QFile::exists(file) || QFile::remove(file);
    // The entries carry the session: the file is the user's alone.
    return writeFileAtomically(file, serializeJson(queue), true);
}

bool dropSent(const QString &file, const QString &kind, const QVariantList &sent)
{
    bool valid = false;
    QVariantMap queue = read(file, &valid);
    // Leaving here keeps write() from replacing content that could not be read as a queue.
    if (!valid)
        return false;
    QVariantList entries = queue.value(kind).toList();
    for (const QVariant &entry : sent)
        entries.removeOne(entry);
    // An emptied kind is removed whole, so that write() sees an empty map after the last one and
    // deletes the file.
    if (entries.isEmpty())
        queue.remove(kind);
    else
        queue.insert(kind, entries);
    return write(file, queue);
}

} // namespace OfflineQueue
