#pragma once

#include <QByteArray>
#include <QString>

// The per-user secret from which the encrypted data files take their key: a file of 32 random bytes in
// the user's data folder, readable by the user only, made on first use and the same ever after.
inline constexpr const char *kUserSecretFileName = "info.key";
inline constexpr int kUserSecretSize = 32;

// The secret of the folder, made when the folder has none. An empty result (with error set) when it
// can be neither read nor made, or when the file there does not hold exactly 32 bytes.
QByteArray readOrCreateUserSecret(const QString &folder, QString *error = nullptr);
