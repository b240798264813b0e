#pragma once

#include <QString>

// The reader beside the updater: its version, stopping it before its files are replaced, starting it again.
namespace ReaderProcess
{

// The reader's program file in a program folder.
QString programPath(const QString &programFolder);
// The installed reader's version as four numbers ("1.8.2.0"), from what the program prints for
// "--version"; empty when it is missing, does not answer within a few seconds or prints no version.
QString installedVersion(const QString &programPath);
// Stops the current user's processes running this very program file (not readers installed elsewhere)
// and waits until they have ended: asked to end first, forced after a few seconds. False when one is
// still running.
bool stop(const QString &programPath);
// Starts the reader on its own; false when it cannot be started.
bool start(const QString &programPath);

} // namespace ReaderProcess
