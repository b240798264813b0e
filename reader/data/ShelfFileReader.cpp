#include "reader/data/ShelfFileReader.h"

#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <future>
#include <vector>

namespace
{

// The text of an element and of everything in it, as a tree's element gives it; the reader stands on the
// element's start and is left on its end.
QString elementText(QXmlStreamReader &reader)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !reader.atEnd())
    {
        switch (reader.readNext())
        {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                text += reader.text();
            break;
        default:
            break;
        }
    }
    return text;
}

void readClassifies(QXmlStreamReader &reader, const QString &unclassified, ShelfContent &content)
{
    while (reader.readNextStartElement())
    {
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString name = attributes.value(QLatin1String("name")).toString();
        if (name != unclassified)
        {
            content.classifies.append({name, attributes.value(QLatin1String("time")).toString()});
            content.classifyOwners.append(attributes.value(QLatin1String("userid")).toString());
        }
        reader.skipCurrentElement();
    }
}

// Attribute names, made once: the books of a file name their attributes alike, mostly in the same order.
class NameTable
{
public:
    QString name(int position, QStringRef read)
    {
        if (position < m_names.size() && m_names[position] == read)
            return m_names[position];
        for (const QString &known : qAsConst(m_names))
        {
            if (known == read)
                return known;
        }
        m_names.append(read.toString());
        return m_names.last();
    }

private:
    QVector<QString> m_names;
};

void readBooks(QXmlStreamReader &reader, QDomDocument &tree, QDomElement &holder, ShelfContent &content)
{
    NameTable names;
    const QString bookName = QStringLiteral("book");
    while (reader.readNextStartElement())
    {
        QDomElement book;
        {
            // Let go of the attributes before reading on, so that the reader need not copy them.
            const QXmlStreamAttributes attributes = reader.attributes();
            if (!attributes.isEmpty())
                book = tree.createElement(bookName);
            for (int position = 0; position < attributes.size(); ++position)
            {
                const QXmlStreamAttribute &attribute = attributes[position];
                book.setAttribute(names.name(position, attribute.qualifiedName()), attribute.value().toString());
            }
        }
        const QString text = elementText(reader);
        if (book.isNull())
            continue;
        holder.appendChild(book);
        content.books.append(book.attributes());
        content.keys.append(text);
    }
}

// One pass over a whole document.
bool readWhole(const QByteArray &bytes, const QString &unclassified, ShelfContent &content)
{
    content = ShelfContent();
    QXmlStreamReader reader(bytes);
    if (!reader.readNextStartElement())
        return false;
    if (reader.qualifiedName() == QLatin1String("bookshelf"))
        content.version = reader.attributes().value(QLatin1String("version")).toString();
    QDomDocument tree;
    QDomElement holder = tree.createElement(QStringLiteral("books"));
    tree.appendChild(holder);
    content.trees.append(tree);
    while (reader.readNextStartElement())
    {
        if (reader.qualifiedName() == QLatin1String("classifies"))
            readClassifies(reader, unclassified, content);
        else if (reader.qualifiedName() == QLatin1String("books"))
            readBooks(reader, tree, holder, content);
        else
            reader.skipCurrentElement();
    }
    // Whatever follows the root must still be well-formed, as a whole-document parse demands.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
    {
        content = ShelfContent();
        return false;
    }
    return true;
}

// The first book's start tag at or after from and before to, or -1: the GBK bytes of a shelf file hold
// "<book" nowhere else (no GBK byte pair ends in '<', and values escape it).
int bookStart(const QByteArray &bytes, int from, int to)
{
    int at = bytes.indexOf("<book", from);
    while (at >= 0 && at < to && bytes.at(at + 5) != ' ' && bytes.at(at + 5) != '>' && bytes.at(at + 5) != '/')
        at = bytes.indexOf("<book", at + 5);
    return at >= 0 && at < to ? at : -1;
}

// Where each of the pieces of the books' list from from to to begins, at a book's start tag. The last
// entry is to.
QVector<int> pieceStarts(const QByteArray &bytes, int from, int to, int pieces)
{
    QVector<int> starts{from};
    for (int piece = 1; piece < pieces; ++piece)
    {
        const int at = bookStart(bytes, from + static_cast<int>(qint64(to - from) * piece / pieces), to);
        if (at < 0)
            break;
        if (at > starts.last())
            starts.append(at);
    }
    starts.append(to);
    return starts;
}

