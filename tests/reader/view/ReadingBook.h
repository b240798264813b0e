/*
 * Builds a complete sample book on disk and returns what a test needs to find its way in it.
 * makeReadingBook collects the paragraphs as JSON and, in step, as plain text, so one index is
 * valid in both. It then writes the pictures and the description, and runs the external program on
 * them. Text and pictures are computed without randomness, so repeated runs describe the same
 * book.
 */
#pragma once

// A QVBF book for the reading view's tests, made by qvbf-make from a description written here: two
// chapters with headings and a section heading, Chinese and Latin body text, a large and a small
// picture, and a catalogue. Every body paragraph begins with its own number, so a page's text tells
// which paragraph it shows.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace readertest
{

struct ReadingBook
{
    // Empty when the book could not be made, so callers should check it before opening.
    QString path;
    QStringList paragraphs; // text of each paragraph ("" for pictures)
    // Both positions are zero-based indexes into paragraphs; with the present text they are 23 and
    // 24.
    int secondChapter = 0;  // paragraph of the second chapter's heading
    int largePicture = 0;   // paragraph of the large picture
};

inline QByteArray readingBookPicture(int width, int height, bool detailed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x9c, 0xc9, 0xe8));
    sky.setColorAt(1, QColor(0xf3, 0xe3, 0xc3));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5f, 0x7d, 0x5a));
    painter.drawPolygon(QPolygon({QPoint(0, height), QPoint(width / 3, height / 3), QPoint(width * 2 / 3, height),
                                  QPoint(0, height)}));
    painter.setBrush(QColor(0x3e, 0x5b, 0x45));
    painter.drawPolygon(QPolygon({QPoint(width / 3, height), QPoint(width * 2 / 3, height / 4),
                                  QPoint(width, height), QPoint(width / 3, height)}));
    painter.setBrush(QColor(0xf6, 0xc1, 0x4b));
    painter.drawEllipse(QPoint(width * 4 / 5, height / 5), width / 14, width / 14);
    // The painter must let go of the image before its pixels are changed directly below.
    painter.end();
    if (detailed)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x += 1)
            {
                const QRgb pixel = image.pixel(x, y);
                // The unsigned remainder is 0 to 8, and the cast comes before the subtraction so
                // that the result can be negative, from -4 to 4. For x = 1, y = 0: 7919 % 9 is 8,
                // giving 4. qBound keeps each channel within 0 to 255.
                const int noise = static_cast<int>((x * 7919u + y * 104729u) % 9) - 4;
                image.setPixel(x, y, qRgb(qBound(0, qRed(pixel) + noise, 255), qBound(0, qGreen(pixel) - noise, 255),
                                          qBound(0, qBlue(pixel) + noise, 255)));
            }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QString readingBookSentence(int paragraph, int sentence)
{
    static const char *const pool[] = {
        "山路在晨雾里慢慢显出轮廓，远处的松林像一道安静的墨线。",
        "他把书页轻轻翻过，纸张发出细微的声响，仿佛落叶擦过石阶。",
        "窗外的雨下了整整一夜，檐下的水滴敲着青瓦，节奏从容而均匀。",
        "读书的人总是相信，字里行间藏着另一条可以行走的道路。",
        "小镇的钟声在黄昏时响起，河面上的光一点一点暗了下去。",
        "她在页边写下几行小字，记下那一刻忽然明白的道理。",
        "灯下的影子很长，茶已经凉了，故事却刚刚讲到最要紧的地方。",
    };
    // Each paragraph starts three sentences further on in the pool, so neighbours open
    // differently. Paragraph 2 starts at 6, and its next sentence wraps round to 0.
    return QString::fromUtf8(pool[(paragraph * 3 + sentence) % 7]);
}

