/*
 * Joins and splits the download program's argument fields and numbers file names. Join checks
 * every field first, so that Split finds the same fields again.
 */
#include "BaseLib/Core/DownloadProgramFields.h"

#include "Platform/CodePage.h"
#include "Platform/InvisibleCharacters.h"

namespace downloadfields
{
bool HoldsControlCharacter(const std::string &text, FieldText encoding)
{
    std::u16string wide;
    const bool decoded =
        encoding == FieldText::Utf8 ? platform::Utf8ToUtf16(text, wide) : platform::AnsiToUtf16(text, wide);
    // Text that cannot be decoded counts as refused, since its characters cannot be checked.
    return !decoded || platform::HoldsControlOrFormatCharacter(wide);
}

bool Join(const std::vector<std::string> &fields, std::string &joined, std::size_t &refusedIndex)
{
    std::string text;
    for (std::size_t index = 0; index < fields.size(); ++index)
    {
        if (HoldsControlCharacter(fields[index], FieldText::Ansi))
        {
            refusedIndex = index;
            return false;
        }
        if (index > 0)
            text += kSeparator;
        text += fields[index];
    }
    // The result is handed over only after all fields passed, so a refusal leaves the caller's
    // text unchanged.
    joined = std::move(text);
    return true;
}

// Returns one field more than there are separators, so an empty text gives one empty field.
std::vector<std::string> Split(const std::string &text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(kSeparator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

std::string NumberedName(const std::string &name, int number)
{
    const std::size_t dot = name.find_last_of('.');
    // A name whose only dot comes first has no extension: ".profile" becomes ".profile (2)", while
    // "a.tar.gz" becomes "a.tar (2).gz".
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + " (" + std::to_string(number) + ")" + name.substr(cut);
}
} // namespace downloadfields
