#pragma once

#include "Platform/PlatformFile.h"

#include <QByteArray>
#include <QString>

// The mark store's log, records appended one a line. An append counts only once it is written and
// synced; one that fails is cut off again, so the next one starts on a line of its own.
class MarkLog
{
public:
    // Opens the log at path for appending; emptied first when fresh is set.
    bool Open(const QString &path, bool fresh, QString *error);
    void Close();
    // diskFull (a test aid) fails the append half-way as a full disk would.
    bool Append(const QByteArray &lines, bool diskFull);
    qint64 Size() const { return m_size; }

private:
    bool CutBack();

    platform::File m_file;
    bool m_cutPending = false;
    qint64 m_size = 0;
};
