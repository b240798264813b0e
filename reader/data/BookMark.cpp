/*
 * Keeps the records of a bookmark or note file as a list of entries and turns it from and into
 * XML. load fills the list from the parsed tree; save and saveLater build a fresh tree from it and
 * hand that to the base class. The editing methods share one pattern: takeRecords moves a book's
 * records out, the method changes that list, and setRecords appends it again. Most edits stay in
 * memory until the caller saves; removeRecordByPage and removeEntry save by themselves.
 */
#include "reader/data/BookMark.h"

#include "reader/data/Json.h"

#include <QDateTime>
#include <QFile>
#include <QtMath>

#include <algorithm>

namespace
{

const QString kContent = QStringLiteral("CONTENT");
const QString kRuid = QStringLiteral("RUID");
const QString kPosition = QStringLiteral("POSITION");
const QString kStart = QStringLiteral("START");
const QString kEnd = QStringLiteral("END");
const QString kNote = QStringLiteral("NOTE");
const QString kCreateTime = QStringLiteral("CREATE_TIME");
const QString kSyncTime = QStringLiteral("SYNC_TIME");

// A position reads "paragraph_character": "12_7" gives "12". A text without an underscore comes
// back whole.
QString paragraphPart(const QString &position)
{
    return position.section(QLatin1Char('_'), 0, 0);
}

// The time of an edit, later than the service's copy the record last agreed with: times have whole
// seconds, and an edit in the second of the last sync must still read as an edit, or it never goes up.
QString editTimeAfterSync(const QDomNamedNodeMap &record)
{
    const QString format = QString::fromLatin1(kDataTimeFormat);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime synced = QDateTime::fromString(attributeValue(record, kSyncTime), format);
    // With a sync time of 10:00:05, an edit at 10:00:05.400 is not later than 10:00:05.999 and is
    // stamped 10:00:06; an edit at 10:00:06.000 keeps its own time. A clock running behind the
    // sync time also gets the sync time plus one second. Without a readable sync time the current
    // time is used.
    return (synced.isValid() && now <= synced.addMSecs(999) ? synced.addSecs(1) : now).toString(format);
}

} // namespace

bool sameNoteRect(const QVariantMap &first, const QVariantMap &second)
{
    for (const char *side : {"top", "left", "bottom", "right"})
    {
        const QString name = QString::fromLatin1(side);
        // The tolerance absorbs small rounding differences between stored and freshly computed
        // coordinates: 0.5004 matches 0.5, while 0.502 does not.
        if (qAbs(first.value(name).toDouble() - second.value(name).toDouble()) >= 0.001)
            return false;
    }
    return true;
}

BookMark::BookMark() = default;

BookMark::~BookMark() = default;

void BookMark::setFileName(const QString &path)
{
    // Entries belong to the file they came from, so switching files drops them. Entries gathered
    // before the document had its first name are kept.
    if (!m_fileName.isEmpty())
        clear();
    DomDocument::setFileName(path);
}

void BookMark::clear()
{
    m_entries.clear();
}

int BookMark::load()
{
    clear();
    QDomDocument tree;
    if (!parseXml(readFileBytes(), tree))
    {
        keepDamagedFile();
        return -1;
    }
    // The attribute maps taken below are handles onto this tree's elements and not deep copies, so
    // the tree is kept as a member beside them. It is replaced only after a successful parse.
    m_tree = tree;
    const QDomElement root = tree.documentElement();
    for (QDomElement book = root.firstChildElement(); !book.isNull(); book = book.nextSiblingElement())
    {
        Entry entry;
        // An element with another tag still becomes an entry, with empty ids, so its records are
        // not lost. The next save writes it as a "Book" like the others.
        if (book.tagName() == QLatin1String("Book"))
        {
            entry.bookId = book.attribute(QStringLiteral("bookid"));
            entry.userId = book.attribute(QStringLiteral("userid"));
        }
        // The tag of a record is not checked; whatever stands here is written back as "Bookmark".
        for (QDomElement record = book.firstChildElement(); !record.isNull(); record = record.nextSiblingElement())
            entry.records.append(record.attributes());
        m_entries.append(entry);
    }
    return 0;
}

int BookMark::save()
{
    return writePlain(dataTree());
}

int BookMark::saveLater()
{
    return writePlainLater(dataTree());
}

