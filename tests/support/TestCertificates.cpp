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
    static QTemporaryDir folder(QString::fromStdString(ProgramTemporaryFolder().string()) + "/test-certificates-XXXXXX");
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
    process.start("openssl", arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        *error = "openssl " + arguments.join(' ') + ": " + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}

namespace
{

bool MakeAuthorityAndServer(const QString &folder, const QString &name, QString *error)
{
    QFile extensions(folder + "/" + name + "-ext.cnf");
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    extensions.close();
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
    QFile certificate(folder + "/" + name + "-server.crt");
    QFile key(folder + "/" + name + "-server.key");
    QFile combined(folder + "/" + name + "-server.pem");
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly) ||
        !combined.open(QIODevice::WriteOnly))
        return false;
    combined.write(certificate.readAll() + key.readAll());
    return true;
}

} // namespace

bool MakeTestCertificates(const QString &folder, TestCertificates *certificates, QString *error)
{
    QDir().mkpath(folder);
    if (!MakeAuthorityAndServer(folder, "trusted", error) || !MakeAuthorityAndServer(folder, "stranger", error))
        return false;
    certificates->authority = folder + "/trusted-ca.pem";
    certificates->server = folder + "/trusted-server.pem";
    certificates->strangerServer = folder + "/stranger-server.pem";
    return true;
}

} // namespace testsupport
