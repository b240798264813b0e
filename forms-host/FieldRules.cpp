#include "forms-host/FieldRules.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTextCodec>

#include <utility>
#include <vector>

namespace
{
// GB18030 reads every GBK sequence as GBK does and also the four-byte ones that carry the rest of Unicode.
QTextCodec *SystemCodec()
{
    return QTextCodec::codecForName("GB18030");
}

QString FromSystem(const std::string &text)
{
    return SystemCodec()->toUnicode(text.data(), static_cast<int>(text.size()));
}

std::string ToSystem(const QString &text)
{
    return SystemCodec()->fromUnicode(text).toStdString();
}

// Characters as a text column counts them: a character outside the basic plane is one, not two halves.
int CharacterCount(const QString &text)
{
    return static_cast<int>(text.toUcs4().size());
}

bool IsDate(const QString &text)
{
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid() ||
           QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid();
}

// Written the right way, with numbers that name no day (a 13th month, a 30th of February).
bool IsShapedLikeDate(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}:\\d{2})?$"));
    return shape.match(text).hasMatch();
}

QString BrokenRule(CExtendData &field, const QString &caption, const QString &value)
{
    int nullable = 1;
    field.GetCharAsInt(DataItem::nullAble, nullable, 1);
    if (value.isEmpty())
        return nullable == 0 ? QStringLiteral("%1不能为空").arg(caption) : QString();
    char type = 'C';
    field.GetChar(DataItem::fieldType, type, 'C');
    int length = -1;
    field.GetInt(DataItem::fieldLen, length, -1);
    if (type == 'C' && length > 0 && CharacterCount(value) > length)
        return QStringLiteral("%1最多 %2 个字，现在有 %3 个字").arg(caption).arg(length).arg(CharacterCount(value));
    if (type == 'D' && !IsDate(value))
        return IsShapedLikeDate(value) ? QStringLiteral("%1没有这一天：%2").arg(caption, value)
                                       : QStringLiteral("%1应写成 yyyy-MM-dd：%2").arg(caption, value);
    bool number = false;
    value.toDouble(&number);
    if (type == 'N' && !number)
        return QStringLiteral("%1应是数字：%2").arg(caption, value);
    return QString();
}
} // namespace

QString FirstBrokenFieldRule(CDataDict &dictionary, const FieldValueReader &valueOf,
                             const FieldValueWriter &keepAccepted)
{
    std::vector<std::pair<std::string, std::string>> accepted;
    for (int index = 0; index < dictionary.GetFieldCount(); ++index)
    {
        CExtendData *field = dictionary.GetFieldAt(index);
        std::string name;
        std::string value;
        if (field == nullptr || field->GetString(DataItem::fieldName, name) != 0 || !valueOf(name, value))
            continue;
        std::string caption;
        field->GetString(DataItem::externalName, caption);
        const QString read = FromSystem(value);
        const QString trimmed = read.trimmed();
        const QString broken = BrokenRule(*field, FromSystem(caption.empty() ? name : caption), trimmed);
        if (!broken.isEmpty())
            return broken;
        // Bytes that are not text in the code page are left as they are.
        if (trimmed.size() != read.size() && ToSystem(read) == value)
            accepted.emplace_back(name, ToSystem(trimmed));
    }
    if (keepAccepted)
        for (const auto &[name, value] : accepted)
            keepAccepted(name, value);
    return QString();
}
