#include "reader/shell/MarkSync.h"

#include "reader/data/Json.h"

#include <QRegularExpression>

namespace marksync
{

namespace
{

QString attribute(const QDomNamedNodeMap &record, const char *name)
{
    return record.namedItem(QString::fromLatin1(name)).nodeValue();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QList<MarkRecord> collectLocalMarks(const QList<QDomNamedNodeMap> &bookmarks, const QList<QDomNamedNodeMap> &notes)
{
    QList<MarkRecord> records;
    for (const QDomNamedNodeMap &r : bookmarks)
    {
        MarkRecord record;
        record.ruid = attribute(r, "RUID");
        record.position = attribute(r, "POSITION");
        record.createTime = attribute(r, "CREATE_TIME");
        record.content = attribute(r, "CONTENT");
        record.type = QStringLiteral("BOOKMARK");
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
        record.type = record.note.isEmpty() ? QStringLiteral("UNDERLINE") : QStringLiteral("NOTE");
        record.color = attribute(r, "COLOR");
        records.append(record);
    }
    return records;
}

void splitPosition(const QString &position, QVariantMap &target, bool start)
{
    const QStringList parts = position.split(QLatin1Char('_'));
    const bool valid = parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty();
    target.insert(start ? QStringLiteral("StartParam") : QStringLiteral("EndParam"),
                  valid ? parts[0] : QStringLiteral("0"));
    target.insert(start ? QStringLiteral("StartCharIndex") : QStringLiteral("EndCharIndex"),
                  valid ? parts[1] : QStringLiteral("0"));
}

QVariantMap toServerCoordinates(const QVariant &coordinates)
{
    const QVariantMap local = coordinates.toMap();
    return {{QStringLiteral("left"), local.value(QStringLiteral("top"))},
            {QStringLiteral("top"), local.value(QStringLiteral("left"))},
            {QStringLiteral("right"), local.value(QStringLiteral("bottom"))},
            {QStringLiteral("bottom"), local.value(QStringLiteral("right"))}};
}

QVariantMap uploadItem(const MarkRecord &record, const QString &bookId, const QString &sessionId, bool qvbfBook)
{
    QVariantMap item{{QStringLiteral("BookId"), bookId},
                     {QStringLiteral("Ruid"), record.ruid},
                     {QStringLiteral("SessionId"), sessionId}};
    if (qvbfBook)
    {
        splitPosition(record.position, item, true);
        splitPosition(record.end, item, false);
    }
    else
    {
        item.insert(QStringLiteral("StartParam"), record.position);
        item.insert(QStringLiteral("coordinate"),
                    QString::fromUtf8(serializeJson(toServerCoordinates(parseJson(record.end)))));
    }
    item.insert(QStringLiteral("Note"), record.note);
    item.insert(QStringLiteral("Text"), record.content);
    item.insert(QStringLiteral("Type"), record.type);
    item.insert(QStringLiteral("Color"), record.color);
    item.insert(QStringLiteral("DateTime"), record.createTime);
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
    QByteArray text = json;
    for (;;)
    {
        QByteArray out;
        out.reserve(text.size());
        bool changed = false;
        for (int i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\\' && i + 5 < text.size() + 0 && text[i + 1] == 'u')
            {
                int code = 0;
                bool hex = true;
                for (int k = 2; k < 6 && hex; ++k)
                {
                    const int digit = hexValue(text[i + k]);
                    hex = digit >= 0;
                    code = code * 16 + digit;
                }
                if (hex)
                {
                    out += QString(QChar(static_cast<char16_t>(code))).toUtf8();
                    i += 5;
                    changed = true;
                    continue;
                }
            }
            out += text[i];
        }
        text = out;
        if (!changed)
            return text;
    }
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
    return QStringLiteral("BookId=%1&DateTime=%2&apptype=pc&SessionId=%3").arg(bookId, markTime, sessionId).toUtf8();
}

bool isQvbfPath(const QString &path)
{
    static const QRegularExpression qvbf(QStringLiteral("qvbf|prev"));
    return qvbf.match(path).hasMatch();
}

} // namespace marksync
