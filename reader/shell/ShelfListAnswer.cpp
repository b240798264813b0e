/*
 * Works over one byte buffer in two stages. The constructor scans it from start to end: readRoot
 * keeps the scalars in m_head and passes "out" to readList, which passes its first entry to
 * readValue, where the counts and the offset of "dolist" are noted. Later, forEachBook and bookAt
 * start a fresh JsonScanner at a noted offset and fill a ListedBook through readBook, but only
 * when readableForm() holds. Nothing changes after construction, so these readings can be repeated
 * in any order.
 */
#include "reader/shell/ShelfListAnswer.h"

#include <cmath>

using Kind = JsonScanner::Kind;

bool readsAsInteger(const QString &text, Kind kind, int &number)
{
    bool ok = false;
    // toInt writes 0 on failure, so number is overwritten even when the result is false. A quoted
    // number gets only this one try: " 7" reads as 7, "7.0" does not.
    number = text.trimmed().toInt(&ok);
    if (ok || kind == Kind::String)
        return ok;
    if (kind == Kind::Boolean)
    {
        number = text == QLatin1String("true") ? 1 : 0;
        return true;
    }
    if (kind != Kind::Number)
        return false;
    const double value = text.toDouble(&ok);
    // The bound keeps the rounded value inside int; below it 1e3 gives 1000 and 2.6 gives 3.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 2147483647.0)
        return false;
    number = static_cast<int>(std::lround(value));
    return true;
}

QVariant jsonScalarValue(const QString &text, Kind kind)
{
    switch (kind)
    {
    case Kind::String:
        return text;
    case Kind::Boolean:
        return text == QLatin1String("true");
    case Kind::Number: {
        bool ok = false;
        // Tried first because a double cannot hold every large whole number exactly; 1.5 and 1e3
        // fail here and become doubles.
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        return text.toDouble();
    }
    default:
        return QVariant();
    }
}

bool ListedBook::fileTypeNumber(int &number) const
{
    number = 0;
    if (fileTypeKind == Kind::Null)
        return true;
    return readsAsInteger(fileType, fileTypeKind, number);
}

ShelfListAnswer::ShelfListAnswer(const QByteArray &bytes) : m_bytes(bytes)
{
    JsonScanner scanner(m_bytes);
    if (scanner.peek() != Kind::Object)
        return;
    readRoot(scanner);
    m_parses = !scanner.failed() && scanner.atEnd();
}

bool ShelfListAnswer::status(int &number) const
{
    const QVariant value = m_head.value(QStringLiteral("rc"));
    // The stored type tells which JSON kind the text had. An rc written 200.0 is held as a double,
    // prints as "200" and reads as 200; a null or missing rc leaves number untouched.
    switch (static_cast<QMetaType::Type>(value.userType()))
    {
    case QMetaType::QString:
        return readsAsInteger(value.toString(), Kind::String, number);
    case QMetaType::Bool:
        number = value.toBool() ? 1 : 0;
        return true;
    case QMetaType::LongLong:
    case QMetaType::Double:
        return readsAsInteger(value.toString(), Kind::Number, number);
    default:
        return false;
    }
}

void ShelfListAnswer::readRoot(JsonScanner &scanner)
{
    if (!scanner.enterObject())
        return;
    bool listSeen = false;
    QString key;
    QString text;
    while (scanner.nextKey(key))
    {
        if (key == QLatin1String("out") && !listSeen)
        {
            listSeen = true;
            // A wrong form is only noted and the scan goes on, so {"rc":1,"out":null} still gives
            // status 1 while readableForm() is false.
            if (!readList(scanner))
                m_readableForm = false;
            continue;
        }
        Kind kind = Kind::Invalid;
        if (!scanner.readText(text, &kind))
            return;
        if (kind != Kind::Object && kind != Kind::Array)
            m_head.insert(key, jsonScalarValue(text, kind));
    }
}

bool ShelfListAnswer::readList(JsonScanner &scanner)
{
    // The value is skipped so that the keys after it can be read; "&& false" makes the result
    // false even when the skip succeeds.
    if (scanner.peek() != Kind::Array)
        return scanner.skipValue() && false;
    scanner.enterArray();
    bool readable = true;
    for (bool first = true; scanner.nextElement(); first = false)
    {
        if (!first)
        {
            scanner.skipValue();
            continue;
        }
        m_hasList = true;
        readable = scanner.peek() == Kind::Object ? readValue(scanner) : scanner.skipValue() && false;
    }
    return readable;
}

