#pragma once

// The user's queue of what could not be sent while the service was unreachable: "offline.dat" in the
// user's folder, one JSON object whose keys are entry kinds ("classopr", "bookmove", ...) holding
// arrays of entries. Appending keeps what the file held; the file is replaced atomically.

#include <QString>
#include <QVariant>

// Appends to the array of the kind: a list value's elements, any other value as one element. A file
// that does not parse is kept aside as it was and a new one started. False when it cannot be written.
bool appendOfflineEntry(const QString &queueFile, const QString &kind, const QVariant &value);
