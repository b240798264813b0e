#pragma once

// The content of the user's offline queue ("offline.dat"): one object whose keys are entry kinds, each
// holding an array of entries. These functions change such an object and store it; the file is replaced
// atomically, so a cut write never loses what was queued before.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace OfflineQueue
{

// The new mark uploads that are not queued yet: for each queued item the first equal new item goes.
QVariantList mergeOfflineMarks(const QVariantList &queued, QVariantList items);
// Adds a value under its kind; false when nothing was added (every mark upload already queued).
bool addEntry(QVariantMap &queue, const QString &kind, const QVariant &value);
// The kinds in the order they are sent: "classopr" first, then the other known kinds by name.
QStringList sendingOrder(const QVariantMap &queue);

// The stored queue; an empty object when there is none. valid is false when a file is there but does not
// hold a queue (it is then left as it is).
QVariantMap read(const QString &file, bool *valid = nullptr);
// Stores the queue; an empty queue removes the file.
bool write(const QString &file, const QVariantMap &queue);
// Removes entries the service confirmed from the stored queue (each sent entry once); entries queued in
// the meantime stay.
bool dropSent(const QString &file, const QString &kind, const QVariantList &sent);

} // namespace OfflineQueue
