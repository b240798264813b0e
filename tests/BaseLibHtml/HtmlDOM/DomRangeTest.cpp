// Text ranges over the selection of editable content, the font-size command, and control ranges.

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlSelection.h"
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"
#include "tests/support/HtmlTestPage.h"

#include <QVariant>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

using testsupport::HtmlTestPage;

namespace
{
// Selects content by script, takes the selection over as a range wrapper, edits through it and
// checks the resulting markup in the page. A test calls Load with its own body, which also
// attaches the document, and then Select, because the range is taken from the page's current
// selection. Text selections give text ranges and selected objects give control ranges, and asking
// for the wrong kind fails. The last test runs editing commands through the document and undoes
// and redoes one of them.
class DomRangeTest : public testing::Test
{
protected:
    // Can be called again within a test: the document is then attached to the frame once more for
    // the new content.
    void Load(const char *body)
    {
        ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body>%1</body></html>").arg(QString::fromUtf8(body))));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
    }
    // Selects the element's text (or the characters [from, to) of its first text node).
    void Select(const char *id, int from = -1, int to = -1)
    {
        // With the default -1 the whole content is selected. Otherwise the offsets count
        // characters in the element's first child, which has to be a text node. The old ranges are
        // removed first, so that the new one replaces the selection. The id goes into a quoted
        // script string and must not contain a single quote.
        page.Run(QStringLiteral(
                     "(function(){var e=document.getElementById('%1'),r=document.createRange();"
                     "if(%2<0)r.selectNodeContents(e);else{r.setStart(e.firstChild,%2);r.setEnd(e.firstChild,%3);}"
                     "var s=getSelection();s.removeAllRanges();s.addRange(r);})()")
                     .arg(QLatin1String(id))
                     .arg(from)
                     .arg(to));
    }
    QString Html(const char *id)
    {
        return page.Run(QStringLiteral("document.getElementById('%1').innerHTML").arg(QLatin1String(id))).toString();
    }
    // Returns the number as text, so expectations compare against strings. The selector sits
    // inside single quotes in the script and must not contain any itself.
    QString Count(const char *selector)
    {
        return page.Run(QStringLiteral("String(document.querySelectorAll('%1').length)").arg(QLatin1String(selector)))
            .toString();
    }

    HtmlTestPage page;
    CHtmlDocument document;
};
} // namespace

TEST_F(DomRangeTest, FontSizeOfTheSelectionBecomesOneCssSize)
{
    Load("<div id='ed' contenteditable='true'>xx abc yy</div>");
    // In "xx abc yy" the characters from 3 up to but not including 6 are "abc".
    Select("ed", 3, 6);
    CHtmlTxtRange range;
    ASSERT_EQ(document.GetSelectionTextRange(range), 0);
    std::string text;
    ASSERT_EQ(range.GetText(text), 0);
    EXPECT_EQ(text, "abc");
    // Leaves one font element around the selected text, carrying the size as a style and no size
    // attribute.
    EXPECT_EQ(range.SetFontSize("12pt"), 0);
    EXPECT_EQ(Count("#ed font"), "1") << Html("ed").toStdString();
    EXPECT_EQ(Count("#ed font[size]"), "0");
    EXPECT_EQ(page.Run(QStringLiteral("document.querySelector('#ed font').style.fontSize")).toString(), "12pt");
    EXPECT_EQ(page.Run(QStringLiteral("document.querySelector('#ed font').textContent")).toString(), "abc");
}

TEST_F(DomRangeTest, SizesInsideTheSelectionGoAndBareFontsDissolve)
{
    // The content mixes nested fonts with nothing but a size, a font that also has a colour, and a
    // span with a size in its style. The old sizes all have to go, while the coloured font must
    // survive because it still carries something.
    Load("<div id='ed' contenteditable='true'>a<font size='2'>b<font size='3'>c</font></font>"
         "<font color='red' size='4'>d</font><span style='font-size: 30px'>e</span>f</div>");
    Select("ed");
    CHtmlTxtRange range;
    ASSERT_EQ(document.GetSelectionTextRange(range), 0);
    EXPECT_EQ(range.SetFontSize("9pt"), 0);
    const std::string html = Html("ed").toStdString();
    EXPECT_EQ(Count("#ed font[size]"), "0") << html;
    EXPECT_EQ(Count("#ed font[color]"), "1") << html;
    EXPECT_EQ(page.Run(QStringLiteral("document.querySelector('#ed span').style.fontSize")).toString(), "") << html;
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('ed').textContent")).toString(), "abcdef");
    // Every character of the selection sits in an element carrying the size.
    EXPECT_EQ(page.Run(QStringLiteral(
                           "(function(){var w=document.createTreeWalker(document.getElementById('ed'),4),n,bad=0;"
                           "while((n=w.nextNode())){var p=n.parentNode,ok=false;for(;p&&p.id!=='ed';p=p.parentNode)"
                           "if(p.style.fontSize==='9pt')ok=true;if(!ok)bad++;}return String(bad);})()"))
                  .toString(),
              "0")
        << html;
}

