/*
 * Turns the values known about a book when it is left into what is reported, stored and shown: a
 * reading record as a variant map, form bodies for the service, shelf attributes and the text for
 * a finished book. The functions work on their arguments alone and keep no state, so they can be
 * called in any order. A negative duration, a malformed position or a missing time ends in a zero
 * or an empty text, not in an error.
 */
#include "reader/shell/ReadingRecords.h"

#include "reader/net/FormBody.h"

#include <QUrlQuery>

namespace readingrecords
{

qint64 lengthTime(qint64 readingSeconds, const QDateTime &start, const QDateTime &end)
{
    // Without two valid times the open time is 0, and so is the result; an end before the start,
    // as after a clock change, counts as 0 too. With 500 seconds read in a book open for 300, 300
    // is returned.
    const qint64 open = start.isValid() && end.isValid() ? std::max<qint64>(0, start.secsTo(end)) : 0;
    return std::min(std::max<qint64>(0, readingSeconds), open);
}

QVariantMap readingRecord(const ReadingState &state)
{
    return {{"bookid", state.bookId},
            {"starttime", state.openTime.toString(kTimeFormat)},
            {"endtime", state.now.toString(kTimeFormat)},
            {"readjd", QString::number(state.progress)},
            {"sumpage", state.pageCount},
            {"nowpage", state.currentPage},
            {"lsflag", state.qvbf ? "true" : "false"},
            {"lengthtime", static_cast<int>(lengthTime(state.readingSeconds, state.openTime, state.now))}};
}

QPair<QString, QString> splitPosition(const QString &position)
{
    // Empty parts are dropped before the count: "12_" has one part and gives "0", "0", while
    // "_12_5" still gives "12" and "5".
    const QStringList parts = position.split('_', Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return {"0", "0"};
    return {parts.at(0), parts.at(1)};
}

QByteArray addReadingBookBody(const QString &bookId, const QString &position, const QString &version,
                              const QString &networkType, const QString &sessionId)
{
    const auto [paragraph, character] = splitPosition(position);
    return formBody({{"BookId", bookId},
                     {"StartParam", paragraph},
                     {"StartCharIndex", character},
                     {"version", version},
                     {"networktype", networkType},
                     {"SessionId", sessionId}});
}

QByteArray readingPositionBody(const QString &bookId, const QString &sessionId, const QString &pageNo)
{
    QList<QPair<QString, QString>> items{{"BookId", bookId}, {"SessionId", sessionId}};
    if (!pageNo.isEmpty())
        items.append({"PageNo", pageNo});
    return formBody(items);
}

QString finishedDuration(qint64 total)
{
    if (total < 1800)
        return {};
    // Exactly 3600 seconds still counts in minutes, "60分钟0秒"; 3725 gives "1小时2分钟5秒".
    if (total <= 3600)
        return QStringLiteral("%1分钟%2秒").arg(total / 60).arg(total % 60);
    return QStringLiteral("%1小时%2分钟%3秒").arg(total / 3600).arg((total % 3600) / 60).arg(total % 60);
}

QString finishedMessage(qint64 total)
{
    const QString duration = finishedDuration(total);
    return duration.isEmpty() ? QString() : QStringLiteral("恭喜您又读完一本书，用时%1！").arg(duration);
}

QMap<QString, QString> shelfAttributes(const ShelfState &state, const QDateTime &now)
{
    QMap<QString, QString> values{{"readprogress", QString::number(state.progress)},
                                  {"position", state.position},
                                  {"readtime", now.toString("yyyy-MM-dd hh:mm:ss")},
                                  {"fontinfo", state.fontInfo},
                                  {"theme", state.theme},
                                  {"doublepage", state.doublePage ? "true" : "false"}};
    if (state.withSideBar)
        values.insert("sideshow", state.sideBarShown ? "true" : "false");
    return values;
}

void normalise(int &progress, QString &position)
{
    // The position is reset only together with a negative progress; from 0 upwards both stay as
    // they are.
    if (progress >= 0)
        return;
    progress = 0;
    position = QStringLiteral("0");
}

} // namespace readingrecords