// Whether the file without its books (the list's body replaced by a mark) reads as a root holding that
// list as its child, and no book outside it: then the pieces are the books one pass reads.
bool listIsTheRootsChild(const QByteArray &frame, const QLatin1String &mark)
{
    QXmlStreamReader reader(frame);
    int depth = 0;
    int marks = 0;
    bool childOfRoot = false;
    while (!reader.atEnd())
    {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (reader.qualifiedName() == mark)
        {
            ++marks;
            childOfRoot = depth == 3;
        }
    }
    return !reader.hasError() && marks == 1 && childOfRoot;
}

// The books of one piece, read as a document of their own under the file's declaration.
bool readPiece(const QByteArray &declaration, const QByteArray &piece, ShelfContent &content)
{
    return readWhole(declaration + "<bookshelf><books>" + piece + "</books></bookshelf>", QString(), content);
}

} // namespace

bool readShelfXml(const QByteArray &bytes, const QString &unclassified, ShelfContent &content, int pieces,
                  const std::function<void(const ShelfContent &)> &firstBooksRead)
{
    // Below this size one pass is quicker than starting threads.
    constexpr int kBytesPerPiece = 256 * 1024;
    // The first books, read before the others: a few screens of tiles.
    constexpr int kFirstBytes = 128 * 1024;
    const bool onePass = pieces == 1 || (pieces <= 0 && bytes.size() < kBytesPerPiece);
    // The rest is read while the program starts on a quarter of the cores: more threads would slow the
    // window's making and the service's answers, which the first screen waits for.
    if (pieces <= 0)
        pieces = std::clamp(bytes.size() / kBytesPerPiece, 1, std::max(1, QThread::idealThreadCount() / 4));
    const int open = bytes.indexOf("<books>");
    const int close = bytes.lastIndexOf("</books>");
    const int declarationEnd = bytes.startsWith("<?xml") ? bytes.indexOf("?>") + 2 : 0;
    // The list read in pieces must be the one list one pass reads: a child of the root whose end is the
    // last "</books>", holding no other list.
    if (onePass || open < 0 || close < open || declarationEnd < 2 || bytes.indexOf("<books>", open + 1) >= 0 ||
        bytes.indexOf("</books", open) != close || bytes.contains("<!") || bytes.indexOf("<?", declarationEnd) >= 0)
        return readWhole(bytes, unclassified, content);
    const QLatin1String mark("shelf-pieces-mark");
    if (!listIsTheRootsChild(bytes.left(open + 7) + "<" + QByteArray(mark.data()) + "/>" + bytes.mid(close), mark))
        return readWhole(bytes, unclassified, content);
    const QByteArray declaration = bytes.left(declarationEnd);
    // The first books end at the first book that starts after their bytes; the rest go in pieces.
    const int firstStart = open + 7;
    const int firstEnd = close - firstStart <= kFirstBytes ? close : bookStart(bytes, firstStart + kFirstBytes, close);
    QVector<int> starts{firstStart};
    if (firstEnd < 0 || firstEnd == close)
        starts.append(close);
    else
        starts += pieceStarts(bytes, firstEnd, close, pieces);
    // The file without its books: the root, its version and the categories, and the whole file's form.
    ShelfContent frame;
    if (!readWhole(bytes.left(open + 7) + bytes.mid(close), unclassified, frame) || !frame.books.isEmpty())
        return readWhole(bytes, unclassified, content);
    // The first books are read alone, before the others.
    ShelfContent first;
    bool whole = readPiece(declaration, bytes.mid(starts[0], starts[1] - starts[0]), first);
    content = std::move(frame);
    content.books = std::move(first.books);
    content.keys = std::move(first.keys);
    content.trees += first.trees;
    if (whole && firstBooksRead)
        firstBooksRead(content);
    std::vector<std::future<ShelfContent>> later;
    for (int piece = 1; piece + 1 < starts.size(); ++piece)
        later.push_back(std::async(std::launch::async, [&bytes, &declaration, &starts, piece] {
            ShelfContent read;
            if (!readPiece(declaration, bytes.mid(starts[piece], starts[piece + 1] - starts[piece]), read))
                read.trees.clear();
            return read;
        }));
    for (std::future<ShelfContent> &piece : later)
    {
        ShelfContent read = piece.get();
        whole = whole && !read.trees.isEmpty();
        content.books += read.books;
        content.keys += read.keys;
        content.trees += read.trees;
    }
    // A piece that does not read on its own leaves the judgement to one pass over the whole file.
    return whole ? true : readWhole(bytes, unclassified, content);
}
