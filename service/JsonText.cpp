/*
 * Appends JSON to a byte array without building a document for the whole answer. AppendMember
 * writes the comma and key and hands the value to AppendValue, which writes scalars itself,
 * strings through AppendString, and leaves arrays and objects to QJsonDocument. The caller writes
 * the enclosing braces.
 */
#include "service/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace JsonText
{

void AppendString(QByteArray &out, const QString &text)
{
    static const char kHex[] = "0123456789abcdef";
    // The characters JSON writes with a short escape; the other control characters take \u00XX.
    static const char kShort[][2] = {{'"', '"'},  {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                     {'\n', 'n'}, {'\r', 'r'},  {'\t', 't'}};
    const QByteArray bytes = text.toUtf8();
    out.append('"');
    for (const char c : bytes)
    {
        // As a signed char, the bytes of a non-ASCII character would be negative and taken for
        // control characters; unsigned, they are copied as they are.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && c != '"' && c != '\\')
        {
            out.append(c);
            continue;
        }
        const auto *escape =
            std::find_if(std::begin(kShort), std::end(kShort), [c](const char *pair) { return pair[0] == c; });
        if (escape != std::end(kShort))
            out.append('\\').append((*escape)[1]);
        else
            out.append("\\u00").append(kHex[byte >> 4]).append(kHex[byte & 0xf]);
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
        // Going through double would change large integers: 9007199254740993 would come out as
        // 9007199254740992.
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
    // The last byte alone decides, so out must end with the opening brace or a finished member.
    if (!out.endsWith('{'))
        out.append(',');
    // The key is written without escaping, so it must not hold quotes, backslashes or control
    // characters.
    out.append('"').append(key).append("\":");
    AppendValue(out, value);
}

} // namespace JsonText
