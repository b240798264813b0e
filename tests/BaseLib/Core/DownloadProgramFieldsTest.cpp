// The fields the forms hand to the download program, in the system code page: names that read as
// something they are not (bidirectional controls, format and control characters of every kind) are
// refused before they are joined.

#include "BaseLib/Core/DownloadProgramFields.h"
#include "Platform/CodePage.h"
#include "Platform/InvisibleCharacters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DownloadProgramFieldsTest, FormatAndControlCharactersOfEveryKindAreRefused)
{
    struct Case
    {
        const char *what;
        const char8_t *text;
        bool refused;
    };
    const Case cases[] = {
        {"a Chinese name", u8"封面 (2).png", false},        {"a right-to-left override", u8"invoice\u202Efdp.sh", true},
        {"a left-to-right mark", u8"a\u200Eb.png", true},   {"a first-strong isolate", u8"a\u2068b.png", true},
        {"an Arabic letter mark", u8"a\u061Cb.png", true},  {"a zero-width joiner", u8"a\u200Db.png", true},
        {"a byte order mark", u8"\uFEFFcover.png", true},   {"a soft hyphen", u8"co\u00ADver.png", true},
        {"a C1 control", u8"cover\u0085.png", true},        {"a line separator", u8"cover\u2028.png", true},
        {"a tag character", u8"cover\U000E0041.png", true}, {"a C0 control", u8"cover\t.png", true},
        // Fillers and ignorable marks that draw as nothing, and spaces that push the real ending aside.
        {"a Hangul filler", u8"\u3164.png", true},         {"a Hangul choseong filler", u8"a\u115Fb.png", true},
        {"a halfwidth Hangul filler", u8"a\uFFA0b.png", true}, {"a blank Braille pattern", u8"a\u2800.png", true},
        {"a combining grapheme joiner", u8"a\u034Fb.png", true}, {"a variation selector", u8"a\uFE0Fb.png", true},
        {"a Khmer inherent vowel", u8"a\u17B4b.png", true}, {"a no-break space", u8"a\u00A0b.png", true},
        {"an em space", u8"a\u2003b.png", true},           {"an ideographic space", u8"a\u3000b.png", true},
        {"a narrow no-break space", u8"a\u202Fb.png", true}, {"a plain space", u8"my cover.png", false},
        {"Hangul text", u8"\uD45C\uC9C0.png", false},
    };
    for (const Case &c : cases)
    {
        const std::string utf8(reinterpret_cast<const char *>(c.text));
        const std::string ansi = platform::FromUtf8(utf8);
        ASSERT_FALSE(ansi.empty()) << c.what;
        EXPECT_EQ(downloadfields::HoldsControlCharacter(ansi, downloadfields::FieldText::Ansi), c.refused) << c.what;
        EXPECT_EQ(downloadfields::HoldsControlCharacter(utf8, downloadfields::FieldText::Utf8), c.refused) << c.what;
        std::string joined;
        std::size_t refused = 99;
        EXPECT_EQ(downloadfields::Join({"http://host/app/f", ansi}, joined, refused), !c.refused) << c.what;
        if (c.refused)
        {
            EXPECT_EQ(refused, 1u) << c.what;
        }
    }
    // Text that is not valid in its encoding is refused too.
    EXPECT_TRUE(downloadfields::HoldsControlCharacter("cover\xFF.png", downloadfields::FieldText::Utf8));
    EXPECT_TRUE(platform::HoldsControlOrFormatCharacter(std::u16string(1, u'\xD800')));
    EXPECT_FALSE(platform::HoldsControlOrFormatCharacter(u"\U0001F600 smile"));
}
