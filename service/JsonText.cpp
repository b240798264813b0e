#include "service/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <cmath>

namespace JsonText
{

void AppendString(QByteArray &out, const QString &text)
{
    static const char kHex[] = "0123456789abcdef";
    const QByteArray bytes = text.toUtf8();
    out.append('"');
    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte)
        {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20)
            {
                out.append("\\u00");
                out.append(kHex[byte >> 4]);
                out.append(kHex[byte & 0xf]);
            }
            else
            {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void AppendValue(QByteArray &out, const QJsonValue &value)
{
    switch (value.type())
    {
    case QJsonValue::String:
        AppendString(out, value.toString());
        return;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double: {
        // As QJsonDocument writes numbers: those held as integers as such, the others in their shortest
        // form; JSON has no infinity or NaN.
        const QVariant number = value.toVariant();
        if (number.userType() == QMetaType::LongLong)
            out.append(QByteArray::number(number.toLongLong()));
        else if (!std::isfinite(value.toDouble()))
            out.append("null");
        else
            out.append(QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        return;
    }
    case QJsonValue::Array:
        out.append(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        return;
    case QJsonValue::Object:
        out.append(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return;
    }
}

void AppendMember(QByteArray &out, const char *key, const QJsonValue &value)
{
    if (value.isUndefined())
        return;
    if (!out.endsWith('{'))
        out.append(',');
    out.append('"').append(key).append("\":");
    AppendValue(out, value);
}

} // namespace JsonText