bool ShelfListAnswer::readValue(JsonScanner &scanner)
{
    // The first entry of "out": its "value" is the list.
    scanner.enterObject();
    bool found = false;
    bool readable = false;
    QString key;
    QString text;
    while (scanner.nextKey(key))
    {
        // A "value" that is no object does not set found, so a later object under the same key can
        // still be taken.
        if (key != QLatin1String("value") || found || scanner.peek() != Kind::Object)
        {
            scanner.skipValue();
            continue;
        }
        found = true;
        readable = true;
        scanner.enterObject();
        while (scanner.nextKey(key))
        {
            if (key == QLatin1String("rc"))
            {
                Kind kind = Kind::Invalid;
                if (scanner.readText(text, &kind) && !readsAsInteger(text, kind, m_statedCount))
                    m_statedCount = 0;
            }
            else if (key == QLatin1String("dolist") && m_booksOffset < 0)
            {
                if (scanner.peek() != Kind::Array)
                {
                    readable = false;
                    scanner.skipValue();
                    continue;
                }
                // Noted before the array is entered, because forEachBook enters it again from this
                // position.
                m_booksOffset = scanner.offset();
                scanner.enterArray();
                while (scanner.nextElement())
                {
                    if (scanner.peek() != Kind::Object)
                        readable = false;
                    scanner.skipValue();
                    ++m_listedCount;
                }
            }
            else
            {
                scanner.skipValue();
            }
        }
    }
    return readable;
}

namespace
{

// The keys a listed book is read by; the id and the time come first, the only ones a pass for the order reads.
const QLatin1String kFieldNames[] = {
    QLatin1String("bookId"),    QLatin1String("time"),   QLatin1String("fileType"),
    QLatin1String("filesize"),  QLatin1String("title"),  QLatin1String("cover"),
    QLatin1String("className"), QLatin1String("author"), QLatin1String("press"),
};
constexpr int kFieldCount = sizeof kFieldNames / sizeof kFieldNames[0];
constexpr int kKeyFieldCount = 2;

// The order must match kFieldNames entry for entry: index 3 is "filesize" and fills fileSize. A
// negative index gives null, and readBook then skips the value.
QString *fieldAt(ListedBook &book, int index)
{
    QString *const fields[kFieldCount] = {&book.bookId, &book.time,      &book.fileType, &book.fileSize, &book.title,
                                          &book.cover,  &book.className, &book.author,   &book.press};
    return index >= 0 ? fields[index] : nullptr;
}

} // namespace

bool ShelfListAnswer::readBook(JsonScanner &scanner, ListedBook &book, bool keysOnly)
{
    // forEachBook reuses one book, so without this reset an entry that has no title would keep the
    // title of the entry before.
    book = ListedBook();
    if (!scanner.enterObject())
        return false;
    int index = -1;
    while (scanner.nextKeyAmong(kFieldNames, keysOnly ? kKeyFieldCount : kFieldCount, index))
    {
        Kind kind = Kind::Invalid;
        QString *field = fieldAt(book, index);
        if (!field)
        {
            scanner.skipValue();
            continue;
        }
        scanner.readText(*field, &kind);
        if (field == &book.fileType)
            book.fileTypeKind = kind;
    }
    return !scanner.failed();
}

void ShelfListAnswer::forEachBook(int most, const std::function<bool(const ListedBook &, int)> &visit,
                                  bool keysOnly) const
{
    if (!readableForm() || m_booksOffset < 0)
        return;
    JsonScanner scanner(m_bytes, m_booksOffset);
    scanner.enterArray();
    ListedBook book;
    for (int entry = 0; entry < most && scanner.nextElement(); ++entry)
    {
        const int offset = scanner.offset();
        // visit gets the same object refilled for each entry and must copy what it wants to keep.
        // After a keysOnly pass, the offset lets bookAt read the full book.
        if (!readBook(scanner, book, keysOnly) || !visit(book, offset))
            return;
    }
}

bool ShelfListAnswer::bookAt(int offset, ListedBook &book) const
{
    if (!readableForm() || offset < 0 || offset >= m_bytes.size())
        return false;
    JsonScanner scanner(m_bytes, offset);
    return readBook(scanner, book);
}
