#include "reader/engine/ReadableText.h"

namespace
{

bool isBlank(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n') ||
           ch == QLatin1Char('\t') || ch == QChar(0x3000);
}

// Characters of scripts written without blanks between words, and full-width punctuation: two of them
// run on across a blank.
bool runsOn(QChar ch)
{
    return ch.unicode() >= 0x2E80;
}

} // namespace

QString readableText(const QString &text)
{
    QString readable;
    readable.reserve(text.size());
    bool pendingGap = false;
    for (const QChar ch : text)
    {
        if (isBlank(ch))
        {
            pendingGap = !readable.isEmpty();
            continue;
        }
        if (pendingGap && !(runsOn(readable.back()) && runsOn(ch)))
            readable.append(QLatin1Char(' '));
        pendingGap = false;
        readable.append(ch);
    }
    return readable;
}
