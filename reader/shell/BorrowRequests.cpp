/*
 * Turns loan data into request bodies: a book operation becomes a form, while returns and releases
 * become JSON around a list of entries. returnEntry() makes one entry for such a list, with the
 * progress converted by percentAge().
 */
#include "reader/shell/BorrowRequests.h"

#include "reader/data/Json.h"
#include "reader/net/FormBody.h"

#include <QStringList>

namespace BorrowRequests
{

int conditionOf(const QString &word)
{
    // The position in the list is the condition number, so the order must stay: "Renew" gives 3.
    // The comparison is case-sensitive.
    static const QStringList words{"Download", "Borrow", "Reservation", "Renew", "Return"};
    return static_cast<int>(words.indexOf(word));
}

QByteArray editBookBody(const QString &bookId, const QString &condition, const QString &version,
                        const QString &networkType, const QString &token)
{
    return formBody({{"BookId", bookId},
                     {"Condition", condition},
                     {"version", version},
                     {"networktype", networkType},
                     {"SessionId", token}});
}

QString percentAge(const QString &readProgress)
{
    // "35" is read as 35 and divided to "0.35", and "100" gives "1" because the 'g' format drops
    // trailing zeros. Empty or non-numeric text fails the conversion and gives "0".
    bool valid = false;
    const double progress = readProgress.toDouble(&valid);
    return valid ? QString::number(progress / 100.0, 'g', 6) : QStringLiteral("0");
}

QVariantMap returnEntry(const QString &bookId, const QString &readProgress)
{
    return {{"BookID", bookId}, {"PercentAge", percentAge(readProgress)}};
}

QByteArray returnBody(const QString &token, const QString &version, const QString &networkType,
                      const QVariantList &entries)
{
    return serializeJson(QVariantMap{
        {"SessionId", token}, {"version", version}, {"networktype", networkType}, {"ReturnInfoList", entries}});
}

QByteArray releaseBody(const QString &token, const QDateTime &now, const QVariantList &entries)
{
    // The keys differ in case from those of returnBody(), so the two bodies cannot share them.
    // Without an AM/PM mark, hh counts 24 hours.
    return serializeJson(QVariantMap{
        {"sessionid", token}, {"lastclicktime", now.toString("yyyy-MM-dd hh:mm:ss")}, {"returninfolist", entries}});
}

} // namespace BorrowRequests
