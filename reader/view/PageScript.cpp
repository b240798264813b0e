/*
 * Turns C++ values into script source and joins them into a function call. call() passes each
 * argument through the QVariant form of literal(), which writes numbers and booleans directly,
 * sends maps and lists through the JSON serializer, and hands everything else to the QString form
 * for quoting and escaping. No state is kept between calls.
 */
#include "reader/view/PageScript.h"

#include "reader/data/Json.h"

#include <QStringList>

namespace pagescript
{

namespace
{

// JSON text may hold U+2028 and U+2029 unescaped; older script engines end a line there.
QString withoutLineSeparators(QString text)
{
    // In JSON these characters can stand only inside strings, where the escape means the same
    // character, so the value does not change.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

} // namespace

QString literal(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text)
    {
        switch (c.unicode())
        {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        // "</script>" stays harmless wherever the text ends up.
        case '<':
            out += QStringLiteral("\\u003c");
            break;
        case 0x2028:
        case 0x2029:
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString literal(const QVariant &value)
{
    switch (static_cast<QMetaType::Type>(value.userType()))
    {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Seventeen significant digits are enough to read back the same double. Infinity and NaN
        // have no number literal, so they become null.
        return qIsFinite(number) ? QString::number(number, 'g', 17) : QStringLiteral("null");
    }
    case QMetaType::QVariantMap:
        return withoutLineSeparators(QString::fromUtf8(serializeJson(value.toMap())));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return withoutLineSeparators(QString::fromUtf8(serializeJson(value.toList())));
    default:
        // toString() yields a QString, so this picks the other overload and does not recurse. A
        // value without a text form becomes an empty string literal.
        return literal(value.toString());
    }
}

QString call(const QString &function, const QVariantList &arguments)
{
    QStringList texts;
    texts.reserve(arguments.size());
    for (const QVariant &argument : arguments)
        texts.append(literal(argument));
    // The function name goes in unescaped, so it must come from the program itself, not from data.
    // The name f with the arguments 1 and "a" gives f(1,"a").
    return function + QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace pagescript
