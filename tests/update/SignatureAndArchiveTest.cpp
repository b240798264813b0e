/*
 * Tests the two gates an update passes before its files are used: the signature over a text and
 * the unpacking of an archive. Signatures are made by the openssl program, so verification is
 * checked against an independent implementation. The archive tests write zip files entry by entry,
 * unpack them and compare the reported names and the resulting folders. Refusals must also give an
 * error text and, for a bad entry, leave nothing written.
 */
#include "UpdateTestFiles.h"

#include "tests/support/IsolatedEnvironment.h"
#include "update/ArchiveUnpacker.h"
#include "update/UpdateSignature.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace updatetest;

namespace
{

// Works through the files "text" and "signature" in the given folder, which each call reuses, so a
// result has to be read before the next call. The pss flag must fit the key: false for Ed25519,
// true for RSA.
QByteArray SignWithOpenssl(const QString &key, const QByteArray &text, bool pss, const QString &folder)
{
    WriteAll(folder + "/text", text);
    QStringList arguments = {
        "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", folder + "/text", "-out", folder + "/signature"};
    // Ed25519 signs the message itself, hence -rawin above. RSA-PSS signs a SHA-256 digest, with a
    // salt of 32 bytes, the length of that digest.
    if (pss)
        arguments = QStringList{"dgst",          "-sha256",
                                "-sign",         key,
                                "-sigopt",       "rsa_padding_mode:pss",
                                "-sigopt",       "rsa_pss_saltlen:32",
                                "-out",          folder + "/signature",
                                folder + "/text"};
    QProcess process;
    process.start("openssl", arguments);
    process.waitForFinished(60000);
    return ReadAll(folder + "/signature");
}

} // namespace

class UpdateSignatureTest : public testsupport::IsolatedTest
{
};

TEST_F(UpdateSignatureTest, AcceptsEd25519AndRsaPssAndRefusesTheRest)
{
    const QString folder = QString::fromStdString(WorkPath(""));
    const QByteArray text = "Orlisk update 1\nversion\t1.8.3\n";
    const QByteArray ed25519 = SignWithOpenssl(Keys("ed25519").privateKey, text, false, folder);
    const QByteArray rsa = SignWithOpenssl(Keys("rsa").privateKey, text, true, folder);
    ASSERT_FALSE(ed25519.isEmpty());
    ASSERT_FALSE(rsa.isEmpty());
    const QByteArray edKey = ReadAll(Keys("ed25519").publicKey);
    const QByteArray rsaKey = ReadAll(Keys("rsa").publicKey);
    const QByteArray otherKey = ReadAll(Keys("other-ed25519").publicKey);
    QString error;
    EXPECT_TRUE(UpdateSignature::verify(edKey, text, ed25519, &error)) << error.toStdString();
    EXPECT_TRUE(UpdateSignature::verify(rsaKey, text, rsa, &error)) << error.toStdString();

    struct Case
    {
        const char *what;
        QByteArray key;
        QByteArray text;
        QByteArray signature;
    };
    QByteArray flipped = ed25519;
    // Changes one bit and keeps the length, so only the cryptographic check can notice it.
    flipped[5] = static_cast<char>(flipped[5] ^ 1);
    const Case refused[] = {
        {"changed text", edKey, text + "file\tx\t1\t\n", ed25519},
        {"flipped bit", edKey, text, flipped},
        {"other key", otherKey, text, ed25519},
        {"no signature", edKey, text, {}},
        {"key that is no key", "-----BEGIN PUBLIC KEY-----\nnonsense\n-----END PUBLIC KEY-----\n", text, ed25519},
        {"rsa signature under ed25519 key", edKey, text, rsa},
    };
    for (const Case &c : refused)
    {
        // Cleared for each case, so that a message left by the previous one cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(UpdateSignature::verify(c.key, c.text, c.signature, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

class ArchiveUnpackerTest : public testsupport::IsolatedTest
{
protected:
    QString Folder(const char *name) { return QString::fromStdString(WorkPath(name)); }
};

TEST_F(ArchiveUnpackerTest, UnpacksFoldersAndKeepsTheExecutableBit)
{
    const QString archive = Folder("good.zip");
    // The third value of an entry marks a link and the fourth an executable file. The backslash
    // name tests that separators are normalised.
    ASSERT_TRUE(WriteZip(archive, {{"web/", {}},
                                   {"web/qvbf.html", "<html>页</html>"},
                                   {"tool", "#!/bin/sh\n", false, true},
                                   {"web\\app.js", "js"}}));
    const QString target = Folder("out");
    QDir().mkpath(target);
    QStringList written;
    QString error;
    ASSERT_TRUE(ArchiveUnpacker::unpack(archive, target, &written, &error)) << error.toStdString();
    // The list follows the archive's order, leaves out the folder entry "web/" and gives
    // "web\\app.js" as "web/app.js".
    EXPECT_EQ(written, QStringList({"web/qvbf.html", "tool", "web/app.js"}));
    EXPECT_EQ(ReadAll(target + "/web/qvbf.html"), QString("<html>页</html>").toUtf8());
    EXPECT_EQ(ReadAll(target + "/web/app.js"), "js");
    EXPECT_TRUE(QFileInfo(target + "/tool").isExecutable());
}

TEST_F(ArchiveUnpackerTest, RefusesTheWholeArchiveForOneBadEntry)
{
    const QString outside = Folder("outside-target");
    struct Case
    {
        const char *what;
        ZipEntry bad;
    };
    const Case cases[] = {
        {"parent", {"../x", "escape"}},
        {"parent inside", {"web/../../x", "escape"}},
        {"absolute", {outside, "escape"}},
        {"drive", {"C:/x", "escape"}},
        {"link", {"web/link", "/etc/passwd", true}},
        {"resource path", {":evil/x", "escape"}},
        {"staging folder", {".update-staging-Ab12Cd/journal", "new\tfirst.txt\n"}},
    };
    for (const Case &c : cases)
    {
        const QString archive = Folder("bad.zip");
        QFile::remove(archive);
        // The bad entry sits between two good ones, so writing the first before checking all, or
        // going on to the last, would show.
        ASSERT_TRUE(WriteZip(archive, {{"first.txt", "first"}, c.bad, {"last.txt", "last"}})) << c.what;
        // Unpacking one level down makes "../x" land in "out", where the snapshot below would
        // catch it.
        const QString target = Folder("out/inner");
        QDir(Folder("out")).removeRecursively();
        QDir().mkpath(target);
        QStringList written;
        QString error;
        EXPECT_FALSE(ArchiveUnpacker::unpack(archive, target, &written, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(written.isEmpty()) << c.what;
        EXPECT_TRUE(Snapshot(Folder("out")).keys() == QStringList({"inner/"})) << c.what;
        EXPECT_FALSE(QFileInfo::exists(outside)) << c.what;
        // Qt reads a leading colon as a resource path; as a plain relative name it would end up in
        // the current folder.
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("./:evil"))) << c.what;
    }
}

TEST_F(ArchiveUnpackerTest, RefusesAnArchiveThatIsNone)
{
    const QString archive = Folder("broken.zip");
    // Starts like a genuine zip entry, so looking at the first bytes alone would not be enough to
    // refuse it.
    ASSERT_TRUE(WriteAll(archive, "PK\x03\x04 this is not really an archive"));
    QStringList written;
    QString error;
    EXPECT_FALSE(ArchiveUnpacker::unpack(archive, Folder(""), &written, &error));
    EXPECT_FALSE(error.isEmpty());
}
