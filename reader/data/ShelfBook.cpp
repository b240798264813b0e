/*
 * Converts a shelf record between its XML attributes and a ShelfBook value. One table pairs each
 * text attribute with a member pointer, and reading, listing, setting and comparing all go through
 * it, so they agree on names. The "local" flag is a bool, has no row in that table and is handled
 * apart in each of them. A new text field needs a row here to be read, set and compared, and a
 * place in the name lists of attributes() to be written.
 */
#include "reader/data/ShelfBook.h"

#include "reader/data/DomDocument.h"

#include <QVector>

#include <initializer_list>

namespace
{

struct Field
{
    // Points at the characters without copying them, so a row must be built from a string literal
    // or other text that outlives the table.
    QLatin1String name;
    QString ShelfBook::*member;
};

// The text fields, by attribute name; "local" is the one flag and is read apart.
const Field kFields[] = {
    {QLatin1String("classify"), &ShelfBook::classify},
    {QLatin1String("filepath"), &ShelfBook::filePath},
    {QLatin1String("bookcover"), &ShelfBook::cover},
    {QLatin1String("booknameori"), &ShelfBook::name},
    {QLatin1String("addtime"), &ShelfBook::addTime},
    {QLatin1String("readprogress"), &ShelfBook::readProgress},
    {QLatin1String("doublepage"), &ShelfBook::doublePage},
    {QLatin1String("sideshow"), &ShelfBook::sideShow},
    {QLatin1String("position"), &ShelfBook::position},
    {QLatin1String("theme"), &ShelfBook::theme},
    {QLatin1String("fontinfo"), &ShelfBook::fontInfo},
    {QLatin1String("userid"), &ShelfBook::userId},
    {QLatin1String("readtime"), &ShelfBook::readTime},
    {QLatin1String("author"), &ShelfBook::author},
    {QLatin1String("publisher"), &ShelfBook::publisher},
    {QLatin1String("filesize"), &ShelfBook::fileSize},
    {QLatin1String("download"), &ShelfBook::download},
    {QLatin1String("downloadURL"), &ShelfBook::downloadUrl},
    {QLatin1String("watermark"), &ShelfBook::watermark},
    {QLatin1String("totalpagecount"), &ShelfBook::totalPageCount},
    {QLatin1String("readEnableHour"), &ShelfBook::readEnableHour},
    {QLatin1String("renewenable"), &ShelfBook::renewEnable},
    {QLatin1String("showfreepda"), &ShelfBook::showFreePda},
    {QLatin1String("qvbfflag"), &ShelfBook::qvbfFlag},
    {QLatin1String("filetype"), &ShelfBook::fileType},
    {QLatin1String("readenable"), &ShelfBook::readEnable},
    {QLatin1String("bookid"), &ShelfBook::bookId},
    {QLatin1String("fullbook"), &ShelfBook::fullBook},
    {QLatin1String("complete"), &ShelfBook::complete},
    {QLatin1String("part"), &ShelfBook::part},
    {QLatin1String("downloadall"), &ShelfBook::downloadAll},
    {QLatin1String("downprogress"), &ShelfBook::downProgress},
    {QLatin1String("bookmarktime"), &ShelfBook::bookmarkTime},
    {QLatin1String("returned"), &ShelfBook::returned},
    {QLatin1String("returntime"), &ShelfBook::returnTime},
};

// A linear, case-sensitive search. Null means the name has no text field, which attributes()
// relies on to recognise "local".
QString ShelfBook::*memberOf(const char *name)
{
    for (const Field &field : kFields)
    {
        if (field.name == QLatin1String(name))
            return field.member;
    }
    return nullptr;
}

} // namespace

