/*
 * Converts between GB18030 bytes and Qt strings by explicit length, so embedded zero bytes
 * survive, and trims ASCII blanks.
 */
#include "BaseLib/HtmlDOM/HtmlText.h"

#include <QTextCodec>

namespace htmltext
{
namespace
{
QTextCodec *Codec()
{
    // Looked up once, on first use; Qt owns the codec, so nothing here deletes it.
    static QTextCodec *const codec = QTextCodec::codecForName("GB18030");
    return codec;
}
} // namespace

QString ToQString(const std::string &text)
{
    return Codec()->toUnicode(text.data(), static_cast<int>(text.size()));
}

std::string FromQString(const QString &text)
{
    const QByteArray bytes = Codec()->fromUnicode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string TrimBlanks(const std::string &text)
{
    // No byte of a GB18030 multi-byte character has these values, so trimming bytewise cannot
    // split one.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}
} // namespace htmltext
