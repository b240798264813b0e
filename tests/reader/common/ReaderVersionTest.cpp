/*
 * Runs the built program with --version and compares its trimmed output with its name and
 * kReaderVersion.
 */
#include "reader/common/ReaderVersion.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

// The program answers --version without a display and without starting its windows.
TEST(ReaderProgram, VersionNeedsNoDisplay)
{
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // The test run itself may have chosen the offscreen platform; passing that on would hide a
    // program that needs a display.
    environment.remove("QT_QPA_PLATFORM");
    reader.setProcessEnvironment(environment);
    reader.start(QString(PROGRAM_FOLDER) + "/Orlisk", {"--version"});
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QString("Orlisk ") + kReaderVersion);
}
