#include "tests/support/TestCertificates.h"

#include "tests/support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport
{

const TestCertificates &SharedTestCertificates()
{
    // Must be declared before the certificates, whose initialiser uses its path. QTemporaryDir
    // replaces the XXXXXX with random characters, so test programs running side by side get
    // separate folders.
    static QTemporaryDir folder(QString::fromStdString(ProgramTemporaryFolder().string()) + "/test-certificates-XXXXXX");
    // Runs on the first call only. If it fails, that test gets the failure, and later callers
    // receive the same object with empty paths without another attempt.
    static TestCertificates certificates = [] {
        TestCertificates made;
        QString error;
        if (!folder.isValid() || !MakeTestCertificates(folder.path(), &made, &error))
            ADD_FAILURE() << "test certificates: " << error.toStdString();
        return made;
    }();
    return certificates;
}

bool RunOpenssl(const QString &folder, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go to the program as a list, without a shell, so a subject containing spaces
    // stays one argument.
    process.start("openssl", arguments);
    // Each run gets 60 seconds. A program that cannot be started also ends up here, as
    // waitForFinished then returns false. With the channels merged, readAll includes what openssl
    // printed to stderr.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        *error = "openssl " + arguments.join(' ') + ": " + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}

namespace
{

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Certificate and key in one PEM file, as the servers load them.
bool Combine(const QString &folder, const QString &certificateFile, const QString &keyFile, const QString &combinedFile)
{
    QFile certificate(folder + "/" + certificateFile);
    QFile key(folder + "/" + keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    return WriteFile(folder + "/" + combinedFile, certificate.readAll() + key.readAll());
}

// Makes a self-signed authority, then a server key and request, then signs the request with the
// authority. For "trusted" the results include trusted-ca.pem, trusted-ca.key and
// trusted-server.pem. The address comes from the extension file given at signing, and -nodes
// leaves the keys unencrypted so that nothing asks for a passphrase.
bool MakeAuthorityAndServer(const QString &folder, const QString &name, QString *error)
{
    if (!WriteFile(folder + "/" + name + "-ext.cnf", "subjectAltName=IP:127.0.0.1\n"))
        return false;
    if (!RunOpenssl(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + "-ca.key", "-out",
                          name + "-ca.pem", "-days", "2", "-subj", "/CN=" + name + " test authority"},
                 error) ||
        !RunOpenssl(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + "-server.key", "-out",
                          name + "-server.csr", "-subj", "/CN=127.0.0.1"},
                 error) ||
        !RunOpenssl(folder, {"x509", "-req", "-in", name + "-server.csr", "-CA", name + "-ca.pem", "-CAkey",
                          name + "-ca.key", "-CAcreateserial", "-out", name + "-server.crt", "-days", "2",
                          "-extfile", name + "-ext.cnf"},
                 error))
        return false;
    return Combine(folder, name + "-server.crt", name + "-server.key", name + "-server.pem");
}

// A server certificate of the authority valid for one day in 2020 only; "openssl ca" is the one command
// that takes dates in the past.
bool MakeExpiredServer(const QString &folder, const QString &authority, QString *error)
{
    const QString name = authority + "-expired";
    // The ca command keeps records: an empty index, a first serial number and a folder for issued
    // certificates must exist before it runs. The names in the configuration are relative and
    // resolve because RunOpenssl works in the folder.
    if (!QDir().mkpath(folder + "/" + name + "-issued") || !WriteFile(folder + "/" + name + "-index.txt", "") ||
        !WriteFile(folder + "/" + name + "-serial", "01\n") ||
        !WriteFile(folder + "/" + name + "-ca.cnf", QString("[ca]\ndefault_ca = issuer\n[issuer]\n"
                                                          "database = %1-index.txt\nserial = %1-serial\n"
                                                          "new_certs_dir = %1-issued\ndefault_md = sha256\n"
                                                          "policy = names\n[names]\ncommonName = supplied\n"
                                                          "[server]\nsubjectAltName = IP:127.0.0.1\n")
                                                          .arg(name)
                                                          .toUtf8()))
        return false;
    // The request is signed with the key MakeAuthorityAndServer left behind, so that must have run
    // for this authority. -batch suppresses the confirmation questions, and the server section
    // supplies the same address as the valid certificate has.
    if (!RunOpenssl(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + "-server.key", "-out",
                          name + "-server.csr", "-subj", "/CN=127.0.0.1"},
                 error) ||
        !RunOpenssl(folder, {"ca", "-batch", "-config", name + "-ca.cnf", "-cert", authority + "-ca.pem", "-keyfile",
                          authority + "-ca.key", "-in", name + "-server.csr", "-out", name + "-server.crt",
                          "-startdate", "20200101000000Z", "-enddate", "20200102000000Z", "-extensions", "server",
                          "-notext"},
                 error))
        return false;
    return Combine(folder, name + "-server.crt", name + "-server.key", name + "-server.pem");
}

} // namespace

bool MakeTestCertificates(const QString &folder, TestCertificates *certificates, QString *error)
{
    QDir().mkpath(folder);
    // The order matters: the expired certificate needs the trusted authority's files. The first
    // failure stops the chain.
    if (!MakeAuthorityAndServer(folder, "trusted", error) || !MakeExpiredServer(folder, "trusted", error) ||
        !MakeAuthorityAndServer(folder, "stranger", error))
        return false;
    // Filled in only after every step succeeded, so a failure leaves the caller's struct as it
    // was.
    certificates->authority = folder + "/trusted-ca.pem";
    certificates->server = folder + "/trusted-server.pem";
    certificates->expiredServer = folder + "/trusted-expired-server.pem";
    certificates->strangerServer = folder + "/stranger-server.pem";
    return true;
}

} // namespace testsupport
