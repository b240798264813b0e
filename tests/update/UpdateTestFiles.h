#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Files the updater's tests make: signing key pairs, zip archives, stand-ins for the reader, and
// snapshots of a folder to prove that nothing changed.
namespace updatetest
{

struct KeyPair
{
    QString privateKey; // PEM file
    QString publicKey;  // PEM file
};
// Made once per test run with the openssl program: "ed25519", "rsa" or "other-ed25519".
const KeyPair &Keys(const QString &kind);
QByteArray ReadAll(const QString &path);
bool WriteAll(const QString &path, const QByteArray &bytes);

struct ZipEntry
{
    QString name;
    QByteArray content;
    bool link = false; // stored as a symbolic link to content
    bool executable = false;
};
bool WriteZip(const QString &path, const QList<ZipEntry> &entries);

// A shell script that answers "--version" with the version and otherwise writes the text to "started"
// beside itself.
QByteArray ReaderStandIn(const QString &version, const QString &startedText);

// Every file below the folder (relative name to content), links as "-> target".
QMap<QString, QByteArray> Snapshot(const QString &folder);

} // namespace updatetest
