/*
 * Turns raw record fields into the short texts and kind numbers that a book's entry shows. The
 * functions keep no state, and tileKind() supplies the number that formatText() names. Dates that
 * can't be read come out as empty texts.
 */
#include "reader/view/ShelfText.h"

#include "reader/engine/BookFileState.h"

#include <QDate>
#include <QStringList>

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1Byte").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    int unit = 0;
    double divisor = 1024.0;
    // For 1536 bytes the loop does not run and the result is "1.50KB"; 1048576 bytes take one
    // round and give "1.00MB". Stopping at unit 3 keeps the index inside the table, so larger
    // sizes stay in TB.
    while (unit < 3 && static_cast<double>(bytes) >= divisor * 1024.0)
    {
        divisor *= 1024.0;
        ++unit;
    }
    return QString::number(static_cast<double>(bytes) / divisor, 'f', 2) + QLatin1String(units[unit]);
}

int tileKind(bool local, const QString &filePath, const QString &qvbfFlag, const QString &fileType)
{
    // A local book has no service type fields to go by; its file says what it is, as it does when it
    // is opened.
    if (local)
    {
        if (filePath.isEmpty())
            return 3;
        switch (bookfiles::bookKind(filePath, QString()))
        {
        case bookfiles::BookKind::Container:
            return 1;
        case bookfiles::BookKind::Qvbf:
            return 0;
        default:
            return 3;
        }
    }
    const bool streaming = qvbfFlag == QLatin1String("true");
    if (fileType.isEmpty())
        return streaming ? 0 : 1;
    // A type that is not a number reads as 0 and so gives 4.
    if (streaming)
        return fileType.toInt() == 1 ? 0 : 4;
    return 1;
}

QString formatText(int kind)
{
    static const QStringList names{"QVBF", "EBK", "TXT", "PDF", "EPUB"};
    return kind >= 0 && kind < names.size() ? names[kind] : QString();
}

QString historyTimeText(const QString &time)
{
    // Tested first, because a full date contains the month sign too.
    if (time.contains(QStringLiteral("年")))
    {
        const QDate date = QDate::fromString(time, QStringLiteral("yyyy年MM月dd日"));
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (time.contains(QStringLiteral("月")))
    {
        // Read inside a leap year so that "02月29日" is a date too.
        const QDate date = QDate::fromString(QStringLiteral("2020") + time, QStringLiteral("yyyyMM月dd日"));
        // The year is joined on as text: "02月29日" gives "2019-02-29", which a QDate of 2019 would
        // refuse.
        return date.isValid() ? QStringLiteral("2019") + date.toString(QStringLiteral("-MM-dd")) : QString();
    }
    return time;
}

QString historyPublishDate(const QString &date)
{
    return QDate::fromString(date, QStringLiteral("yyyy.MM")).toString(QStringLiteral("yyyy-MM"));
}
