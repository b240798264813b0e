#pragma once

// Reads JSON text where it lies, value by value, without building a tree of it: a large answer costs its
// bytes and whatever the caller keeps of it. Keys and values are read in the order the text has them;
// what the caller does not want is skipped. A fault in the text (or nesting deeper than kMostDepth)
// stops the scan for good: every later call answers false.

#include <QByteArray>
#include <QString>

class JsonScanner
{
public:
    enum class Kind
    {
        Object,
        Array,
        String,
        Number,
        Boolean,
        Null,
        Invalid,
    };
    static constexpr int kMostDepth = 512;

    // Scans bytes from the offset; the bytes must outlive the scanner.
    explicit JsonScanner(const QByteArray &bytes, int offset = 0);

    // The kind of the next value (white space skipped); Invalid at a fault or the end of the text.
    Kind peek();
    // Steps into the object or array that comes next.
    bool enterObject();
    bool enterArray();
    // Inside an object: true with the next member's key, ready for its value, which the caller reads or
    // skips before the next call; false at the object's end (which it steps over) or at a fault.
    bool nextKey(QString &key);
    // nextKey for a caller that wants only some keys: index is the position of the key among names, or
    // -1 for any other key. Keys are compared as written, with no text made of them unless escaped.
    bool nextKeyAmong(const QLatin1String *names, int count, int &index);
    // Inside an array: true when another element comes (read or skipped before the next call); false at
    // the array's end (stepped over) or at a fault.
    bool nextElement();
    // A string, number, true, false or null as text: a string unescaped, a number as it is written,
    // true and false as words, null as no text. Objects and arrays are skipped and give no text.
    bool readText(QString &text, Kind *kind = nullptr);
    // Steps over the next value, however deep (within kMostDepth).
    bool skipValue();
    // True when nothing but white space follows.
    bool atEnd();

    bool failed() const { return m_failed; }
    // Where the next value starts (white space skipped).
    int offset();

private:
    bool fail();
    void skipSpace();
    bool readString(QString *text);
    bool readNumber(QString *text);
    bool readWord(const char *word);
    // nextKey without keeping the key when key is null; quoted gets where the quoted key lies.
    bool nextMember(QString *key, int *quotedStart = nullptr, int *quotedEnd = nullptr);
    // Before a member or element: the level's end (false, stepped over), or the comma after the one
    // before (true).
    bool nextItem(char closing);

    const char *m_data;
    int m_size;
    int m_at;
    bool m_failed = false;
    // Per open level: whether it is an object, and whether its first member or element was read.
    static constexpr char kObjectLevel = 1;
    static constexpr char kStartedLevel = 2;
    QByteArray m_levels;
};
