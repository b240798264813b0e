#pragma once

// Bodies of the requests around a book that cannot simply be downloaded: the recommendation for
// purchase, the non-borrow check, the free acquisition's tips and online borrow, and the "finished" mark.

#include <QByteArray>
#include <QString>

namespace OfferRequests
{

QByteArray recommendBody(const QString &token, const QString &bookId, const QString &reason, const QString &phone);
QByteArray nonBorrowBody(const QString &bookId, const QString &version, const QString &networkType,
                         const QString &token);
QByteArray pdaTipsBody(const QString &institutionId);
QByteArray onlineBorrowBody(const QString &token, const QString &bookId);
QByteArray readingFinishedBody(const QString &token, const QString &bookId);

} // namespace OfferRequests
