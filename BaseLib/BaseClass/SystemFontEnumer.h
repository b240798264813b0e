#pragma once

// CSystemFontEnumer lists the installed font families (from fontconfig), sorted by face name without
// regard to case and without duplicates. The first pass takes families for Western text (character
// set 0), the second those that cover the character set asked for (134: GB2312); a family found by
// both keeps what the first pass gave it. Face names are in the system code page.

#include <cstdint>
#include <string>
#include <vector>

// The device the fonts are listed for; a context without a handle stands for the display.
struct FontDeviceContext
{
    void *handle = nullptr;
};

class CFontEntry
{
public:
    enum TypeFlags : std::uint32_t
    {
        CallerDevice = 0x100,
        TrueType = 0x200,
        DeviceFont = 0x400,
    };

    std::string faceName;
    std::string scriptName;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    std::uint32_t typeFlags = 0;
};

class CSystemFontEnumer
{
public:
    // A family as the font system reports it, before the enumerator's filters.
    struct ReportedFamily
    {
        std::string faceName; // system code page
        bool scalable = true;
        bool monospace = false;
    };

    CSystemFontEnumer();
    virtual ~CSystemFontEnumer();
    CSystemFontEnumer(const CSystemFontEnumer &) = delete;
    CSystemFontEnumer &operator=(const CSystemFontEnumer &) = delete;

    int EnumerateFonts(const FontDeviceContext &context, std::uint8_t charSet);
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CFontEntry *GetAt(int index) const;
    void Clear();

protected:
    // The families that cover a character set (0: Western, 134: GB2312, others: every family).
    virtual std::vector<ReportedFamily> ListFamilies(std::uint8_t charSet);

private:
    void Add(const ReportedFamily &family, std::uint8_t charSet, bool callerDevice);

    bool m_newInterface;
    std::vector<CFontEntry *> m_entries;
};
