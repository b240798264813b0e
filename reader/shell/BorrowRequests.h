#pragma once

// Bodies of the loan requests (book operations, returns, releases), exactly as the service reads them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace BorrowRequests
{

// The condition number of a book operation word ("Download" 0 ... "Return" 4); -1 for any other word.
int conditionOf(const QString &word);
QByteArray editBookBody(const QString &bookId, const QString &condition, const QString &version,
                        const QString &networkType, const QString &token);
// A reading progress in percent ("35") as the return's share of the book ("0.35"); "0" without one.
QString percentAge(const QString &readProgress);
QVariantMap returnEntry(const QString &bookId, const QString &readProgress);
QByteArray returnBody(const QString &token, const QString &version, const QString &networkType,
                      const QVariantList &entries);
QByteArray releaseBody(const QString &token, const QDateTime &now, const QVariantList &entries);

} // namespace BorrowRequests
