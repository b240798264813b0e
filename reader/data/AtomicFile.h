#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content so that a crash or a full disk at any moment leaves either the old file or
// the new one: the bytes go to a temporary file beside the target, are flushed to the disk and renamed
// over it. On failure the target is untouched and error (when given) says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error = nullptr);
