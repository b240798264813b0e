/*
 * Maps reading positions to pages and chapters, and converts page HTML for copying and display.
 * The lookups are binary searches, so page starts and contents entries must be sorted in ascending
 * order. The HTML functions search plain text without a parser and depend on the exact spelling
 * and order of the attributes. inlineImages writes each image's index into its data address, and
 * imageIndexOfAddress reads it back.
 */
#include "reader/view/PageHtml.h"

#include <algorithm>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

namespace pagehtml
{

namespace
{

// Among pages k - 1 and k, the one a paragraph found near page k belongs to.
int settle(const PageStarts &starts, int k, int paragraph)
{
    // If page k starts after the paragraph, the search went one too far, and page k - 1 is taken
    // when it starts before the paragraph.
    if (k <= 0 || starts[k].first <= paragraph)
        return k;
    return starts[k - 1].first < paragraph ? k - 1 : k;
}

QString attributeValue(const QString &attribute)
{
    // Without an equals sign the result is empty, which toInt turns into 0.
    const QStringList parts = attribute.split('=');
    return parts.size() > 1 ? QString(parts[1]).remove('"') : QString();
}

const QRegularExpression &lineTags()
{
    static const QRegularExpression tags(QStringLiteral("<p[^>]*>|<span[^>]*>|</p>|</span>"));
    return tags;
}

// The values of the block's first two attributes whose names end in "ph".
QPair<QString, QString> paragraphNumbers(const QString &block)
{
    QString values[2];
    int from = 0;
    for (QString &value : values)
    {
        // The pattern is 4 characters long, hence at + 4 for the value. Missing attributes leave
        // their value empty.
        const int at = block.indexOf(QStringLiteral("ph=\""), from);
        if (at < 0)
            break;
        const int open = at + 4;
        const int close = block.indexOf('"', open);
        if (close < 0)
            break;
        value = block.mid(open, close - open);
        from = close + 1;
    }
    return {values[0], values[1]};
}

} // namespace

int pageOfParagraph(const PageStarts &starts, int paragraph)
{
    const int n = starts.size();
    if (n <= 0)
        return n;
    int lo = 0;
    int hi = n;
    // The loop can end on an untested page, which settle then checks. With pages starting at
    // paragraphs 0, 5 and 9, paragraph 7 ends at lo = 2 and settle goes back to page 1.
    while (hi > lo)
    {
        const int mid = lo + (hi - lo) / 2;
        if (starts[mid].first > paragraph)
            hi = mid - 1;
        else if (starts[mid].first == paragraph)
            return settle(starts, mid, paragraph);
        else
            lo = mid + 1;
    }
    // lo reaches n when even the last page starts before the paragraph, as for paragraph 12 in
    // that example.
    return lo < n ? settle(starts, lo, paragraph) : n - 1;
}

int pageOfPosition(const PageStarts &starts, const QString &position)
{
    if (starts.isEmpty())
        return 0;
    const QStringList parts = position.split('_');
    bool paragraphOk = false;
    bool characterOk = false;
    // value() gives an empty string for a missing part, so a malformed position fails the
    // conversion instead of reading past the list, and counts as page 0.
    const QPair<int, int> at{parts.value(0).toInt(&paragraphOk), parts.value(1).toInt(&characterOk)};
    if (parts.size() != 2 || !paragraphOk || !characterOk)
        return 0;
    // Pairs compare by paragraph, then by character. With starts 0_0, 3_120 and 7_0, position
    // 3_150 gives page 1 and 3_100 gives page 0.
    const auto after = std::upper_bound(starts.begin(), starts.end(), at);
    return after == starts.begin() ? 0 : static_cast<int>(after - starts.begin()) - 1;
}

QString chapterTitle(const QList<Contents::CONTENTS> &entries, int paragraph)
{
    if (paragraph < 0 || entries.isEmpty())
        return QString();
    int lo = 0;
    int hi = entries.size() - 1;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        const int at = entries[mid].paraix.toInt();
        if (at > paragraph)
            hi = mid - 1;
        else if (at == paragraph)
            return entries[mid].text;
        else
            lo = mid + 1;
    }
    lo = qBound(0, lo, entries.size() - 1);
    // With entries at 0, 10 and 20, paragraph 15 leaves lo on 20 and the title at 10 is returned.
    // A paragraph before the first entry gets the first title.
    if (paragraph >= entries[lo].paraix.toInt())
        return entries[lo].text;
    return entries[lo > 0 ? lo - 1 : 0].text;
}

// Both pointers are written in every case and must not be null. The values stay 0 without a
// complete span tag.
void readPageEnd(const QString &pageHtml, int *paragraph, int *length)
{
    *paragraph = 0;
    *length = 0;
    const int open = pageHtml.lastIndexOf(QStringLiteral("<span"));
    if (open < 0)
        return;
    const int close = pageHtml.indexOf(QStringLiteral("\">"), open);
    if (close < 0)
        return;
    // A tag with data-paragraph 12 and data-length 34 splits into three parts and gives 12 and 34.
    // Any other number of parts gives -1 as the length.
    const QStringList parts = pageHtml.mid(open + 1, close - open).split(' ', Qt::SkipEmptyParts);
    if (parts.size() > 1)
        *paragraph = attributeValue(parts[1]).toInt();
    *length = parts.size() == 3 ? attributeValue(parts[2]).toInt() : -1;
}

