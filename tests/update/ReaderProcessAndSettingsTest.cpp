/*
 * Tests how the updater finds and stops the installed reader, and where it takes its public key
 * from. The reader tests put real executables at the path ReaderProcess itself names, then ask for
 * a version or stop a running process. The settings test adds key sources one after another, from
 * weakest to strongest, and checks after each step which one wins.
 */
#include "UpdateTestFiles.h"

#include "Platform/RegistryStore.h"
#include "tests/support/IsolatedEnvironment.h"
#include "update/ReaderProcess.h"
#include "update/UpdateSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace updatetest;

class ReaderProcessTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_program = QString::fromStdString(WorkPath("program"));
        m_reader = ReaderProcess::programPath(m_program);
        QDir().mkpath(m_program);
    }

    void WriteReader(const QByteArray &script)
    {
        ASSERT_TRUE(WriteAll(m_reader, script));
        QFile::setPermissions(m_reader, QFile::permissions(m_reader) | QFile::ExeOwner);
    }

    QString m_program;
    QString m_reader;
};

TEST_F(ReaderProcessTest, VersionComesFromTheProgramInFourParts)
{
    // No file exists yet at this point, and that gives an empty version rather than a failure.
    EXPECT_TRUE(ReaderProcess::installedVersion(m_reader).isEmpty());
    WriteReader(ReaderStandIn("1.8.2", "old"));
    // The version 1.8.2 is filled up to four parts with a zero.
    EXPECT_EQ(ReaderProcess::installedVersion(m_reader), "1.8.2.0");
    WriteReader("#!/bin/sh\necho 'no version here'\n");
    EXPECT_TRUE(ReaderProcess::installedVersion(m_reader).isEmpty());
}

TEST_F(ReaderProcessTest, StopsTheReaderOfThisFolderOnly)
{
    // A copied binary runs as the file at this path, whereas a script's process would run its
    // interpreter's file.
    ASSERT_TRUE(QFile::copy("/bin/sleep", m_reader));
    const QString elsewhere = QString::fromStdString(WorkPath("elsewhere/Orlisk"));
    QDir().mkpath(QFileInfo(elsewhere).path());
    ASSERT_TRUE(QFile::copy("/bin/sleep", elsewhere));
    QProcess reader;
    QProcess other;
    reader.start(m_reader, {"60"});
    other.start(elsewhere, {"60"});
    ASSERT_TRUE(reader.waitForStarted(10000));
    ASSERT_TRUE(other.waitForStarted(10000));

    EXPECT_TRUE(ReaderProcess::stop(m_reader));
    EXPECT_TRUE(reader.waitForFinished(10000));
    EXPECT_EQ(other.state(), QProcess::Running);
    // Ends the sleep that had to survive, which would otherwise run for its full 60 seconds.
    other.kill();
    other.waitForFinished(10000);
    // Nothing to stop is no failure.
    EXPECT_TRUE(ReaderProcess::stop(m_reader));
}

class UpdateSettingsTest : public testsupport::IsolatedTest
{
protected:
    void TearDown() override
    {
        // The variable belongs to the whole process and would decide the key in later tests too.
        unsetenv("ORLISK_UPDATE_PUBLIC_KEY");
        IsolatedTest::TearDown();
    }
};

TEST_F(UpdateSettingsTest, KeyComesFromOptionEnvironmentOrRegistry)
{
    const QString optionKey = QString::fromStdString(WorkPath("option.pem"));
    const QString environmentKey = QString::fromStdString(WorkPath("environment.pem"));
    const QString registryKey = QString::fromStdString(WorkPath("registry.pem"));
    ASSERT_TRUE(WriteAll(optionKey, "option"));
    ASSERT_TRUE(WriteAll(environmentKey, "environment"));
    ASSERT_TRUE(WriteAll(registryKey, "registry"));

    QStringList arguments{"update", "{}"};
    EXPECT_FALSE(UpdateSettings::fromProcess(arguments).hasPublicKey());

    platform::RegistryStore registry;
    // The registry holds the path of the key file, while publicKey() returns the file's content,
    // here "registry".
    ASSERT_TRUE(registry.WriteValue(platform::RegistryRoot::LocalMachine, UpdateSettings::kRegistryKey,
                                    platform::RegistryValue::Text("UpdatePublicKey", registryKey.toStdString())));
    EXPECT_EQ(UpdateSettings::fromProcess(arguments).publicKey(), "registry");

    // The registry value stays in place, so this shows that the environment outranks it; the
    // option below must in turn outrank both.
    setenv("ORLISK_UPDATE_PUBLIC_KEY", environmentKey.toUtf8().constData(), 1);
    EXPECT_EQ(UpdateSettings::fromProcess(arguments).publicKey(), "environment");

    arguments = QStringList{"update", "--update-public-key", optionKey, "{}"};
    const UpdateSettings fromOption = UpdateSettings::fromProcess(arguments);
    EXPECT_EQ(fromOption.publicKey(), "option");
    // The option and its value are taken out of the list, which leaves the JSON answer as the only
    // argument after the program name.
    EXPECT_EQ(arguments, QStringList({"update", "{}"}));

    // A key that is named but cannot be read still counts as configured, so nothing gets installed.
    arguments = QStringList{"update", "--update-public-key=/missing/key.pem", "{}"};
    const UpdateSettings missing = UpdateSettings::fromProcess(arguments);
    EXPECT_TRUE(missing.hasPublicKey());
    EXPECT_TRUE(missing.publicKey().isEmpty());
}
