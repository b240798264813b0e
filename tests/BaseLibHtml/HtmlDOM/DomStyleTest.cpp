// Styles by name: inline and computed, the removal of a declaration by an empty value, the weight and
// decoration tests, and new style sheets.

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "tests/support/HtmlTestPage.h"

#include <gtest/gtest.h>

using testsupport::HtmlTestPage;

// Works on plain strings without a page. A declaration is removed together with its semicolon,
// while the space after it stays, so "margin-top: 4px; color: red" becomes " color: red".
TEST(DomStyleText, EmptyValueRemovesOnlyTheWholeDeclaration)
{
    struct Case
    {
        const char *css;
        const char *name;
        bool found;
        const char *after;
    };
    // The name is compared without regard to case, and spaces before the colon are allowed, as in
    // "COLOR : red". The last declaration may lack its semicolon. If the name is not found, the
    // text must come back unchanged.
    const Case cases[] = {
        {"margin-top: 4px; color: red", "margin-top", true, " color: red"},
        // The name inside a longer property is not the property.
        {"background-color: red; color: blue", "color", true, "background-color: red; "},
        {"color: red; width: 10px", "width", true, "color: red; "},
        {"COLOR : red", "color", true, ""},
        {"background-color: red", "color", false, "background-color: red"},
        {"", "color", false, ""},
    };
    for (const Case &c : cases)
    {
        std::string css = c.css;
        EXPECT_EQ(htmlstyle::RemoveCssDeclaration(css, c.name), c.found) << c.css;
        EXPECT_EQ(css, c.after) << c.css;
    }
    // Script names arrive without hyphens and perhaps all in capitals, so the word boundary cannot
    // be read from the letters, and still "MARGINTOP" has to give "margin-top".
    EXPECT_EQ(htmlstyle::CssNameForRemoval("MARGINTOP"), "margin-top");
    EXPECT_EQ(htmlstyle::CssNameForRemoval("color"), "color");
}

// Numeric weights are bold above 400, so 401 is and 400 is not. Words are compared without regard
// to case. Underline may be one of several decorations in the value, and an empty value is neither
// bold nor underlined.
TEST(DomStyleText, WeightAndDecorationTests)
{
    const std::pair<const char *, bool> weights[] = {{"700", true}, {"Bold", true},    {"bolder", true},
                                                     {"401", true}, {"400", false},    {"normal", false},
                                                     {"", false},   {"lighter", false}};
    for (const auto &[weight, bold] : weights)
        EXPECT_EQ(htmlstyle::IsBoldWeight(weight), bold) << weight;
    const std::pair<const char *, bool> decorations[] = {
        {"underline", true}, {"UNDERLINE", true}, {"underline line-through", true}, {"none", false}, {"", false}};
    for (const auto &[decoration, underlined] : decorations)
        EXPECT_EQ(htmlstyle::HasUnderline(decoration), underlined) << decoration;
}

namespace
{
// The box has its declarations inline, whereas the display of the note comes from a style sheet
// alone. The inline tests use the first and the computed style test the second.
class DomStyleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.LoadHtml(QStringLiteral(
            "<html><head><style>p.note { display: none }</style></head><body>"
            "<div id='box' style='margin-top: 4px; color: red; font-weight: 700; text-decoration: underline'>x</div>"
            "<p id='note' class='note'>n</p></body></html>")));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
        ASSERT_EQ(document.GetElementByID("box", box), 0);
        ASSERT_EQ(box.GetStyle(style), 0);
    }
    // Asks the page itself for the inline text, so a change made through the wrapper is checked
    // without the wrapper.
    std::string Css(const char *id)
    {
        return page.Run(QStringLiteral("document.getElementById('%1').style.cssText").arg(QLatin1String(id)))
            .toString()
            .toStdString();
    }

    HtmlTestPage page;
    CHtmlDocument document;
    CHtmlElement box;
    CHtmlStyle style;
};
} // namespace