int paragraphEndOnPage(const QString &pageHtml, int paragraph, int firstCharacter)
{
    static const QRegularExpression run(QStringLiteral("<span data-paragraph=\"(\\d+)\" data-length=\"(\\d+)\">"));
    int end = firstCharacter;
    for (QRegularExpressionMatchIterator it = run.globalMatch(pageHtml); it.hasNext();)
    {
        const QRegularExpressionMatch match = it.next();
        // A paragraph may consist of several runs: from character 120, runs of 30 and 15 end at
        // 165.
        if (match.captured(1).toInt() == paragraph)
            end += match.captured(2).toInt();
    }
    return end;
}

QString selectionToText(const QString &html)
{
    if (!html.contains(QStringLiteral("<p")))
        return QString(html).remove(lineTags());
    QString text;
    int at = html.indexOf(QStringLiteral("<p"));
    while (at >= 0)
    {
        const int close = html.indexOf(QStringLiteral("/p>"), at);
        // An unclosed block extends to the end of the HTML and is the last one.
        const int end = close < 0 ? html.size() : close + 3;
        QString block = html.mid(at, end - at);
        const QPair<QString, QString> numbers = paragraphNumbers(block);
        // Such a block starts a paragraph, with a line break and two full-width spaces. Others
        // join the preceding text directly.
        if (!block.contains(QStringLiteral("0px")) && numbers.first == numbers.second)
            text += QStringLiteral("\n\u3000\u3000");
        text += block.remove(lineTags());
        at = close < 0 ? -1 : html.indexOf(QStringLiteral("<p"), end);
    }
    if (text.startsWith('\n'))
        text.remove(0, 1);
    return text;
}

void inlineImages(QString &pageHtml, int from, const std::function<QByteArray(int)> &imageData, const QSize &pageSize)
{
    for (;;)
    {
        const int image = pageHtml.indexOf(QStringLiteral("img src"), from);
        if (image < 0)
            return;
        const int indexAt = pageHtml.indexOf(QStringLiteral("imgix="), from);
        if (indexAt < 0)
            return;
        const int quote = pageHtml.indexOf('"', indexAt);
        if (quote < 0)
            return;
        const int margin = pageHtml.indexOf(QStringLiteral("margin"), quote);
        const int index = pageHtml.mid(indexAt + 6, quote - indexAt - 6).toInt();
        QByteArray bytes = imageData(index);
        // An image without data ends the whole pass; the later ones keep their addresses.
        if (bytes.isEmpty())
            return;
        bool resized = false;
        QSize scaled;
        if (bytes.size() > kInlineImageLimit)
        {
            QImage picture;
            // If decoding or saving fails, the original bytes are embedded.
            if (picture.loadFromData(bytes) && pageSize.width() > 0 && pageSize.height() > 0)
            {
                picture = picture.scaled(pageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                QByteArray jpeg;
                QBuffer buffer(&jpeg);
                buffer.open(QIODevice::WriteOnly);
                if (picture.save(&buffer, "JPEG", 85))
                {
                    bytes = jpeg;
                    resized = true;
                    scaled = picture.size();
                }
            }
        }
        QString address = QStringLiteral("img src=\"data:image/jpg;imgix=%1;base64,").arg(index) +
                          QString::fromLatin1(bytes.toBase64()) + '"';
        int replaceEnd = quote + 1;
        if (resized && scaled.width() >= pageSize.width() && margin >= 0)
        {
            // A 600 by 800 picture is shown at 583 by 777; the 64-bit product cannot overflow. The
            // new style attribute is left open, and the replacement stops at the old margin text,
            // which continues it.
            const int width = scaled.width() - 17;
            const int height = static_cast<int>(static_cast<qint64>(scaled.height()) * width / scaled.width());
            address += QStringLiteral(" style=\"width:%1px;height:%2px;").arg(width).arg(height);
            replaceEnd = margin;
        }
        pageHtml.replace(image, replaceEnd - image, address);
        // Searching resumes behind the embedded data; otherwise the same image would be found and
        // replaced endlessly.
        from = image + address.size();
    }
}

int imageIndexOfAddress(const QString &address)
{
    // Matches only before the first comma, never in the data itself. An address starting with
    // data:image/jpg;imgix=7;base64, gives 7; a number too large for an int gives -1.
    static const QRegularExpression parameter(QStringLiteral("^data:[^,]*;imgix=(\\d+)[;,]"));
    const QRegularExpressionMatch match = parameter.match(address);
    bool ok = false;
    const int index = match.hasMatch() ? match.captured(1).toInt(&ok) : -1;
    return ok ? index : -1;
}

QByteArray splicePage(const QByteArray &templateHtml, const QString &pageHtml)
{
    const int area = templateHtml.indexOf("para_container");
    const int close = area < 0 ? -1 : templateHtml.indexOf("</div>", area);
    // A template without the container or a closing div after it yields an empty array.
    if (close < 0)
        return QByteArray();
    const int lineStart = pageHtml.indexOf(QStringLiteral("<p"));
    QString lines;
    if (lineStart >= 0)
    {
        const int apostrophe = pageHtml.indexOf('\'', lineStart);
        // The lines stop before the first apostrophe, if there is one. Without a p tag the
        // template comes back unchanged.
        lines = apostrophe < 0 ? pageHtml.mid(lineStart) : pageHtml.mid(lineStart, apostrophe - lineStart);
    }
    return templateHtml.left(close) + lines.toUtf8() + templateHtml.mid(close);
}

} // namespace pagehtml
