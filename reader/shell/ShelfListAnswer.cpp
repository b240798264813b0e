#include "reader/shell/ShelfListAnswer.h"

#include <cmath>

using Kind = JsonScanner::Kind;

bool readsAsInteger(const QString &text, Kind kind, int &number)
{
    bool ok = false;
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

QString *fieldOf(ListedBook &book, const QString &key)
{
    const std::pair<const char *, QString *> fields[] = {
        {"bookId", &book.bookId},       {"time", &book.time},     {"fileType", &book.fileType},
        {"filesize", &book.fileSize},   {"title", &book.title},   {"cover", &book.cover},
        {"className", &book.className}, {"author", &book.author}, {"press", &book.press},
    };
    for (const auto &[name, field] : fields)
        if (key == QLatin1String(name))
            return field;
    return nullptr;
}

} // namespace

bool ShelfListAnswer::readBook(JsonScanner &scanner, ListedBook &book, bool keysOnly)
{
    book = ListedBook();
    if (!scanner.enterObject())
        return false;
    QString key;
    while (scanner.nextKey(key))
    {
        Kind kind = Kind::Invalid;
        QString *field = fieldOf(book, key);
        if (keysOnly && field != &book.bookId && field != &book.time)
            field = nullptr;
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
