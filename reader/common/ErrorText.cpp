/*
 * Formats an error number and its text for display, leaving the text part out when it is empty.
 */
#include "reader/common/ErrorText.h"

#include <cerrno>
#include <cstring>

QString lastErrorText(int code, const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("错误码：%1").arg(code);
    return QStringLiteral("错误码：%1\t错误信息：%2").arg(code).arg(text);
}

QString lastErrorText()
{
    // Copied first, because later calls may overwrite errno.
    int code = errno;
    return lastErrorText(code, code ? QString::fromLocal8Bit(std::strerror(code)) : QString());
}

QString lastLoadErrorText(const QString &loaderText)
{
    return lastErrorText(errno, loaderText);
}
