#pragma once

#include <QByteArray>
#include <QString>

class QSharedMemory;

// The shared-memory segment through which the hand-off program passes a book request to the running
// reader. At offset 0 an entry: the request's length N (unsigned 32-bit, big-endian) and its N bytes.
// The reader marks a request taken by writing "close" over the first five bytes, after which the entry
// reads as empty. Requests of up to 1020 bytes fit; longer ones are cut by the writer and never read.
//
// The segment is the user's own: its key is a file in the user's private runtime folder (a key name in
// the shared temporary folder would let any account make the segment first and so block or forge
// hand-offs), it is made readable by its owner only, and both sides check its owner before use.
namespace HandoffSegment
{

inline constexpr int kSize = 1024;
inline constexpr int kLargestRequest = kSize - 4;
inline constexpr char kTakenMark[] = "close";

// The native key of this user's segment (a file in the private runtime folder); empty when there is
// no private folder.
QString nativeKey();
// Points the segment object at this user's segment; false when there is no private folder.
bool useKey(QSharedMemory &segment);
// The segment under the key exists, was made by this user and is readable by nobody else.
bool belongsToThisUser(const QString &nativeKey);

// Holds the lock that the reader and the hand-off program take around every access to the segment
// (a native key leaves Qt's own segment lock unavailable). Blocks until the lock is had.
class Lock
{
public:
    Lock();
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    bool isLocked() const { return m_file >= 0; }

private:
    int m_file = -1;
};

// The entry of a request (4 + N bytes).
QByteArray encode(const QByteArray &request);
// The request an entry holds; empty for an empty, taken, damaged or over-long entry.
QByteArray decode(const char *segment, int size);
// A request the reader accepts: text starting with "bookid", without control characters.
bool isRequest(const QByteArray &request);
// The part of a command-line argument from its first "bookid" on; empty when there is none.
QByteArray requestOf(const QByteArray &argument);

} // namespace HandoffSegment
