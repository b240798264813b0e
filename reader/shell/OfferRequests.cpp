/*
 * Builds request bodies by handing fixed field names and the caller's values to formBody(). The
 * functions keep no state and check nothing, so an empty token or id is passed on as it is.
 */
#include "reader/shell/OfferRequests.h"

#include "reader/net/FormBody.h"

namespace OfferRequests
{

QByteArray recommendBody(const QString &token, const QString &bookId, const QString &reason, const QString &phone)
{
    return formBody({{"SessionId", token},
                     {"BookId", bookId},
                     {"Content", reason},
                     {"Condition", "EBookRecommend"},
                     {"RDPhone", phone}});
}

QByteArray nonBorrowBody(const QString &bookId, const QString &version, const QString &networkType,
                         const QString &token)
{
    return formBody({{"BookId", bookId},
                     {"version", version},
                     {"systemtype", "app"},
                     {"devicetype", "Windows"},
                     {"networktype", networkType},
                     {"SessionId", token}});
}

QByteArray pdaTipsBody(const QString &institutionId)
{
    return formBody({{"pinstruid", institutionId}});
}

QByteArray onlineBorrowBody(const QString &token, const QString &bookId)
{
    // "Condition" is fixed here, as it is in recommendBody(), so callers choose the operation by
    // choosing the function.
    return formBody({{"SessionId", token}, {"BookId", bookId}, {"Condition", "Borrow"}});
}

// The token goes under "Token" here; the other bodies that carry it use "SessionId".
QByteArray readingFinishedBody(const QString &token, const QString &bookId)
{
    return formBody({{"Token", token}, {"BookId", bookId}});
}

} // namespace OfferRequests
