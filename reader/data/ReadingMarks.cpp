/*
 * Turns reading marks into attribute maps, stores them in the bookmark or note document under the
 * current book and user, and reads them back sorted. The writers share makeAttributeMap and
 * addRecord and return the result of save; the listing and PDF page questions go through
 * readRecords, which loads the file anew. The book and user ids must be set before records are
 * written or read, and setPdfBook before they are sorted, because it decides how positions are
 * compared.
 */
#include "reader/data/ReadingMarks.h"

#include "reader/data/Json.h"

#include <QTextCodec>

#include <algorithm>

namespace
{

// These attribute names are what saved records carry. Writers and readers share them, so changing
// one would leave existing records without a value under the new name.
const QString kContent = QStringLiteral("CONTENT");
const QString kRuid = QStringLiteral("RUID");
const QString kPosition = QStringLiteral("POSITION");
const QString kLocation = QStringLiteral("LOCATION");
const QString kStart = QStringLiteral("START");
const QString kEnd = QStringLiteral("END");
const QString kNote = QStringLiteral("NOTE");
const QString kColor = QStringLiteral("COLOR");
const QString kCreateTime = QStringLiteral("CREATE_TIME");
// The CREATE_TIME of the service's copy the record last agreed with.
const QString kSyncTime = QStringLiteral("SYNC_TIME");

// Notes keep only what the GBK code page holds; other characters become "?".
QString throughGbk(const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec->toUnicode(codec->fromUnicode(text));
}

// Paragraph 12, character 5 gives "12_5", the form parsePosition splits again.
QString positionText(int paragraph, int character)
{
    return QStringLiteral("%1_%2").arg(paragraph).arg(character);
}

} // namespace

ReadingMarks::ReadingMarks() = default;

void ReadingMarks::open(const QString &bookmarkFile, const QString &noteFile)
{
    m_bookmarks.setFileName(bookmarkFile);
    m_bookmarks.load();
    m_notes.setFileName(noteFile);
    m_notes.load();
}

// Used by addBookmark and writeBooknote. The PDF bookmark and note edits and addServerRecord call
// save alone, without this reload.
int ReadingMarks::saveAndReload(BookMark &document)
{
    const int saved = document.save();
    // A document that could not be saved keeps its records in memory rather than reading the old file.
    if (saved == 0)
        document.load();
    return saved;
}

QString ReadingMarks::bookmarkContent(int paragraph, int character, const BookmarkPage &page)
{
    // Tested first, so in a book whose last page begins with paragraph 0 that paragraph gives the
    // back cover, not the front. The default of -1 matches no real paragraph.
    if (paragraph == page.lastPageParagraph)
        return QStringLiteral("封底");
    if (page.pageIndex == 0 && paragraph == 0)
        return QStringLiteral("封面");
    if (!page.paragraphText)
        return {};
    // character applies to this first paragraph only; later ones are added from their beginning.
    // Pieces of 30, 50 and 40 characters make 120, and the return cuts them to 100.
    QString excerpt = page.paragraphText(paragraph).mid(character);
    for (int next = paragraph + 1; excerpt.size() < kExcerptLength; ++next)
    {
        const QString text = page.paragraphText(next);
        // Past the book's end each paragraph reads as empty, so without this stop a short ending
        // would loop on. An empty paragraph before that ends the excerpt as well.
        if (text.isEmpty())
            break;
        excerpt += text;
    }
    return excerpt.left(kExcerptLength);
}

QString ReadingMarks::rangeText(int startParagraph, int startCharacter, int endParagraph, int endCharacter,
                                const std::function<QString(int)> &paragraphText)
{
    if (!paragraphText || startParagraph < 0 || endParagraph < startParagraph)
        return {};
    QString text;
    // From (2, 5) to (4, 3) this takes paragraph 2 from character 5, all of paragraph 3 and the
    // first three characters of paragraph 4.
    for (int paragraph = startParagraph; paragraph <= endParagraph; ++paragraph)
    {
        const QString whole = paragraphText(paragraph);
        const int from = paragraph == startParagraph ? qBound(0, startCharacter, int(whole.size())) : 0;
        // The lower bound is from, so an end before the start in the same paragraph gives no text:
        // in 10 characters, start 7 and end 3 both become 7.
        const int to = paragraph == endParagraph ? qBound(from, endCharacter, int(whole.size())) : int(whole.size());
        text += whole.mid(from, to - from);
    }
    return text;
}

int ReadingMarks::addBookmark(int paragraph, int character, const BookmarkPage &page)
{
    // RUID is empty and SYNC_TIME is left out, because the service has not confirmed a record made
    // here. serverRecordMap fills both.
    const QDomNamedNodeMap record = makeAttributeMap({
        {kLocation, QString::number(page.pageIndex)},
        {kContent, bookmarkContent(paragraph, character, page)},
        {kCreateTime, currentTimeText()},
        {kPosition, positionText(paragraph, character)},
        {kRuid, QString()},
    });
    m_bookmarks.addRecord(m_bookId, m_userId, record);
    return saveAndReload(m_bookmarks);
}

