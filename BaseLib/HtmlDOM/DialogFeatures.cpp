/*
 * Reads a dialog feature string item by item into a rectangle and a centering flag. Items apply in
 * text order, each to the rectangle the earlier ones left, and unknown names change nothing.
 */
#include "BaseLib/HtmlDOM/DialogFeatures.h"

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/NoCaseCompare.h"

#include <cstdio>
#include <vector>

namespace
{
std::string Trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
} // namespace

void ApplyDialogFeatures(const std::string &text, DialogFeatures &features, int extraWidth, int extraHeight)
{
    std::vector<std::string> items;
    features.itemCount = SplitString(text.c_str(), static_cast<int>(text.size()), ';', items);
    for (const std::string &item : items)
    {
        std::vector<std::string> parts;
        if (SplitString(item.c_str(), static_cast<int>(item.size()), ':', parts) != 2)
            continue;
        const std::string name = Trimmed(parts[0]);
        const std::string value = Trimmed(parts[1]);
        if (EqualsNoCase(name, "center"))
        {
            // Centering can only be switched off here; another value, such as "yes", leaves the
            // flag as it was.
            if (EqualsNoCase(value, "0") || EqualsNoCase(value, "no") || EqualsNoCase(value, "off"))
                features.center = false;
            continue;
        }
        int number = 0;
        // "500px" gives 500; a value without a leading integer leaves the rectangle alone.
        if (std::sscanf(value.c_str(), "%d", &number) != 1)
            continue;
        // With left 0 and extraWidth 10, "dialogWidth:500px" sets right to 510.
        if (EqualsNoCase(name, "dialogWidth"))
            features.right = features.left + number + extraWidth;
        else if (EqualsNoCase(name, "dialogHeight"))
            features.bottom = features.top + number + extraHeight;
        else if (EqualsNoCase(name, "dialogLeft"))
        {
            // The width is taken before left changes, so a move keeps the size: 0 to 400 with
            // dialogLeft 50 becomes 50 to 450.
            const int width = features.Width();
            features.left = number;
            features.right = number + width;
        }
        else if (EqualsNoCase(name, "dialogTop"))
        {
            const int height = features.Height();
            features.top = number;
            features.bottom = number + height;
        }
    }
}