// Writes the description and the pictures into folder and the book to folder/book.qvbf.
inline ReadingBook makeReadingBook(const QString &folder)
{
    ReadingBook book;
    QDir().mkpath(folder);
    QJsonArray paragraphs;
    // The three helpers append to the JSON array and to book.paragraphs together. Adding to just
    // one of them would shift every later index.
    const auto heading = [&](const QString &text, char level) {
        paragraphs.append(QJsonObject{{"kind", "D"}, {"style", QString(QChar(level))}, {"text", text}});
        book.paragraphs << text;
    };
    const auto body = [&](int sentences) {
        // Taken before the paragraph is appended, so the number is its own index: after the two
        // opening headings, the first body text starts with 〔2〕.
        const int index = book.paragraphs.size();
        QString text = QStringLiteral("〔%1〕").arg(index);
        for (int s = 0; s < sentences; ++s)
            text += readingBookSentence(index, s);
        paragraphs.append(QJsonObject{{"kind", "D"}, {"text", text}});
        book.paragraphs << text;
    };
    const auto picture = [&](int image, int width, int height) {
        paragraphs.append(QJsonObject{{"kind", "I"}, {"image", image}, {"width", width}, {"height", height}});
        // A picture has no text but still takes a place, which keeps the following numbers right.
        book.paragraphs << QString();
    };

    heading(QStringLiteral("第一章 山中"), '1');
    heading(QStringLiteral("一、晨光"), '2');
    // Lengths cycle through 2, 3, 4 and 5 sentences, so paragraphs differ in height.
    for (int i = 0; i < 14; ++i)
        body(2 + i % 4);
    const QString latin = QStringLiteral("Reading is a quiet conversation: the page keeps its pace and waits for you.");
    // Appended by hand because body() would write kind D, a number and Chinese text; both lists
    // are still extended together.
    paragraphs.append(QJsonObject{{"kind", "S"}, {"text", latin}});
    book.paragraphs << latin;
    for (int i = 0; i < 6; ++i)
        body(3);
    // Read just before the heading is added, so it is the heading's own index. The large picture
    // and the third chapter are recorded the same way.
    book.secondChapter = book.paragraphs.size();
    heading(QStringLiteral("第二章 图画"), '1');
    book.largePicture = book.paragraphs.size();
    picture(0, 900, 600);
    body(2);
    for (int i = 0; i < 10; ++i)
        body(2 + i % 3);
    picture(1, 160, 120);
    for (int i = 0; i < 12; ++i)
        body(3 + i % 2);
    const int thirdChapter = book.paragraphs.size();
    heading(QStringLiteral("第三章 夜读"), '1');
    for (int i = 0; i < 16; ++i)
        body(2 + i % 3);

    // paraix holds the paragraph index as a string and follows the text above, while the pageno
    // values are fixed and not worked out from any layout.
    const QJsonArray catalogue{
        QJsonObject{{"text", "第一章 山中"},
                    {"pageno", "1"},
                    {"paraix", "0"},
                    {"subcatalog", QJsonArray{QJsonObject{{"text", "一、晨光"}, {"pageno", "1"}, {"paraix", "1"}}}}},
        QJsonObject{{"text", "第二章 图画"}, {"pageno", "3"}, {"paraix", QString::number(book.secondChapter)}},
        QJsonObject{{"text", "第三章 夜读"}, {"pageno", "6"}, {"paraix", QString::number(thirdChapter)}},
    };
    // The sizes here repeat those given to picture() above, and the order of the images list below
    // must match its image numbers: 0 is large, 1 is small.
    QFile large(folder + "/large.png");
    large.open(QIODevice::WriteOnly);
    large.write(readingBookPicture(900, 600, true));
    large.close();
    QFile small(folder + "/small.png");
    small.open(QIODevice::WriteOnly);
    small.write(readingBookPicture(160, 120, false));
    small.close();
    // The catalogue goes in as a string of compact JSON, not as a nested array.
    const QJsonObject description{
        {"catalog", QString::fromUtf8(QJsonDocument(catalogue).toJson(QJsonDocument::Compact))},
        {"paragraphs", paragraphs},
        {"images", QJsonArray{QJsonObject{{"file", "large.png"}, {"label", "large"}},
                              QJsonObject{{"file", "small.png"}, {"label", "small"}}}},
    };
    QFile file(folder + "/book.json");
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(description).toJson());
    // Closing flushes the description to disk before the program started below reads it.
    file.close();
    book.path = folder + "/book.qvbf";
    QProcess make;
    make.start(QString::fromUtf8(PROGRAM_FOLDER) + "/qvbf-make", {"--out", book.path, "--from", folder + "/book.json"});
    // A program that does not start, runs longer than 60 seconds or returns a nonzero code leaves
    // the path empty; the other fields stay filled.
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        book.path.clear();
    return book;
}

} // namespace readertest