// One property can be reached by its CSS name in any case and by its camel case script name: what
// is written as "font-size" is read back through "FONT-SIZE" and "fontSize".
TEST_F(DomStyleTest, ScriptNamesReadAndWriteTheInlineStyle)
{
    std::string value;
    ASSERT_EQ(style.GetProperty("FONT-WEIGHT", value), 0);
    // These tests answer 0 for yes and -1 for no, so the result must not be used as a truth value.
    // The box is bold through its weight of 700 and has no font style.
    EXPECT_EQ(style.IsBold(), 0);
    EXPECT_EQ(style.IsUnderline(), 0);
    EXPECT_EQ(style.IsItalic(), -1);
    ASSERT_EQ(style.SetProperty("font-size", "12pt", 0), 0);
    ASSERT_EQ(style.GetProperty("FONT-SIZE", value), 0);
    EXPECT_EQ(value, "12pt");
    ASSERT_EQ(style.GetProperty("fontSize", value), 0);
    EXPECT_EQ(value, "12pt");
    ASSERT_EQ(style.SetProperty("backgroundColor", "blue", 0), 0);
    ASSERT_EQ(style.GetBackgroundColor(value), 0);
    EXPECT_EQ(value, "blue");
    // Pixel values go in and out as plain integers, without a unit.
    ASSERT_EQ(style.SetPixelLeft(12), 0);
    int left = 0;
    ASSERT_EQ(style.GetPixelLeft(left), 0);
    EXPECT_EQ(left, 12);
}

TEST_F(DomStyleTest, EmptyValueRemovesTheDeclarationAndKeepsTheRest)
{
    ASSERT_EQ(style.SetProperty("backgroundColor", "yellow", 0), 0);
    ASSERT_EQ(style.SetProperty("color", "", 0), 0);
    const std::string css = Css("box");
    // The leading space tells the color declaration from background-color, where a hyphen stands
    // before the word. It works because margin-top comes first in the text, so color would follow
    // a separator.
    EXPECT_EQ(css.find(" color"), std::string::npos) << css;
    EXPECT_NE(css.find("background-color: yellow"), std::string::npos) << css;
    ASSERT_EQ(style.SetProperty("marginTop", "", 0), 0);
    EXPECT_EQ(Css("box").find("margin-top"), std::string::npos);
    // The first call removes the declaration and the second finds none, which it reports with -1.
    // Without the inline weight the box is no longer bold.
    EXPECT_EQ(style.RemoveAttribute("fontWeight"), 0);
    EXPECT_EQ(style.RemoveAttribute("fontWeight"), -1);
    EXPECT_EQ(style.IsBold(), -1);
}

// A computed style takes in the style sheets, so it sees the display "none" that the inline style
// of the note does not have. Both its properties and its whole text can be read, but each attempt
// to write is refused with -1.
TEST_F(DomStyleTest, ComputedStyleIsReadOnly)
{
    CHtmlElement note;
    ASSERT_EQ(document.GetElementByID("note", note), 0);
    CHtmlStyle computed;
    // The page call returns a reference to the computed style, and Take binds the wrapper to it.
    // GetStyle would give the inline style instead.
    ASSERT_EQ(computed.Take(pagecall::CallForRef(*note.GetHTMLElement(), "computed")), 0);
    ASSERT_TRUE(computed.IsComputed());
    std::string display;
    ASSERT_EQ(computed.GetProperty("display", display), 0);
    EXPECT_EQ(display, "none");
    EXPECT_EQ(computed.SetDisplay("block"), -1);
    std::string css;
    ASSERT_EQ(computed.GetCssText(css), 0);
    EXPECT_EQ(computed.SetCssText("display: block"), -1);
}

// A position of -1 puts the new sheet at the end, so its rule beats the one of the page. Position
// 0 puts it in front, where its "table" loses to the later "inline".
TEST_F(DomStyleTest, NewStyleSheetsTakeRulesInTheirPlace)
{
    CHtmlElement sheet;
    ASSERT_EQ(document.CreateStyleSheet("", -1, sheet), 0);
    std::string tag;
    ASSERT_EQ(sheet.GetTagName(tag), 0);
    EXPECT_EQ(tag, "STYLE");
    // The wrapper returned is the style element itself, so rules are added by setting its text.
    ASSERT_EQ(sheet.SetInnerText("p.note { display: inline }"), 0);
    std::string rule;
    ASSERT_EQ(document.GetStyleRuleCssText("p.note", rule), 0);
    EXPECT_EQ(rule, "display: inline;");
    // Placed before the first sheet, the earlier rule no longer wins.
    CHtmlElement first;
    ASSERT_EQ(document.CreateStyleSheet("", 0, first), 0);
    ASSERT_EQ(first.SetInnerText("p.note { display: table }"), 0);
    ASSERT_EQ(document.GetStyleRuleCssText("p.note", rule), 0);
    EXPECT_EQ(rule, "display: inline;");
}
