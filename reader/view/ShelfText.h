#pragma once

// Texts the shelf and the reading history show for a book: file sizes, format names, reading times
// and publish dates as the service writes them.

#include <QString>

// "1023Byte", "1.50KB", "2.00TB": bytes below 1024 as an integer, larger sizes in the largest unit
// (KB, MB, GB, TB, each 1024 times the last) with two decimals.
QString sizeText(qint64 bytes);

// The tile kind of a shelf record: 0 "QVBF", 1 "EBK", 3 "PDF", 4 "EPUB" (2 "TXT" is never given).
// A local record's kind follows its file path (a PDF file, a container, else a QVBF book; "PDF" when
// the path is empty); a service record's follows its streaming flag and file type.
int tileKind(bool local, const QString &filePath, const QString &qvbfFlag, const QString &fileType);
// The format text of a kind; empty for an unknown kind.
QString formatText(int kind);

// The last reading time of a history record: "yyyy年MM月dd日" as "yyyy-MM-dd", "MM月dd日" as the
// service's fixed year "2019" followed by "-MM-dd"; any other text unchanged.
QString historyTimeText(const QString &time);
// A publish date "yyyy.MM" as "yyyy-MM"; empty for any other form.
QString historyPublishDate(const QString &date);
