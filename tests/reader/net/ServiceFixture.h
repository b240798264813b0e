#pragma once

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceLibraryFixture.h"
#include "tests/support/TestCertificates.h"

#include <QList>
#include <QString>

// Reader network tests against the stand-in service over HTTPS, trusting a test authority through the
// reader's CA-file setting. The certificates are made once for the whole test program.
class ServiceFixture : public testsupport::IsolatedTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    static const testsupport::TestCertificates &Certificates();
    // Starts the service over the given books; HTTPS with the trusted certificate unless another is given.
    void StartService(const QList<testsupport::ServiceBook> &books, const QString &certificate = {},
                      qint64 cutFirstDownloadAfter = -1);
    // A session token of the test user.
    QByteArray Login();
    // A book of the given bytes, optionally with part files.
    static testsupport::ServiceBook Book(const QString &id, int fileType, const QByteArray &content,
                                         const QList<QByteArray> &parts = {});
    static QByteArray Bytes(int size, int seed);

    QString m_dataFolder;
    QString m_base;
    testsupport::PlatformServiceProcess m_service;
};