// Adding returns an empty string and passes the save's code through result. Removing returns what
// removeRecordByPage gives and sets result to 0.
QString ReadingMarks::setPdfBookmark(bool add, int page, const QString &content, int *result)
{
    if (add)
    {
        m_bookmarks.addRecord(m_bookId, m_userId,
                              makeAttributeMap({
                                  {kContent, content},
                                  {kCreateTime, currentTimeText()},
                                  {kPosition, QString::number(page)},
                                  {kRuid, QString()},
                              }));
        const int saved = m_bookmarks.save();
        if (result)
            *result = saved;
        return {};
    }
    const QString ruid = m_bookmarks.removeRecordByPage(m_bookId, m_userId, {{QStringLiteral("page"), page}}, true);
    if (result)
        *result = 0;
    return ruid;
}

int ReadingMarks::addNote(int startParagraph, int startCharacter, int endParagraph, int endCharacter,
                          const QString &note, const QString &color, const QString &content)
{
    return writeBooknote(positionText(startParagraph, startCharacter), positionText(endParagraph, endCharacter), note,
                         color, content);
}

int ReadingMarks::writeBooknote(const QString &start, const QString &end, const QString &note, const QString &color,
                                const QString &content)
{
    // Content given by the caller wins, then the current selection; with no selection source set,
    // the text is empty.
    const QString text = !content.isEmpty() ? content : m_selection ? m_selection() : QString();
    const QDomNamedNodeMap record = makeAttributeMap({
        {kColor, color},
        {kContent, throughGbk(text)},
        {kCreateTime, currentTimeText()},
        {kStart, start},
        {kEnd, end},
        {kNote, note},
        {kRuid, QString()},
    });
    m_notes.addRecord(m_bookId, m_userId, record);
    return saveAndReload(m_notes);
}

// The page number becomes START and the rectangle, as JSON text, END. recordLessThan and
// pdfNotesOfPage parse that text back into coordinates.
int ReadingMarks::addPdfNote(int page, QVariantMap rect, const QString &note, const QString &color,
                             const QString &content)
{
    return writeBooknote(QString::number(page), QString::fromUtf8(serializeJson(rect)), note, color, content);
}

int ReadingMarks::setPdfNoteColor(int page, QVariantMap rect, const QString &color)
{
    // rect is the method's own copy, so the added page entry does not reach the caller's map.
    rect.insert(QStringLiteral("page"), page);
    m_notes.updateNote(m_bookId, m_userId, rect, color, kColor);
    return m_notes.save();
}

int ReadingMarks::setPdfNoteText(int page, QVariantMap rect)
{
    rect.insert(QStringLiteral("page"), page);
    // The new text travels inside rect under "text"; when that entry is absent an empty string is
    // passed.
    m_notes.updateNote(m_bookId, m_userId, rect, rect.value(QStringLiteral("text")).toString(), kEnd);
    return m_notes.save();
}

// Writes to the caller's document under this object's book and user ids. The document must suit
// the record's type, since bookmarks and notes get different attributes. A null document gives -1,
// like a failed save.
int ReadingMarks::addServerRecord(const MarkRecord &record, BookMark *document)
{
    if (!document)
        return -1;
    document->addRecord(m_bookId, m_userId, serverRecordMap(record));
    return document->save();
}

QDomNamedNodeMap ReadingMarks::serverRecordMap(const MarkRecord &record)
{
    // CREATE_TIME and SYNC_TIME start out equal, which is what marks the record as agreeing with
    // the service.
    QList<QPair<QString, QString>> attributes = {
        {kContent, record.content},
        {kRuid, record.ruid},
        {kCreateTime, record.createTime},
        {kSyncTime, record.createTime},
    };
    // The same position field becomes POSITION for a bookmark and START for anything else.
    // LOCATION stays empty because a service record brings no page index.
    if (record.type == QLatin1String("BOOKMARK"))
        attributes += {{kPosition, record.position}, {kLocation, QString()}};
    else
        attributes += {{kStart, record.position}, {kEnd, record.end}, {kNote, record.note}, {kColor, record.color}};
    return makeAttributeMap(attributes);
}

// Works on the listed books whether or not one of them is open; m_bookId plays no part, but
// m_userId must be set.
void ReadingMarks::removeBookRecords(const QStringList &bookIds)
{
    for (const QString &bookId : bookIds)
    {
        m_notes.removeEntry(bookId, m_userId);
        m_bookmarks.removeEntry(bookId, m_userId);
    }
}

