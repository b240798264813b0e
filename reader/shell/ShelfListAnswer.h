#pragma once

// The service's shelf list answer ("fxapi/SyncShlef") read where it lies: the answer's bytes are
// checked once for their form (whole JSON, the list where the shelf reads it, every listed book an
// object) and then read one book at a time, so that a list of hundreds of thousands of books costs
// its bytes and the book being read, never a tree of the whole.

#include "reader/data/JsonScanner.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

// One book of the list: its values as texts (numbers as written, true and false as words, null, an
// object or an array as no text).
struct ListedBook
{
    QString bookId;
    QString time;
    QString fileType;
    JsonScanner::Kind fileTypeKind = JsonScanner::Kind::Null;
    QString fileSize;
    QString title;
    QString cover;
    QString className;
    QString author;
    QString press;

    // The file type as a number: absent or null reads as 0; false when it is no number.
    bool fileTypeNumber(int &number) const;
};

class ShelfListAnswer
{
public:
    explicit ShelfListAnswer(const QByteArray &bytes);

    // The bytes are one JSON object.
    bool parses() const { return m_parses; }
    // The list parts have the form the shelf reads: "out" a list whose first entry holds "value", an
    // object whose "dolist", when there is one, is a list of objects.
    bool readableForm() const { return m_parses && m_readableForm; }
    // The answer's own members that are no object or list ("rc", "text", ...), as values.
    const QVariantMap &head() const { return m_head; }
    // The answer's status "rc" as a number; false when it has none that reads as one.
    bool status(int &number) const;
    // "out" holds at least one entry.
    bool hasList() const { return m_hasList; }
    // The number of shelf books the list states ("rc" of "value"); 0 when it states none.
    int statedCount() const { return m_statedCount; }
    // The number of books "dolist" holds.
    int listedCount() const { return m_listedCount; }

    // Each of the first most books of "dolist", in the list's order, with the offset it starts at;
    // stops early when visit answers false.
    // keysOnly: only the id and the time are read, the other values stay empty.
    void forEachBook(int most, const std::function<bool(const ListedBook &, int)> &visit, bool keysOnly = false) const;
    // The book that starts at the offset forEachBook gave.
    bool bookAt(int offset, ListedBook &book) const;

private:
    void readRoot(JsonScanner &scanner);
    bool readList(JsonScanner &scanner);
    bool readValue(JsonScanner &scanner);
    static bool readBook(JsonScanner &scanner, ListedBook &book, bool keysOnly = false);

    QByteArray m_bytes;
    bool m_parses = false;
    bool m_readableForm = true;
    QVariantMap m_head;
    bool m_hasList = false;
    int m_statedCount = 0;
    int m_listedCount = 0;
    // Where "dolist" starts; -1 without one.
    int m_booksOffset = -1;
};

// A scalar's text as the value it stands for: a string, a whole number, a fraction, true or false.
QVariant jsonScalarValue(const QString &text, JsonScanner::Kind kind);
// A text that reads as an integer: trimmed digits, or a number that is whole.
bool readsAsInteger(const QString &text, JsonScanner::Kind kind, int &number);
