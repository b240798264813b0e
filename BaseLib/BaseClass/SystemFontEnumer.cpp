/*
 * Collects the installed font families from fontconfig into a sorted list of entries that the
 * enumerator owns. EnumerateFonts empties the list, then runs ListFamilies for Western text and
 * for the requested character set, handing each family to Add. Add filters, finds the sorted place
 * and drops names already listed, which is why the order of the passes decides whose data an entry
 * keeps. ListFamilies is virtual, so a derived class can supply other families that still go
 * through the same filters.
 */
#include "BaseLib/BaseClass/SystemFontEnumer.h"

#include "Platform/AsciiCase.h"
#include "Platform/CodePage.h"

#include <fontconfig/fontconfig.h>

namespace
{
constexpr std::uint8_t kAnsiCharSet = 0;
constexpr std::uint8_t kGb2312CharSet = 134;
constexpr std::uint8_t kMacCharSet = 77;
constexpr std::uint8_t kFixedPitch = 1;
constexpr std::uint8_t kVariablePitch = 2;
constexpr std::uint8_t kFamilySwiss = 0x20;
constexpr std::uint8_t kFamilyModern = 0x30;

const char *ScriptName(std::uint8_t charSet)
{
    switch (charSet)
    {
    case kAnsiCharSet:
        return "Western";
    case kGb2312CharSet:
        return "CHINESE_GB2312";
    default:
        return "";
    }
}

// The language whose coverage stands for a character set.
const char *LanguageOf(std::uint8_t charSet)
{
    switch (charSet)
    {
    case kAnsiCharSet:
        return "en";
    case kGb2312CharSet:
        return "zh-cn";
    default:
        return nullptr;
    }
}
} // namespace

CSystemFontEnumer::CSystemFontEnumer() : m_newInterface(true)
{
}

CSystemFontEnumer::~CSystemFontEnumer()
{
    Clear();
}

// Deletes the entries themselves, so pointers obtained from GetAt are invalid after this, after
// another EnumerateFonts and after destruction.
void CSystemFontEnumer::Clear()
{
    for (CFontEntry *entry : m_entries)
        delete entry;
    m_entries.clear();
}

CFontEntry *CSystemFontEnumer::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_entries[index];
}

std::vector<CSystemFontEnumer::ReportedFamily> CSystemFontEnumer::ListFamilies(std::uint8_t charSet)
{
    std::vector<ReportedFamily> families;
    if (!FcInit())
        return families;
    FcPattern *pattern = FcPatternCreate();
    // Without a language the pattern stays empty and matches every font.
    if (const char *language = LanguageOf(charSet))
    {
        FcLangSet *languages = FcLangSetCreate();
        FcLangSetAdd(languages, reinterpret_cast<const FcChar8 *>(language));
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        // The pattern holds its own copy of the language set, so this one can go at once.
        FcLangSetDestroy(languages);
    }
    // The names select the properties returned for each font, and the null ends the list. Fonts
    // that differ in one of them come back separately, so a family may appear more than once; Add
    // keeps the first that passes its filters.
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, FC_SPACING, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    if (fonts)
    {
        for (int i = 0; i < fonts->nfont; ++i)
        {
            FcChar8 *family = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
                continue;
            ReportedFamily reported;
            // The string belongs to the font set, so it must be converted into faceName before
            // FcFontSetDestroy.
            reported.faceName = platform::FromUtf8(reinterpret_cast<const char *>(family));
            if (reported.faceName.empty())
                continue;
            // A font that does not state a property keeps the default: scalable, and below,
            // proportional.
            FcBool scalable = FcTrue;
            if (FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch)
                reported.scalable = scalable;
            int spacing = FC_PROPORTIONAL;
            // Dual-width fonts (FC_DUAL) are not counted as monospace.
            if (FcPatternGetInteger(fonts->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch)
                reported.monospace = spacing == FC_MONO || spacing == FC_CHARCELL;
            families.push_back(std::move(reported));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return families;
}

int CSystemFontEnumer::EnumerateFonts(const FontDeviceContext &context, std::uint8_t charSet)
{
    Clear();
    bool callerDevice = context.handle != nullptr;
    // With charSet 0 both passes ask for the same families, and the second adds nothing new.
    for (std::uint8_t passCharSet : {kAnsiCharSet, charSet})
        for (const ReportedFamily &family : ListFamilies(passCharSet))
            Add(family, passCharSet, callerDevice);
    // The result is 1 even when no family was found; GetCount tells whether there are entries.
    return 1;
}

void CSystemFontEnumer::Add(const ReportedFamily &family, std::uint8_t charSet, bool callerDevice)
{
    if (charSet == kMacCharSet || family.faceName.empty())
        return;
    // The system code page is a double-byte one: vertical families ("@name") are not listed.
    if (family.faceName[0] == '@')
        return;
    // Bitmap fonts count only on a caller's device.
    if (!family.scalable && !callerDevice)
        return;
    // Stops at the first entry that sorts after the new name, or at the end. With "Arial" and
    // "Courier" listed, "Batang" passes "Arial", stops at "Courier" and goes in before it; "ARIAL"
    // compares equal and is dropped. The search relies on the list being sorted, so entries must
    // be inserted only at this position.
    auto position = m_entries.begin();
    for (; position != m_entries.end(); ++position)
    {
        int order = platform::CompareAsciiNoCase((*position)->faceName, family.faceName);
        if (order == 0)
            return;
        if (order > 0)
            break;
    }
    auto *entry = new CFontEntry();
    entry->faceName = family.faceName;
    entry->scriptName = m_newInterface ? ScriptName(charSet) : "";
    entry->charSet = charSet;
    // Monospace gives 0x31, anything else 0x22.
    entry->pitchAndFamily = family.monospace ? (kFixedPitch | kFamilyModern) : (kVariablePitch | kFamilySwiss);
    // On a caller's device a scalable font gets 0x300 and a bitmap font 0x500; without one a
    // scalable font gets 0x200.
    if (callerDevice)
        entry->typeFlags = CFontEntry::CallerDevice | (family.scalable ? CFontEntry::TrueType : CFontEntry::DeviceFont);
    else
        entry->typeFlags = family.scalable ? static_cast<std::uint32_t>(CFontEntry::TrueType) : 0u;
    m_entries.insert(position, entry);
}
