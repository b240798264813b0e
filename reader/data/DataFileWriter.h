#pragma once

// Replaces data files behind the window: a file's newest bytes wait here until a worker thread has
// written them atomically, and whoever reads the file meanwhile gets them at once. A write of the same
// file on the caller's thread supersedes one still waiting and never races one under way, so the
// newest bytes always end up on the disk. Files still waiting are written before the program ends.
#include <QByteArray>
#include <QString>

#include <optional>

namespace datafilewriter
{

// Hands the bytes to the worker; they replace whatever of the file still waits.
void writeLater(const QString &path, const QByteArray &bytes, bool ownerOnly);
// Writes the bytes at once (after a write of the file under way); false with the reason when it failed.
bool writeNow(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error);
// The bytes that wait to replace the file; none when none wait.
std::optional<QByteArray> waitingBytes(const QString &path);
// Returns once every file handed over so far is written.
void flush();
// Writes every file handed over and ends the worker thread; a later writeLater starts it again.
void stop();

// Files replaced so far, on the callers' threads and by the worker.
struct WriteCounts
{
    quint64 now = 0;
    quint64 later = 0;
};
WriteCounts writeCounts();

} // namespace datafilewriter
