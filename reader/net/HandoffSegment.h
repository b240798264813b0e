#pragma once

#include <QByteArray>
#include <QString>

// The shared-memory segment through which the hand-off program passes a book request to the running
// reader. At offset 0 an entry: the request's length N (unsigned 32-bit, big-endian) and its N bytes.
// The reader marks a request taken by writing "close" over the first five bytes, after which the entry
// reads as empty. Requests of up to 1020 bytes fit; longer ones are cut by the writer and never read.
namespace HandoffSegment
{

inline constexpr const char *kKey = "Quilferaramter";
inline constexpr int kSize = 1024;
inline constexpr int kLargestRequest = kSize - 4;
inline constexpr char kTakenMark[] = "close";

// The entry of a request (4 + N bytes).
QByteArray encode(const QByteArray &request);
// The request an entry holds; empty for an empty, taken, damaged or over-long entry.
QByteArray decode(const char *segment, int size);
// A request the reader accepts: text starting with "bookid", without control characters.
bool isRequest(const QByteArray &request);
// The part of a command-line argument from its first "bookid" on; empty when there is none.
QByteArray requestOf(const QByteArray &argument);

} // namespace HandoffSegment
