/*
 * Calls a page function for an editing command and splits its QVariant answer into a return code
 * and an out value. The return code says whether the answer had a usable type, and the out value
 * carries the answer itself. QueryFlag and Exec both read Booleans through FlagOf, so a page that
 * answers false gives return code 0 with flag -1.
 */
#include "BaseLib/HtmlDOM/HtmlCommandCalls.h"

#include "BaseLib/HtmlDOM/HtmlText.h"

namespace htmlcommands
{
int FlagOf(const QVariant &answer, int &flag)
{
    flag = -1;
    if (answer.userType() != QMetaType::Bool)
        return -1;
    flag = answer.toBool() ? 0 : -1;
    return 0;
}

int QueryFlag(const CDomBinding &range, const char *function, const char *kind, const std::string &command,
              int &flag)
{
    return FlagOf(range.Call(function, {QString::fromLatin1(kind), htmltext::ToQString(command)}), flag);
}

int QueryText(const CDomBinding &range, const char *function, const std::string &command, std::string &text)
{
    text.clear();
    const QVariant value = range.Call(function, {QStringLiteral("Text"), htmltext::ToQString(command)});
    // An empty string is a valid answer and returns 0; another type gives -1 with the text left
    // empty.
    if (value.userType() != QMetaType::QString)
        return -1;
    text = htmltext::FromQString(value.toString());
    return 0;
}

int QueryValue(const CDomBinding &range, const char *function, const std::string &command, QVariant &value)
{
    value = range.Call(function, {QStringLiteral("Value"), htmltext::ToQString(command)});
    return value.isValid() && !value.isNull() ? 0 : -1;
}

int Exec(const CDomBinding &range, const char *function, const std::string &command, int showInterface,
         const QVariant &value, bool withValue, int &done)
{
    done = -1;
    // Only the low 16 bits of showInterface count: -1 sends true, 0x10000 sends false.
    return FlagOf(range.Call(function, {htmltext::ToQString(command), (showInterface & 0xFFFF) != 0, value, withValue}),
                  done);
}
} // namespace htmlcommands
