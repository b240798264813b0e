#pragma once

#include <QProcess>

#include <string>

namespace testsupport
{

// The first line the process prints from now on that starts with prefix, without it; empty when the
// process ends or stays silent for 30 s first.
inline std::string WaitForPrintedLine(QProcess &process, const std::string &prefix)
{
    while (process.canReadLine() || process.waitForReadyRead(30000))
    {
        const std::string line = process.readLine().trimmed().toStdString();
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    }
    return {};
}

} // namespace testsupport
