#include "BaseLib/Core/DownloadProgramFields.h"

namespace downloadfields
{
bool HoldsControlCharacter(const std::string &text)
{
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

bool Join(const std::vector<std::string> &fields, std::string &joined, std::size_t &refusedIndex)
{
    std::string text;
    for (std::size_t index = 0; index < fields.size(); ++index)
    {
        if (HoldsControlCharacter(fields[index]))
        {
            refusedIndex = index;
            return false;
        }
        if (index > 0)
            text += kSeparator;
        text += fields[index];
    }
    joined = std::move(text);
    return true;
}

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
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + " (" + std::to_string(number) + ")" + name.substr(cut);
}
} // namespace downloadfields
