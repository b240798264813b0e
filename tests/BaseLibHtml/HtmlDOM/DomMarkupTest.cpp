// An element's markup as a whole: attributes from its start tag, attribute texts and copies, style
// rules moved inline, and links written back resolved.

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlMarkup.h"
#include "tests/support/HtmlTestPage.h"

#include <gtest/gtest.h>

using testsupport::HtmlTestPage;

// Checks how an element's attributes and styles are read from markup, copied, moved inline and
// written back. The first test runs the text parser on bare strings and needs no page. The others
// load one page whose elements are built to be confused with each other, such as a child with its
// own title, and call the element wrapper's markup methods. Results are mostly read back by
// script, because that shows what ended up in the page.
TEST(DomMarkupText, AttributesComeFromTheStartTagOnly)
{
    // One parser input with its expected outcome. The value is not compared when found is false.
    struct Case
    {
        const char *markup;
        const char *name;
        bool found;
        const char *value;
    };
    // The cases cover entity decoding (&lt;2&gt; becomes <2>), names in another case, unquoted
    // values, spaces around the equals sign, an attribute without a value, and a ">" inside quotes
    // that must not end the tag. A tag that is never closed yields nothing.
    const Case cases[] = {
        {R"(<a href="x.htm?a=1&amp;b=&lt;2&gt;">t</a>)", "href", true, "x.htm?a=1&b=<2>"},
        {R"(<a title='say &quot;hi&quot;'>t</a>)", "title", true, "say \"hi\""},
        {R"(<a TITLE="up">t</a>)", "title", true, "up"},
        {R"(<input value=plain>)", "value", true, "plain"},
        {R"(<input value = spaced name="n">)", "value", true, "spaced"},
        {R"(<input disabled name="n">)", "disabled", true, ""},
        // A longer name that ends or begins with the name is another attribute.
        {R"(<div data-title="no" titles="no">t</div>)", "title", false, ""},
        // Values of child elements and text are not the element's.
        {R"(<div id="d"><span title="child">title="text"</span></div>)", "title", false, ""},
        {R"(<div id="d" title="a>b">t</div>)", "title", true, "a>b"},
        {R"(<div id="d)", "id", false, ""},
        {"", "id", false, ""},
    };
    for (const Case &c : cases)
    {
        // Preset so that a miss can be told from a hit with an empty value: after a miss the
        // argument still reads "kept".
        std::string value = "kept";
        EXPECT_EQ(htmlmarkup::AttributeFromStartTag(c.markup, c.name, value), c.found) << c.markup;
        EXPECT_EQ(value, c.found ? c.value : "kept") << c.markup;
    }
}

namespace
{
class DomMarkupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.LoadHtml(QString::fromUtf8(
            "<html><head><style>td { color: red } .head { font-weight: bold } span.mark { color: green }</style></head>"
            "<body><div id='src' title='t &amp; u' style='width: 10px' disabled class='k'><span "
            "title='inner'>s</span></div>"
            "<input id='in' value='v' disabled class='c'><input id='copy'>"
            "<table><tr><td id='cell' class='head' style='height: 5px'><span id='m' "
            "class='mark'>m</span></td></tr></table>"
            "<div id='links'><img id='img' src='pic.png'><p><a id='a' href='page.htm'>a</a></p></div></body></html>")));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
    }
    // Gives a reference that stays valid for the whole test. The wrappers live behind unique_ptr,
    // so growing the vector moves the pointers and not the wrappers. A failed lookup is reported,
    // but the unbound wrapper is still returned.
    CHtmlElement &Element(const char *id)
    {
        elements.emplace_back(std::make_unique<CHtmlElement>());
        EXPECT_EQ(document.GetElementByID(id, *elements.back()), 0) << id;
        return *elements.back();
    }
    std::string Run(const QString &script) { return page.Run(script).toString().toStdString(); }

    HtmlTestPage page;
    CHtmlDocument document;
    std::vector<std::unique_ptr<CHtmlElement>> elements;
};
} // namespace

TEST_F(DomMarkupTest, AttributeOfTheElementNotOfItsContent)
{
    std::string value;
    ASSERT_EQ(Element("src").GetAttributeFromOuterHTML("title", value), 0);
    EXPECT_EQ(value, "t & u");
    // The div has no src of its own. The image inside it has one, and finding that would be the
    // mistake this guards against.
    EXPECT_EQ(Element("links").GetAttributeFromOuterHTML("src", value), -1);
}

TEST_F(DomMarkupTest, AttributesTextAndCopies)
{
    std::string text;
    ASSERT_EQ(Element("in").GetAttributesText(text), 0);
    // The text keeps the order and form of the start tag, and disabled appears without a value.
    EXPECT_EQ(text, "id=\"in\" value=\"v\" disabled class=\"c\"");
    // Ids are copied too, so the target is found by its place.
    CHtmlElement &copy = Element("copy");
    // The target is looked up before copying, since the copied id replaces its own. The second
    // copy overwrites id and class, so they end as "in" and "c", while width and title remain from
    // the first because the second source has neither.
    ASSERT_EQ(Element("src").CopyAttributesTo(copy), 0);
    ASSERT_EQ(Element("in").CopyAttributesTo(copy), 0);
    const QString target = QStringLiteral("document.getElementsByTagName('input')[1].");
    EXPECT_EQ(Run(target + QStringLiteral("style.width")), "10px");
    EXPECT_TRUE(page.Run(target + QStringLiteral("disabled")).toBool());
    EXPECT_EQ(Run(target + QStringLiteral("className")), "c");
    EXPECT_EQ(Run(target + QStringLiteral("title")), "t & u");
    EXPECT_EQ(Run(target + QStringLiteral("id")), "in");
}

TEST_F(DomMarkupTest, StyleRulesMoveInline)
{
    // Covers the cell and the span inside it. The cell gains the colour from the td rule and the
    // weight from its class, and keeps its own height. The class names are emptied once their
    // rules are inline.
    ASSERT_EQ(Element("cell").InlineCssRules(1), 0);
    const std::string cell = Run(QStringLiteral("document.getElementById('cell').style.cssText"));
    // The order of the declarations is left open, so each one is searched for separately.
    EXPECT_NE(cell.find("color: red"), std::string::npos) << cell;
    EXPECT_NE(cell.find("font-weight: bold"), std::string::npos) << cell;
    EXPECT_NE(cell.find("height: 5px"), std::string::npos) << cell;
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('cell').className")), "");
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('m').style.color")), "green");
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('m').className")), "");
}

TEST_F(DomMarkupTest, LinksAreWrittenBackResolved)
{
    // With 0 the image nested in the element keeps its relative address. With 1 the call reaches
    // descendants, including the link one level deeper inside the paragraph.
    ASSERT_EQ(Element("links").RewriteLinkAttributes(0), 0);
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('img').getAttribute('src')")), "pic.png");
    ASSERT_EQ(Element("links").RewriteLinkAttributes(1), 0);
    // Read with getAttribute because the src property would give the resolved address even if
    // nothing had been rewritten.
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('img').getAttribute('src')")), "http://sys.test/pic.png");
    EXPECT_EQ(Run(QStringLiteral("document.getElementById('a').getAttribute('href')")), "http://sys.test/page.htm");
}
