#include "forms-host/FieldRules.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTextCodec>

namespace
{
QString FromSystem(const std::string &gbk)
{
    return QTextCodec::codecForName("GBK")->toUnicode(gbk.data(), static_cast<int>(gbk.size()));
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
    if (value.trimmed().isEmpty())
        return nullable == 0 ? QStringLiteral("%1不能为空").arg(caption) : QString();
    char type = 'C';
    field.GetChar(DataItem::fieldType, type, 'C');
    int length = -1;
    field.GetInt(DataItem::fieldLen, length, -1);
    if (type == 'C' && length > 0 && value.size() > length)
        return QStringLiteral("%1最多 %2 个字，现在有 %3 个字").arg(caption).arg(length).arg(value.size());
    if (type == 'D' && !IsDate(value.trimmed()))
        return IsShapedLikeDate(value.trimmed()) ? QStringLiteral("%1没有这一天：%2").arg(caption, value.trimmed())
                                                 : QStringLiteral("%1应写成 yyyy-MM-dd：%2").arg(caption, value);
    bool number = false;
    value.trimmed().toDouble(&number);
    if (type == 'N' && !number)
        return QStringLiteral("%1应是数字：%2").arg(caption, value);
    return QString();
}
} // namespace

QString FirstBrokenFieldRule(CDataDict &dictionary, const FieldValueReader &valueOf)
{
    for (int index = 0; index < dictionary.GetFieldCount(); ++index)
    {
        CExtendData *field = dictionary.GetFieldAt(index);
        std::string name;
        std::string value;
        if (field == nullptr || field->GetString(DataItem::fieldName, name) != 0 || !valueOf(name, value))
            continue;
        std::string caption;
        field->GetString(DataItem::externalName, caption);
        const QString broken =
            BrokenRule(*field, FromSystem(caption.empty() ? name : caption), FromSystem(value));
        if (!broken.isEmpty())
            return broken;
    }
    return QString();
}
