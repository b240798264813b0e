/*
 * Converts between JSON text and QVariant trees without losing digits of large integers, and
 * decodes base64url text. On reading, integers too large for qlonglong are quoted with a mark
 * before Qt parses them, and unmark() turns them into values afterwards. On writing, mark()
 * replaces large integers by marked strings and unmarkText() strips quotes and mark from the
 * finished text. Both ways skip the second step when nothing was marked, so ordinary JSON passes
 * through Qt alone.
 */
#include "reader/data/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <cstdlib>
#include <limits>

namespace
{

// Integers are carried through QJsonDocument as strings that begin with this character: the parser
// reads integers beyond 64 bits as doubles, and the writer writes every number as a double.
const QChar kIntegerMark(0x01);
// The opening quote and the mark as they stand in JSON text, where the control character is
// written as an escape. The reading side inserts these bytes and the writing side searches for
// them.
const char kMarkedEscape[] = "\"\\u0001";
// Above 2^53 a double no longer holds every integer: 9007199254740993 would come out as
// 9007199254740992.
constexpr qlonglong kExactDoubleLimit = qlonglong(1) << 53;

// Deliberately loose, so that a whole literal such as -1.5e+3 is taken as one token. The "e" of
// true or false also passes, but the digit test in markHugeIntegers turns it away.
bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Conversion fails on overflow: 9223372036854775807 fits and 9223372036854775808 does not.
bool fitsLongLong(const QByteArray &digits)
{
    bool ok = false;
    digits.toLongLong(&ok);
    return ok;
}

// Quotes (with the mark) the integer literals that do not fit qlonglong. False when none was found.
bool markHugeIntegers(const QByteArray &bytes, QByteArray &marked)
{
    bool found = false;
    bool inString = false;
    int copied = 0;
    for (int i = 0; i < bytes.size(); ++i)
    {
        char c = bytes[i];
        if (inString)
        {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            // Digits inside strings are never marked.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
            continue;
        }
        if (!isNumberByte(c))
            continue;
        int end = i;
        while (end < bytes.size() && isNumberByte(bytes[end]))
            ++end;
        QByteArray token = bytes.mid(i, end - i);
        QByteArray digits = token.startsWith('-') ? token.mid(1) : token;
        bool integer = !digits.isEmpty();
        for (char d : digits)
            integer = integer && d >= '0' && d <= '9';
        if (integer && !fitsLongLong(token))
        {
            marked += bytes.mid(copied, i - copied);
            marked += kMarkedEscape + token + "\"";
            copied = end;
            found = true;
        }
        // The loop's own increment then lands on the first byte after the token.
        i = end - 1;
    }
    if (found)
        marked += bytes.mid(copied);
    return found;
}

// Walks maps and lists to their full depth and turns each marked string into a number.
QVariant unmark(const QVariant &value)
{
    switch (value.type())
    {
    case QVariant::Map: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = unmark(*it);
        return map;
    }
    case QVariant::List: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = unmark(item);
        return list;
    }
    case QVariant::String: {
        QString text = value.toString();
        if (!text.startsWith(kIntegerMark))
            return value;
        QString digits = text.mid(1);
        bool ok = false;
        qulonglong number = digits.toULongLong(&ok);
        // A number up to 18446744073709551615 becomes a qulonglong. A larger one, or a negative
        // one below the qlonglong range, stays a string of its digits, so nothing is rounded.
        return ok ? QVariant(number) : QVariant(digits);
    }
    default:
        return value;
    }
}

// Only the 64-bit types can hold integers beyond the limit; an int is exact as a double.
bool needsMark(const QVariant &value)
{
    if (value.type() == QVariant::LongLong)
    {
        qlonglong number = value.toLongLong();
        return number > kExactDoubleLimit || number < -kExactDoubleLimit;
    }
    if (value.type() == QVariant::ULongLong)
        return value.toULongLong() > qulonglong(kExactDoubleLimit);
    return false;
}

// Returns a copy of the tree with large integers as marked strings. The flag is only ever set,
// never cleared, so the caller must start it at false.
QVariant mark(const QVariant &value, bool &marked)
{
    switch (value.type())
    {
    case QVariant::Map: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = mark(*it, marked);
        return map;
    }
    case QVariant::List: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = mark(item, marked);
        return list;
    }
    default:
        if (!needsMark(value))
            return value;
        marked = true;
        return QString(kIntegerMark) + value.toString();
    }
}

// Turns the marked strings of the writer's output back into bare numbers.
QByteArray unmarkText(const QByteArray &json)
{
    QByteArray result;
    int copied = 0;
    int at = json.indexOf(kMarkedEscape);
    while (at >= 0)
    {
        // The size of the array counts its closing zero byte, hence the -1: 8 - 1 = 7 bytes are
        // skipped. The digits hold no quote, so the next quote closes the string.
        int digitsAt = at + static_cast<int>(sizeof kMarkedEscape) - 1;
        int end = json.indexOf('"', digitsAt);
        if (end < 0)
            break;
        result += json.mid(copied, at - copied);
        result += json.mid(digitsAt, end - digitsAt);
        copied = end + 1;
        at = json.indexOf(kMarkedEscape, copied);
    }
    result += json.mid(copied);
    return result;
}

QByteArray write(const QJsonDocument &document, bool marked)
{
    QByteArray json = document.toJson(QJsonDocument::Compact);
    // An empty result is only logged; the caller gets the empty bytes.
    if (json.isEmpty())
        qCritical() << "Something went wrong:" << "the value has no JSON form";
    return marked ? unmarkText(json) : json;
}

int base64UrlValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

} // namespace

// Empty input and input that does not parse both give an invalid QVariant, whose toMap() is empty;
// only the second logs a warning.
QVariant parseJson(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QVariant();
    QByteArray marked;
    bool hasHuge = markHugeIntegers(bytes, marked);
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(hasHuge ? marked : bytes, &error);
    if (error.error != QJsonParseError::NoError)
    {
        qWarning() << "解析出错";
        return QVariant();
    }
    QVariant value = document.toVariant();
    return hasHuge ? unmark(value) : value;
}

QVariant parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

// Marking has to come before the conversion to QJsonObject, where the large integers would already
// become doubles.
QByteArray serializeJson(const QVariantMap &map)
{
    bool marked = false;
    QVariant value = mark(map, marked);
    return write(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())), marked);
}

QByteArray serializeJson(const QVariantList &list)
{
    bool marked = false;
    QVariant value = mark(list, marked);
    return write(QJsonDocument(QJsonArray::fromVariantList(value.toList())), marked);
}

// Gathers six bits per character and puts out a byte whenever eight are held. For "TQ" the values
// 19 and 16 give 1232 in 12 bits; 1232 >> 4 is 77, the letter "M", and the last 4 bits are
// dropped.
QByteArray decodeBase64Url(const QByteArray &text)
{
    QByteArray out;
    unsigned bits = 0;
    int held = 0;
    for (char c : text)
    {
        int value = base64UrlValue(c);
        // Characters outside the alphabet, such as "=" padding or line breaks, are skipped and do
        // not make the decoding fail.
        if (value < 0)
            continue;
        // Bits already put out are left in place and shift off the top. At most 12 bits are held
        // at a time, so none still needed is lost.
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8)
        {
            held -= 8;
            out.append(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return out;
}
