#pragma once

// The reading records the reader reports to the service when a book is left: how long and how far the
// user read, the last position, and the texts shown when a book is finished. Plain functions over
// values, so that the bodies can be checked without a window.

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVariantMap>

namespace readingrecords
{

inline constexpr const char *kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// What the reading view or the PDF area knows about the book when it is left.
struct ReadingState
{
    QString bookId;
    QDateTime openTime;
    QDateTime now;
    int progress = 0;    // percent
    bool qvbf = false;   // reflowable book: paragraphs; else PDF pages
    QString pageCount;   // QVBF: paragraph count; PDF: the record's "totalpagecount"
    QString currentPage; // QVBF: current paragraph; PDF: 0-based page index
    qint64 readingSeconds = 0;
};

// The reported reading seconds: the reading time, but never more than the time the book was open.
qint64 lengthTime(qint64 readingSeconds, const QDateTime &start, const QDateTime &end);

// One reading record ("bookid", "starttime", "endtime", "readjd", "sumpage", "nowpage", "lsflag",
// "lengthtime").
QVariantMap readingRecord(const ReadingState &state);

// A QVBF position "paragraph_character" as its two parts; "0", "0" unless it has exactly two parts.
QPair<QString, QString> splitPosition(const QString &position);

// Form body of "api/AddReadingBook".
QByteArray addReadingBookBody(const QString &bookId, const QString &position, const QString &version,
                              const QString &networkType, const QString &sessionId);
// Form body of "api/ImgReadingPosition": the query without a page number, the report with one.
QByteArray readingPositionBody(const QString &bookId, const QString &sessionId, const QString &pageNo = QString());

// The duration of a finished book: "%1分钟%2秒" up to an hour, "%1小时%2分钟%3秒" above; empty below
// half an hour (no message is shown then).
QString finishedDuration(qint64 totalSeconds);
// "恭喜您又读完一本书，用时%1！" with the duration; empty below half an hour.
QString finishedMessage(qint64 totalSeconds);

// The shelf attributes written when a book is left.
struct ShelfState
{
    int progress = 0;
    QString position;
    QString fontInfo;
    QString theme;
    bool doublePage = false;
    bool withSideBar = false; // "sideshow" is written only while the main window is visible
    bool sideBarShown = true;
};
QMap<QString, QString> shelfAttributes(const ShelfState &state, const QDateTime &now);

// The reading record of a book whose progress is negative starts at the beginning.
void normalise(int &progress, QString &position);

} // namespace readingrecords