// Builds the whole document from m_entries, in their order, and does not reuse m_tree. The entries
// are therefore the only source of what gets saved.
QDomDocument BookMark::dataTree() const
{
    QDomElement root;
    QDomDocument tree = newDataTree(QStringLiteral("Books"), &root);
    for (const Entry &entry : m_entries)
    {
        QDomElement book = tree.createElement(QStringLiteral("Book"));
        book.setAttribute(QStringLiteral("bookid"), entry.bookId);
        book.setAttribute(QStringLiteral("userid"), entry.userId);
        for (const QDomNamedNodeMap &record : entry.records)
        {
            QDomElement element = tree.createElement(QStringLiteral("Bookmark"));
            copyAttributes(record, element);
            book.appendChild(element);
        }
        root.appendChild(book);
    }
    return tree;
}

// Ids must match exactly, and only the first matching entry is looked at. When keep is false, the
// caller owns the only list of these records and has to hand it back through setRecords, or they
// vanish from the next save.
QList<QDomNamedNodeMap> BookMark::takeRecords(const QString &bookId, const QString &userId, bool keep)
{
    for (int index = 0; index < m_entries.size(); ++index)
    {
        if (m_entries[index].bookId == bookId && m_entries[index].userId == userId)
            return keep ? m_entries[index].records : m_entries.takeAt(index).records;
    }
    return {};
}

// Does not look for an existing entry of the same book and user. Calling it without taking that
// entry out first leaves two, and takeRecords then finds only the older one.
void BookMark::setRecords(const QString &bookId, const QString &userId, const QList<QDomNamedNodeMap> &records)
{
    m_entries.append({bookId, userId, records});
}

void BookMark::addRecord(const QString &bookId, const QString &userId, const QDomNamedNodeMap &record)
{
    QList<QDomNamedNodeMap> records = takeRecords(bookId, userId, false);
    const QString content = attributeValue(record, kContent);
    // CONTENT alone decides what counts as a duplicate. The record already stored wins, and the
    // new one is dropped even if its other attributes differ.
    const bool known = std::any_of(records.cbegin(), records.cend(), [&](const QDomNamedNodeMap &each) {
        return attributeValue(each, kContent) == content;
    });
    if (!known)
        records.append(record);
    setRecords(bookId, userId, records);
}

QString BookMark::removeRecordAt(const QString &bookId, const QString &userId, int paragraph, int character,
                                 const QString &key, int pageEnd)
{
    const QString position = QStringLiteral("%1_%2").arg(paragraph).arg(character);
    QList<QDomNamedNodeMap> records = takeRecords(bookId, userId, false);
    QString ruid;
    for (int index = 0; index < records.size(); ++index)
    {
        const QString value = attributeValue(records[index], key);
        const int recordParagraph = paragraphPart(value).toInt();
        // With paragraph 5, character 3 and page end 8, this matches "5_3" exactly, or any
        // character in paragraph 6 or 7. "5_9" and "8_0" do not match, since both bounds are
        // exclusive. The paragraphs are compared as numbers here, unlike in updateRecordAt.
        if (value == position || (pageEnd != -1 && paragraph < recordParagraph && recordParagraph < pageEnd))
        {
            ruid = attributeValue(records.takeAt(index), kRuid);
            break;
        }
    }
    // Runs whether or not something was removed, because takeRecords has already taken the entry
    // out. A book that had no entry gets an empty one, and one that lost its last record keeps its
    // entry. The returned RUID is then empty if nothing matched.
    setRecords(bookId, userId, records);
    return ruid;
}

QString BookMark::removeRecordBy(const QString &bookId, const QString &userId, const QString &value, const QString &key)
{
    QList<QDomNamedNodeMap> records = takeRecords(bookId, userId, false);
    QString ruid;
    for (int index = 0; index < records.size(); ++index)
    {
        if (attributeValue(records[index], key) == value)
        {
            // takeAt both removes the record and yields it, so its RUID can still be read. The
            // loop must stop here because the indexes behind it have shifted.
            ruid = attributeValue(records.takeAt(index), kRuid);
            break;
        }
    }
    setRecords(bookId, userId, records);
    return ruid;
}