TEST_F(DomRangeTest, AFontHoldingTheSelectionTakesTheSizeItself)
{
    Load("<div id='ed' contenteditable='true'>a<font id='f' size='3' face='serif'>bc<font "
         "size='2'>d</font></font>e</div>");
    // The selection is the content of the outer font, so that font takes the size and no second
    // one is wrapped around it. The inner font had nothing but its size and dissolves, which
    // leaves one font with the text "bcd".
    Select("f");
    CHtmlTxtRange range;
    ASSERT_EQ(document.GetSelectionTextRange(range), 0);
    EXPECT_EQ(range.SetFontSize("20px"), 0);
    const std::string html = Html("ed").toStdString();
    EXPECT_EQ(Count("#ed font"), "1") << html;
    EXPECT_EQ(Count("#ed font[size]"), "0") << html;
    EXPECT_EQ(page.Run(QStringLiteral("document.querySelector('#ed font').style.fontSize")).toString(), "20px") << html;
    EXPECT_EQ(page.Run(QStringLiteral("document.querySelector('#ed font').textContent")).toString(), "bcd") << html;
}

TEST_F(DomRangeTest, RangesMoveReadAndCompare)
{
    Load("<p id='p'>hello world</p><div id='ed' contenteditable='true'>one</div>");
    CHtmlElement p;
    ASSERT_EQ(document.GetElementByID("p", p), 0);
    Select("p");
    CHtmlTxtRange range;
    ASSERT_EQ(document.GetSelectionTextRange(range), 0);
    int moved = -5;
    // A move by 0 still collapses the range to its start. That is why extending the end by 5 below
    // gives "hello" and not the longer selection taken over from the page.
    ASSERT_EQ(range.Move("character", 0, moved), 0);
    EXPECT_EQ(moved, 0);
    ASSERT_EQ(range.MoveEnd("character", 5, moved), 0);
    EXPECT_EQ(moved, 5);
    std::string text;
    ASSERT_EQ(range.GetText(text), 0);
    EXPECT_EQ(text, "hello");
    CHtmlElement parent;
    ASSERT_EQ(range.GetParentElement(parent), 0);
    std::string id;
    ASSERT_EQ(parent.GetID(id), 0);
    EXPECT_EQ(id, "p");

    CHtmlTxtRange copy;
    ASSERT_EQ(range.Duplicate(copy), 0);
    int flag = 0;
    ASSERT_EQ(range.IsEqual(copy, flag), 0);
    // The flag reads the other way round from what its name suggests: 0 means equal and -1 means
    // different.
    EXPECT_EQ(flag, 0);
    // Collapsing the copy makes the two differ, which also shows that the duplicate is a range of
    // its own.
    copy.Collapse(1);
    ASSERT_EQ(range.IsEqual(copy, flag), 0);
    EXPECT_EQ(flag, -1);

    range.MoveToElementText(p.GetHTMLElement());
    ASSERT_EQ(range.GetHtmlText(text), 0);
    // The HTML of the range is the paragraph's content without its own tag.
    EXPECT_EQ(text, "hello world");

    CHtmlElement editable;
    ASSERT_EQ(document.GetElementByID("ed", editable), 0);
    range.MoveToElementText(editable.GetHTMLElement());
    // The paste target lies in editable content. The range covers "one", and the pasted markup
    // replaces it.
    ASSERT_EQ(range.PasteHTML(std::string("<b>two</b>")), 0);
    EXPECT_EQ(Html("ed"), "<b>two</b>");
    ASSERT_EQ(range.QueryCommandSupported("bold", flag), 0);
    // As with the comparison above, 0 stands for yes, here a supported command, and -1 for no.
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(range.QueryCommandSupported("noSuchCommand", flag), 0);
    EXPECT_EQ(flag, -1);
}

