#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The updater's own settings. The public key that update answers must be signed with: a key built into
// the program (CMake option UPDATE_PUBLIC_KEY_FILE) always holds; without one, the PEM file named by the
// option "--update-public-key FILE", the environment variable ORLISK_UPDATE_PUBLIC_KEY or the registry
// value "UpdatePublicKey" under HKEY_LOCAL_MACHINE\Software\TivraSoft\Orlisk. Without any key, answers are
// checked by sizes and SHA-256 only.
class UpdateSettings
{
public:
    static constexpr const char *kRegistryKey = "Software\\TivraSoft\\Orlisk";

    // Takes "--update-public-key FILE" out of arguments.
    static UpdateSettings fromProcess(QStringList &arguments);

    bool hasPublicKey() const { return m_hasKey; }
    // The PEM text; empty with hasPublicKey when the named file cannot be read (then nothing is installed).
    QByteArray publicKey() const { return m_key; }
    QString keySource() const { return m_keySource; }

    void setPublicKey(const QByteArray &pem, const QString &source);

private:
    bool m_hasKey = false;
    QByteArray m_key;
    QString m_keySource;
};