QString BookMark::removeRecordByPage(const QString &bookId, const QString &userId, const QVariantMap &mark,
                                     bool isBookmark)
{
    const QString page = mark.value(QStringLiteral("page")).toString();
    QList<QDomNamedNodeMap> records = takeRecords(bookId, userId, false);
    QString ruid;
    for (int index = 0; index < records.size(); ++index)
    {
        // A bookmark is identified by its page alone. A page can hold several notes, so a note
        // must also have the mark's rectangle, which is stored as JSON text in END.
        bool matches = false;
        if (isBookmark)
            matches = attributeValue(records[index], kPosition) == page;
        else if (attributeValue(records[index], kStart) == page)
            matches = sameNoteRect(parseJson(attributeValue(records[index], kEnd)).toMap(), mark);
        if (matches)
        {
            ruid = attributeValue(records.takeAt(index), kRuid);
            break;
        }
    }
    setRecords(bookId, userId, records);
    // Saves even when no record matched, and the result of the save is not passed on: the return
    // value only tells which record went.
    save();
    return ruid;
}

int BookMark::removeEntry(const QString &bookId, const QString &userId)
{
    // Unlike takeRecords, this removes duplicates too, so no second entry of the same book and
    // user can surface after the first has gone.
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(),
                       [&](const Entry &entry) { return entry.bookId == bookId && entry.userId == userId; }),
        m_entries.end());
    return save();
}

void BookMark::updateRecordAt(const QString &bookId, const QString &userId, const QString &position,
                              const QString &value, const QString &attribute, bool isNote)
{
    QList<QDomNamedNodeMap> records = takeRecords(bookId, userId, false);
    const QString paragraph = paragraphPart(position);
    for (int index = 0; index < records.size(); ++index)
    {
        bool matches = false;
        if (isNote)
        {
            // Compared as texts, as the records have always been matched: "10" comes before "9".
            const QString start = paragraphPart(attributeValue(records[index], kStart));
            const QString end = paragraphPart(attributeValue(records[index], kEnd));
            // Both ends are inclusive, and the character part plays no role: a note from "10_4" to
            // "12_1" matches position "12_9", because only "10", "12" and "12" are compared.
            matches = !(paragraph < start) && !(end < paragraph);
        }
        else
            matches = attributeValue(records[index], kPosition) == position;
        if (matches)
        {
            // setRecordAttribute puts the records back itself, so the method has to return here;
            // going on to the setRecords below would append the book a second time.
            setRecordAttribute(attribute, value, records, index, bookId, userId);
            return;
        }
    }
    setRecords(bookId, userId, records);
}

void BookMark::updateNote(const QString &bookId, const QString &userId, const QVariantMap &mark, const QString &value,
                          const QString &attribute)
{
    const QString page = mark.value(QStringLiteral("page")).toString();
    const QString note = mark.value(QStringLiteral("note")).toString();
    QList<QDomNamedNodeMap> records = takeRecords(bookId, userId, false);
    for (int index = 0; index < records.size(); ++index)
    {
        if (attributeValue(records[index], kStart) != page)
            continue;
        const QVariantMap end = parseJson(attributeValue(records[index], kEnd)).toMap();
        // A note with coordinates is judged by its rectangle only and never reaches the CONTENT
        // comparison below, so two notes with the same text on one page stay distinct.
        if (!end.isEmpty())
        {
            if (!sameNoteRect(end, mark))
                continue;
            // A note text in the mark takes precedence, and then attribute and value are ignored.
            // An empty text cannot clear NOTE this way; the caller does that by passing NOTE as
            // the attribute with an empty value.
            if (!note.isEmpty())
                setRecordAttribute(kNote, note, records, index, bookId, userId);
            else
                setRecordAttribute(attribute, value, records, index, bookId, userId);
            return;
        }
        // Without coordinates the text is all that can identify the note. Here value serves as the
        // search text, and what gets stored is the mark itself.
        if (attributeValue(records[index], kContent) == value)
        {
            setRecordAttribute(attribute, QString::fromUtf8(serializeJson(mark)), records, index, bookId, userId);
            return;
        }
    }
    setRecords(bookId, userId, records);
}

// The last step of an edit: the list comes in by value, already taken out of the document, and
// goes back in as a new last entry.
void BookMark::setRecordAttribute(const QString &attribute, const QString &value, QList<QDomNamedNodeMap> records,
                                  int index, const QString &bookId, const QString &userId)
{
    // An index out of range changes no record, but the list is still stored below, so the caller's
    // records are not lost.
    if (index >= 0 && index < records.size())
    {
        replaceAttribute(records[index], attribute, value);
        // Renewing the time after CREATE_TIME itself was set would overwrite the value just given.
        // Setting RUID does not count as an edit by the user, so it leaves the time alone.
        if (attribute != kCreateTime && attribute != kRuid)
            replaceAttribute(records[index], kCreateTime, editTimeAfterSync(records[index]));
    }
    setRecords(bookId, userId, records);
}
