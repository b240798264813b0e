#include "reader/data/ShelfFileReader.h"

#include <QXmlStreamReader>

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
            content.classifies.append({name, attributes.value(QLatin1String("time")).toString()});
        reader.skipCurrentElement();
    }
}

void readBooks(QXmlStreamReader &reader, QDomElement &holder, ShelfContent &content)
{
    while (reader.readNextStartElement())
    {
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString text = elementText(reader);
        if (attributes.isEmpty())
            continue;
        QDomElement book = content.tree.createElement(QStringLiteral("book"));
        for (const QXmlStreamAttribute &attribute : attributes)
            book.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        holder.appendChild(book);
        content.books.append(book.attributes());
        content.keys.append(text);
    }
}

} // namespace

bool readShelfXml(const QByteArray &bytes, const QString &unclassified, ShelfContent &content)
{
    content = ShelfContent();
    QXmlStreamReader reader(bytes);
    if (!reader.readNextStartElement())
        return false;
    if (reader.qualifiedName() == QLatin1String("bookshelf"))
        content.version = reader.attributes().value(QLatin1String("version")).toString();
    QDomElement holder = content.tree.createElement(QStringLiteral("books"));
    content.tree.appendChild(holder);
    while (reader.readNextStartElement())
    {
        if (reader.qualifiedName() == QLatin1String("classifies"))
            readClassifies(reader, unclassified, content);
        else if (reader.qualifiedName() == QLatin1String("books"))
            readBooks(reader, holder, content);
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
