/*
 * Turns the attributes of locally stored marks into MarkRecord values and those into the maps and
 * bodies the service takes. A record from collectLocalMarks() can be tested with
 * changedSinceSync(), shaped by uploadItem() and wrapped by markListEnvelope(). The qvbfBook flag,
 * which isQvbfPath() can supply, decides whether positions are split into parts or sent with a
 * coordinate map. No function keeps state between calls, apart from one constant expression.
 */
#include "reader/shell/MarkSync.h"

#include "Platform/HexDigit.h"
#include "reader/data/Json.h"

#include <QRegularExpression>

namespace marksync
{

namespace
{

// A missing attribute gives an empty string, because the null node has no value; callers cannot
// tell it from an attribute that is present but empty.
QString attribute(const QDomNamedNodeMap &record, const char *name)
{
    return record.namedItem(QString::fromLatin1(name)).nodeValue();
}

} // namespace

QList<MarkRecord> collectLocalMarks(const QList<QDomNamedNodeMap> &bookmarks, const QList<QDomNamedNodeMap> &notes)
{
    QList<MarkRecord> records;
    for (const QDomNamedNodeMap &r : bookmarks)
    {
        // A bookmark is a single point, so end, note and color are left unset here.
        MarkRecord record;
        record.ruid = attribute(r, "RUID");
        record.position = attribute(r, "POSITION");
        record.createTime = attribute(r, "CREATE_TIME");
        record.content = attribute(r, "CONTENT");
        record.type = QStringLiteral("BOOKMARK");
        record.syncTime = attribute(r, "SYNC_TIME");
        records.append(record);
    }
    for (const QDomNamedNodeMap &r : notes)
    {
        MarkRecord record;
        record.ruid = attribute(r, "RUID");
        record.position = attribute(r, "START");
        record.end = attribute(r, "END");
        record.createTime = attribute(r, "CREATE_TIME");
        record.content = attribute(r, "CONTENT");
        record.note = attribute(r, "NOTE");
        // The stored element does not name its type: an empty or missing NOTE makes the record an
        // underline, anything else a note.
        record.type = record.note.isEmpty() ? QStringLiteral("UNDERLINE") : QStringLiteral("NOTE");
        record.color = attribute(r, "COLOR");
        record.syncTime = attribute(r, "SYNC_TIME");
        records.append(record);
    }
    return records;
}

// For the start, "12_345" gives StartParam "12" and StartCharIndex "345". "12", "12_" and "1_2_3"
// all give "0" and "0". The parts are only tested for being non-empty, not for being numbers.
void splitPosition(const QString &position, QVariantMap &target, bool start)
{
    const QStringList parts = position.split(QLatin1Char('_'));
    const bool valid = parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty();
    target.insert(start ? QStringLiteral("StartParam") : QStringLiteral("EndParam"),
                  valid ? parts[0] : QStringLiteral("0"));
    target.insert(start ? QStringLiteral("StartCharIndex") : QStringLiteral("EndCharIndex"),
                  valid ? parts[1] : QStringLiteral("0"));
}

// Local left 10, top 20, right 30, bottom 40 become left 20, top 10, right 40, bottom 30. All four
// keys are written even when the input lacks them; their values are then invalid variants.
QVariantMap toServerCoordinates(const QVariant &coordinates)
{
    const QVariantMap local = coordinates.toMap();
    return {{QStringLiteral("left"), local.value(QStringLiteral("top"))},
            {QStringLiteral("top"), local.value(QStringLiteral("left"))},
            {QStringLiteral("right"), local.value(QStringLiteral("bottom"))},
            {QStringLiteral("bottom"), local.value(QStringLiteral("right"))}};
}

// The times are compared as text for equality, not for order, so any difference counts as a
// change. With no sync time the id decides: an empty ruid gives true, a filled one false.
bool changedSinceSync(const MarkRecord &record)
{
    // A record with an id but no sync time came from the service before sync times were kept.
    return record.syncTime.isEmpty() ? record.ruid.isEmpty() : record.createTime != record.syncTime;
}

QVariantMap uploadItem(const MarkRecord &record, const QString &bookId, const QString &sessionId, bool qvbfBook)
{
    QVariantMap item{{QStringLiteral("BookId"), bookId},
                     {QStringLiteral("Ruid"), record.ruid},
                     {QStringLiteral("SessionId"), sessionId}};
    if (qvbfBook)
    {
        // The two calls write different keys of the same item. A bookmark has an empty end, so its
        // end keys both become "0".
        splitPosition(record.position, item, true);
        splitPosition(record.end, item, false);
    }
    else
    {
        item.insert(QStringLiteral("StartParam"), record.position);
        // The coordinates go in as JSON text inside a string value, not as a nested object, so
        // serializing the item escapes them once more.
        item.insert(QStringLiteral("coordinate"),
                    QString::fromUtf8(serializeJson(toServerCoordinates(parseJson(record.end)))));
    }
    item.insert(QStringLiteral("Note"), record.note);
    item.insert(QStringLiteral("Text"), record.content);
    item.insert(QStringLiteral("Type"), record.type);
    item.insert(QStringLiteral("Color"), record.color);
    item.insert(QStringLiteral("DateTime"), record.createTime);
    item.insert(QStringLiteral("BaseTime"), record.syncTime);
    return item;
}

QVariantMap markListEnvelope(const QVariantList &items, const QString &appVersion, const QString &networkType)
{
    return {{QStringLiteral("BookMarkList"), items},
            {QStringLiteral("version"), appVersion},
            {QStringLiteral("networktype"), networkType}};
}

QByteArray unescapeJson(const QByteArray &json)
{
    // Reads four hex digits as one number, "4e2d" giving 0x4E2D; a digit that is invalid or lies
    // past the end gives -1.
    const auto codeAt = [&json](int at) {
        int code = 0;
        for (int k = 0; k < 4; ++k)
        {
            const int digit = at + k < json.size() ? platform::HexDigitValue(json[at + k]) : -1;
            if (digit < 0)
                return -1;
            code = code * 16 + digit;
        }
        return code;
    };
    QByteArray out;
    out.reserve(json.size());
    for (int i = 0; i < json.size(); ++i)
    {
        if (json[i] != '\\' || i + 1 >= json.size())
        {
            out += json[i];
            continue;
        }
        // Every escape is passed over whole, so that the backslash of "\\u" is never read as a new escape.
        const int code = json[i + 1] == 'u' ? codeAt(i + 2) : -1;
        if (code < 0x20 || code == '"' || code == '\\' || QChar::isLowSurrogate(static_cast<uint>(code)))
        {
            out += json.mid(i, 2);
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(static_cast<uint>(code)))
        {
            const int low = i + 7 < json.size() && json[i + 6] == '\\' && json[i + 7] == 'u' ? codeAt(i + 8) : -1;
            if (!QChar::isLowSurrogate(static_cast<uint>(qMax(low, 0))))
            {
                out += json.mid(i, 2);
                ++i;
                continue;
            }
            const QChar pair[] = {QChar(static_cast<char16_t>(code)), QChar(static_cast<char16_t>(low))};
            out += QString(pair, 2).toUtf8();
            // Eleven here and one from the loop skip the twelve bytes of the pair; a single escape
            // below skips six in the same way.
            i += 11;
            continue;
        }
        out += QString(QChar(static_cast<char16_t>(code))).toUtf8();
        i += 5;
    }
    return out;
}

QByteArray deletionBody(const QString &sessionId, const QList<QByteArray> &ruids)
{
    QVariantList list;
    for (const QByteArray &ruid : ruids)
        list.append(QString::fromUtf8(ruid));
    return serializeJson(QVariantMap{{QStringLiteral("SessionId"), sessionId}, {QStringLiteral("RuidList"), list}});
}

QByteArray fetchBody(const QString &bookId, const QString &markTime, const QString &sessionId)
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside a value is not taken
    // for a place.
    return QStringLiteral("BookId=%1&DateTime=%2&apptype=pc&SessionId=%3").arg(bookId, markTime, sessionId).toUtf8();
}

bool isQvbfPath(const QString &path)
{
    static const QRegularExpression qvbf(QStringLiteral("qvbf|prev"));
    return qvbf.match(path).hasMatch();
}

} // namespace marksync
