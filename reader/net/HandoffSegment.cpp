#include "reader/net/HandoffSegment.h"

#include <QtEndian>

namespace HandoffSegment
{

QByteArray encode(const QByteArray &request)
{
    QByteArray entry(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(request.size()), entry.data());
    return entry + request;
}

QByteArray decode(const char *segment, int size)
{
    if (segment == nullptr || size < 4)
        return {};
    const quint32 length = qFromBigEndian<quint32>(segment);
    if (length == 0xFFFFFFFFu || length > static_cast<quint32>(size - 4))
        return {};
    return QByteArray(segment + 4, static_cast<int>(length));
}

bool isRequest(const QByteArray &request)
{
    if (!request.startsWith("bookid"))
        return false;
    for (const char c : request)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

QByteArray requestOf(const QByteArray &argument)
{
    const int start = argument.indexOf("bookid");
    return start < 0 ? QByteArray() : argument.mid(start);
}

} // namespace HandoffSegment
