/*
 * Makes the files the updater's tests work on and reads folders back for comparison. Key pairs
 * come from running openssl once per kind and are kept for the rest of the process; archives are
 * written through QuaZip with Unix modes. Snapshot builds on ReadAll and returns a map, so two
 * states of a folder compare with a plain ==. Most failures come back as false or empty bytes,
 * while a failed key is reported to googletest directly.
 */
#include "UpdateTestFiles.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TestCertificates.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace updatetest
{

// The returned reference stays valid because std::map does not move its elements on later inserts.
// A pair is stored even when openssl failed, so the failure is reported on the first call for that
// kind and not again.
const KeyPair &Keys(const QString &kind)
{
    static QTemporaryDir folder(QString::fromStdString(testsupport::ProgramTemporaryFolder().string()) +
                                "/update-test-keys-XXXXXX");
    static std::map<QString, KeyPair> made;
    auto found = made.find(kind);
    if (found != made.end())
        return found->second;
    KeyPair pair{folder.path() + "/" + kind + ".key", folder.path() + "/" + kind + ".pub"};
    QStringList generate = {"genpkey", "-out", pair.privateKey};
    // Anything but "rsa" gets an ed25519 key, so "other-ed25519" is a second, unrelated key of the
    // same algorithm under its own file names.
    generate += kind == "rsa" ? QStringList{"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}
                              : QStringList{"-algorithm", "ed25519"};
    QString error;
    if (!testsupport::RunOpenssl(folder.path(), generate, &error) ||
        !testsupport::RunOpenssl(folder.path(), {"pkey", "-in", pair.privateKey, "-pubout", "-out", pair.publicKey},
                                 &error))
        ADD_FAILURE() << error.toStdString();
    return made.emplace(kind, pair).first->second;
}

// A file that cannot be opened reads the same as an empty one; check for existence separately
// where that matters.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result of mkpath needs no check, as open fails when the folder is missing. Empty bytes
// succeed, since 0 written equals size 0.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool WriteZip(const QString &path, const QList<ZipEntry> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry &entry : entries)
    {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(entry.name);
        // The Unix mode goes in the upper 16 bits of the attributes: 0100644 is 0x81A4 and becomes
        // 0x81A40000. The type must be unsigned, because the link mode 0xA1FF shifted by 16 does
        // not fit a signed 32-bit int.
        const quint32 mode = entry.link ? 0120777 : (entry.executable ? 0100755 : 0100644);
        info.externalAttr = mode << 16;
        if (!file.open(QIODevice::WriteOnly, info) || file.write(entry.content) != entry.content.size())
            return false;
        file.close();
        // Closing an entry or the archive still writes data, so the error is read after each
        // close, not before.
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

QByteArray ReaderStandIn(const QString &version, const QString &startedText)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the version is not
    // replaced. Neither text is escaped for the shell; pass plain words.
    return QString("#!/bin/sh\n"
                   "if [ \"$1\" = \"--version\" ]; then echo \"Orlisk %1\"; exit 0; fi\n"
                   "echo %2 > \"$(dirname \"$0\")/started\"\n")
        .arg(version, startedText)
        .toUtf8();
}

QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = root.relativeFilePath(path);
        // Asked first because isDir follows links and would take a link to a folder for a folder.
        // For plain files the " [x]" suffix makes a changed executable bit count as a difference:
        // "abc" becomes "abc [x]".
        if (info.isSymLink())
            files.insert(name, "-> " + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            files.insert(name + "/", QByteArray());
        else
            files.insert(name, ReadAll(path) + (info.isExecutable() ? " [x]" : ""));
    }
    return files;
}

} // namespace updatetest