// Works by index: names[i] is the text of kFields[i].name, so one index gives both the attribute
// to look up and the member to fill.
ShelfBook ShelfBook::fromAttributes(const QDomNamedNodeMap &attributes, Read read)
{
    // The names as texts once: thousands of records are read while the user waits for the shelf.
    static const QVector<QString> names = [] {
        QVector<QString> made;
        for (const Field &field : kFields)
            made.append(field.name);
        return made;
    }();
    // Turns wanted names into table indexes, once per list. A name without a row is dropped
    // silently, so a misspelt one would just leave its field empty.
    auto indexesOf = [](std::initializer_list<const char *> wanted) {
        QVector<int> made;
        for (const char *name : wanted)
        {
            for (int index = 0; index < names.size(); ++index)
            {
                if (names[index] == QLatin1String(name))
                    made.append(index);
            }
        }
        return made;
    };
    // Comes out as {11, 25, 3, 13}, the rows of the four names. It must be initialised after
    // names, which indexesOf searches.
    static const QVector<int> filter = indexesOf({"userid", "readenable", "booknameori", "author"});
    static const QVector<int> listing =
        indexesOf({"userid", "readenable", "booknameori", "author", "filepath", "bookid", "qvbfflag", "filetype"});
    static const QString localName = QStringLiteral("local");
    ShelfBook book;
    // A book from a narrower read should not be compared with a full one or used to write a
    // record: the fields left out look the same as empty attributes.
    if (read != Read::All)
    {
        for (int index : read == Read::Filter ? filter : listing)
            book.*kFields[index].member = attributeValue(attributes, names[index]);
    }
    else
    {
        for (int index = 0; index < names.size(); ++index)
            book.*kFields[index].member = attributeValue(attributes, names[index]);
    }
    // Read in every mode, since no index list can carry it.
    book.local = attributeValue(attributes, localName) == QLatin1String("true");
    return book;
}

QList<QPair<QString, QString>> ShelfBook::attributes() const
{
    // The orders new records have always been written in; readers of the file never depended on it,
    // but a file that keeps its look is easier to compare.
    static const char *const kCommon[] = {"classify",     "filepath",   "bookcover", "booknameori", "addtime",
                                          "readprogress", "doublepage", "sideshow",  "local",       "position",
                                          "theme",        "fontinfo",   "userid"};
    static const char *const kLocal[] = {"readtime", "author", "publisher", "filesize", "download"};
    static const char *const kService[] = {
        "downloadURL", "watermark",    "totalpagecount", "readEnableHour", "renewenable", "showfreepda",
        "qvbfflag",    "filetype",     "readtime",       "author",         "publisher",   "readenable",
        "filesize",    "bookid",       "fullbook",       "complete",       "part",        "download",
        "downloadall", "downprogress", "bookmarktime",   "returned",       "returntime"};
    QList<QPair<QString, QString>> list;
    // Any name without a row is written with the flag's value. That is right only while "local" is
    // the sole such name in the three lists, so a name added there needs its row too.
    auto add = [this, &list](const char *name) {
        if (QString ShelfBook::*member = memberOf(name))
            list.append({QLatin1String(name), this->*member});
        else
            list.append({QLatin1String(name), local ? QStringLiteral("true") : QStringLiteral("false")});
    };
    for (const char *name : kCommon)
        add(name);
    // A local book gives 18 pairs and a service book 36. Service fields filled in on a local book,
    // such as bookId, are not listed.
    if (local)
    {
        for (const char *name : kLocal)
            add(name);
    }
    else
    {
        for (const char *name : kService)
            add(name);
    }
    return list;
}

bool ShelfBook::setAttribute(const QString &name, const QString &value)
{
    if (name == QLatin1String("local"))
    {
        // Only the exact text "true" sets the flag; "TRUE", "1" or an empty value clears it, and
        // the call still succeeds.
        local = value == QLatin1String("true");
        return true;
    }
    for (const Field &field : kFields)
    {
        // Case matters: "downloadURL" is found, "downloadurl" is not.
        if (field.name == name)
        {
            this->*field.member = value;
            return true;
        }
    }
    return false;
}

bool ShelfBook::operator==(const ShelfBook &other) const
{
    if (local != other.local)
        return false;
    for (const Field &field : kFields)
    {
        // QString treats null and empty as equal, so an unset field matches one set to "".
        if (this->*field.member != other.*field.member)
            return false;
    }
    return true;
}
