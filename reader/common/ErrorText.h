#pragma once

// Texts of the last system error, as the reader shows them in its prompts.

#include <QString>

// "错误码：%1\t错误信息：%2" for the error number and its text, "错误码：%1" without a text.
QString lastErrorText(int code, const QString &text);
// For errno.
QString lastErrorText();
// For a failed library load: errno with the loader's text.
QString lastLoadErrorText(const QString &loaderText);