TEST_F(DomRangeTest, SelectionsGiveTheRangeOfTheirKind)
{
    Load("<div id='ed' contenteditable='true'>text <img id='pic' width='10' height='10'> <span id='s'>s</span></div>");
    Select("s");
    std::string type;
    ASSERT_EQ(document.GetSelectionType(type), 0);
    EXPECT_EQ(type, "Text");
    CHtmlControlRange control;
    // A text selection gives no control range, neither through the document nor through the
    // selection object below.
    EXPECT_EQ(document.GetSelectionControlRange(control), -1);
    CHtmlSelection selection;
    ASSERT_EQ(document.GetSelection(selection), 0);
    EXPECT_EQ(selection.CreateControlRange(control), -1);

    CHtmlElement editable;
    CHtmlElement picture;
    CHtmlElement span;
    ASSERT_EQ(document.GetElementByID("ed", editable), 0);
    ASSERT_EQ(document.GetElementByID("pic", picture), 0);
    ASSERT_EQ(document.GetElementByID("s", span), 0);
    // A control range made from an element starts empty. The picture can be added and the span is
    // refused, and the refusal does not count towards the length, which ends at 1.
    ASSERT_EQ(editable.CreateControlRange(control), 0);
    EXPECT_EQ(control.Add(span), -1);
    ASSERT_EQ(control.Add(picture), 0);
    int length = 0;
    ASSERT_EQ(control.GetLength(length), 0);
    EXPECT_EQ(length, 1);
    CHtmlElement parent;
    ASSERT_EQ(control.GetCommonParentElement(parent), 0);
    std::string id;
    ASSERT_EQ(parent.GetID(id), 0);
    // The common parent is the element around the picture, not the picture itself, even with a
    // single item.
    EXPECT_EQ(id, "ed");
    // Until this call the range exists apart from the page's selection. Selecting it turns the
    // selection type to "Control", and from then on the text range is the one refused.
    ASSERT_EQ(control.Select(), 0);
    ASSERT_EQ(document.GetSelectionType(type), 0);
    EXPECT_EQ(type, "Control");
    CHtmlTxtRange text;
    EXPECT_EQ(document.GetSelectionTextRange(text), -1);
    CHtmlControlRange again;
    ASSERT_EQ(document.GetSelectionControlRange(again), 0);
    CHtmlElement item;
    ASSERT_EQ(again.Item(0, item), 0);
    ASSERT_EQ(item.GetID(id), 0);
    EXPECT_EQ(id, "pic");
    // This selection object was taken while text was selected, yet it clears the current selection
    // of the picture.
    ASSERT_EQ(selection.Empty(), 0);
    ASSERT_EQ(document.GetSelectionType(type), 0);
    EXPECT_EQ(type, "None");
}

TEST_F(DomRangeTest, BrowserCommandsUndoAndRedoAnEdit)
{
    CHtmlDocument detached;
    QVariant out;
    // A document that was never attached has no browser page, so commands fail and do not crash.
    EXPECT_EQ(detached.GetWebBrowser(), nullptr);
    EXPECT_EQ(detached.ExecWB(15, 0, QVariant(), out), -1);

    Load("<div id='ed' contenteditable='true'>abc</div>");
    EXPECT_EQ(document.GetWebBrowser(), page.Frame()->page());
    Select("ed");
    int done = -1;
    // The typed text replaces the selected "abc", which gives the commands below one edit to work
    // on.
    ASSERT_EQ(document.ExecCommand("insertText", 0, "xyz", done), 0);
    ASSERT_EQ(Html("ed"), QStringLiteral("xyz"));
    // Command 15 takes the edit back, so "xyz" becomes "abc", and 16 applies it again. They have
    // to run in this order, since a redo needs an undo before it.
    EXPECT_EQ(document.ExecWB(15, 0, QVariant(), out), 0);
    EXPECT_EQ(Html("ed"), QStringLiteral("abc"));
    EXPECT_EQ(document.ExecWB(16, 0, QVariant(), out), 0);
    EXPECT_EQ(Html("ed"), QStringLiteral("xyz"));
    EXPECT_EQ(document.ExecWB(6, 0, QVariant(), out), -1) << "printing is not a page command here";

    // A command that takes a flag: with styleWithCSS on, bold is written as a style.
    Load("<div id='ed' contenteditable='true'>abc</div>");
    Select("ed");
    // The setting has to be on before the bold command runs, because it decides how that command
    // writes its result.
    ASSERT_EQ(document.ExecCommand("styleWithCSS", 0, true, done), 0);
    EXPECT_EQ(done, 0);
    ASSERT_EQ(document.ExecCommand("bold", 0, done), 0);
    EXPECT_TRUE(Html("ed").contains(QStringLiteral("font-weight"))) << Html("ed").toStdString();
}
