#pragma once

#include <QString>
#include <QStringList>

namespace testsupport
{

// A certificate authority made for one test with the openssl program, and a server certificate it signed
// for 127.0.0.1; a second one it signed that expired long ago; and a second, unrelated authority with its
// own server certificate.
struct TestCertificates
{
    QString authority;         // CA certificate, PEM
    QString server;            // server certificate and key, PEM, signed by authority
    QString expiredServer;     // the same, valid for one day in 2020 only
    QString strangerServer;    // server certificate and key signed by another authority
};

// Runs the openssl program in the folder; false with its output when it fails.
bool RunOpenssl(const QString &folder, const QStringList &arguments, QString *error);

bool MakeTestCertificates(const QString &folder, TestCertificates *certificates, QString *error);

// One set of test certificates for the whole test program, made on first use in a folder of its own
// under the temporary folder the program started with (not a test's isolated one, which goes away with
// that test), and removed when the program ends.
const TestCertificates &SharedTestCertificates();

} // namespace testsupport