QList<QDomNamedNodeMap> ReadingMarks::readRecords(bool bookmarks) const
{
    // The load runs on a local copy, since a const method cannot load into its members.
    BookMark document = bookmarks ? m_bookmarks : m_notes;
    document.load();
    QList<QDomNamedNodeMap> records = document.takeRecords(m_bookId, m_userId, true);
    const QString key = bookmarks ? kPosition : kStart;
    // The sort is stable, so records at the same position keep the order in which takeRecords gave
    // them.
    std::stable_sort(records.begin(), records.end(),
                     [&](const QDomNamedNodeMap &first, const QDomNamedNodeMap &second) {
                         return recordLessThan(key, first, second);
                     });
    return records;
}

// "12_5" gives 12 and 5, "7" gives 7 and 0. Either pointer may be null when that part is not
// wanted.
void ReadingMarks::parsePosition(const QDomNamedNodeMap &record, int *paragraph, int *character, const QString &key)
{
    const QStringList parts = attributeValue(record, key).split(QLatin1Char('_'));
    if (paragraph)
        *paragraph = parts.value(0).toInt();
    if (character)
        *character = parts.value(1).toInt();
}

bool ReadingMarks::recordLessThan(const QString &key, const QDomNamedNodeMap &first,
                                  const QDomNamedNodeMap &second) const
{
    if (first.count() == 0 || second.count() == 0)
        return false;
    if (!m_pdfBook)
    {
        // Compared as numbers, because as text "10_2" would come before "9_30".
        int firstParagraph = 0, firstCharacter = 0, secondParagraph = 0, secondCharacter = 0;
        parsePosition(first, &firstParagraph, &firstCharacter, key);
        parsePosition(second, &secondParagraph, &secondCharacter, key);
        return firstParagraph < secondParagraph ||
               (firstParagraph == secondParagraph && firstCharacter < secondCharacter);
    }
    const int firstPage = attributeValue(first, key).toInt();
    const int secondPage = attributeValue(second, key).toInt();
    if (firstPage != secondPage)
        return firstPage < secondPage;
    // On one page notes go by left edge, then by top: left 40, top 500 comes before left 300, top
    // 20. An END that is empty or holds no map gives 0 for both, so such records count as equal.
    const QVariantMap firstRect = parseJson(attributeValue(first, kEnd)).toMap();
    const QVariantMap secondRect = parseJson(attributeValue(second, kEnd)).toMap();
    const double firstLeft = firstRect.value(QStringLiteral("left")).toDouble();
    const double secondLeft = secondRect.value(QStringLiteral("left")).toDouble();
    if (firstLeft != secondLeft)
        return firstLeft < secondLeft;
    return firstRect.value(QStringLiteral("top")).toDouble() < secondRect.value(QStringLiteral("top")).toDouble();
}

QList<PdfNoteItem> ReadingMarks::pdfNotesOfPage(int page) const
{
    QList<PdfNoteItem> items;
    for (const QDomNamedNodeMap &record : readRecords(false))
    {
        // A PDF note's START is a bare page number, so it converts whole. The values below follow
        // PdfNoteItem's field order; the first three are all strings, so a swap would still
        // compile.
        if (attributeValue(record, kStart).toInt() == page)
            items.append({attributeValue(record, kColor), attributeValue(record, kNote),
                          attributeValue(record, kContent), parseJson(attributeValue(record, kEnd))});
    }
    return items;
}

// Loads and sorts the bookmarks from the file on each call, so the answer follows the saved state.
bool ReadingMarks::isPdfPageMarked(int page) const
{
    const QList<QDomNamedNodeMap> records = readRecords(true);
    return std::any_of(records.cbegin(), records.cend(), [&](const QDomNamedNodeMap &record) {
        return attributeValue(record, kPosition).toInt() == page;
    });
}

// The positions come from the caller, already split, and are passed as text. The form's RUID entry
// is filled from START, not from the record's own RUID, which is empty for a note written here.
QVariantMap ReadingMarks::pageScriptForm(const QDomNamedNodeMap &record, int startParagraph, int startCharacter,
                                         int endParagraph, int endCharacter, const QString &fontType)
{
    return {
        {QStringLiteral("RUID"), attributeValue(record, kStart)},
        {QStringLiteral("StartParam"), QString::number(startParagraph)},
        {QStringLiteral("StartCharIndex"), QString::number(startCharacter)},
        {QStringLiteral("EndParam"), QString::number(endParagraph)},
        {QStringLiteral("EndCharIndex"), QString::number(endCharacter)},
        {QStringLiteral("CreateTime"), attributeValue(record, kCreateTime)},
        {QStringLiteral("Text"), attributeValue(record, kContent)},
        {QStringLiteral("Note"), attributeValue(record, kNote)},
        {QStringLiteral("Color"), attributeValue(record, kColor)},
        {QStringLiteral("FontType"), fontType},
    };
}
