// Books written from plain text (Latin, Chinese and both) and synthetic books read cleanly on the page:
// every line is drawn inside the page's box, no glyph over another or under a hyphen, no Latin word
// letter-spaced, no line opened by closing punctuation, a hyphen or a word gap, Latin lines broken at
// word gaps (a hyphen only where a word too long to keep whole goes on). Measured on the page itself, in
// one- and two-page modes, with screenshots.

#include "reader/view/MyWebView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReflowPageColumns.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The first entry is the heading and the rest are body paragraphs; makeBook tells them apart by
// index, so the title has to stay first. The text brings in the cases kLineCheck looks for: a
// hyphen inside "well-known", a spaced hyphen that must not open a line, and
// "uncharacteristically", whose 20 letters put it above the 12 up to which a broken word is
// reported.
const char *const kLatin[] = {
    "The Little Lighthouse",
    "On a rock at the edge of the bay stood a lighthouse no taller than a fisherman's hut.",
    "Every evening it turned its small lamp toward the sea and counted the boats coming home from Alexandria. "
    "When the wind rose, it sang a quiet, well-known song to the gulls, and the gulls answered with their long, "
    "thin cries.",
    "Storms came and went, and the little light never once forgot a single boat. The keeper wrote every name "
    "in a thick book: Mary, Northern Star, Silver Fern, Evening Bell, and the little Wren.",
    "In winter the sea was grey and heavy, and the lamp burned from four in the afternoon until eight in the "
    "morning. Nobody in the village remembered a night without it - an uncharacteristically faithful light.",
};

// Text with no Latin letter or ASCII space, so nothing but the characters and their full-width
// punctuation decides where a line can end. A comma or stop pushed to the start of a line is
// reported by kLineCheck.
const char *const kChinese[] = {
    "春江花月夜",
    "春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！江流宛转绕芳甸，月照花林皆似霰。",
    "空里流霜不觉飞，汀上白沙看不见。江天一色无纤尘，皎皎空中孤月轮。江畔何人初见月？江月何年初照人？",
    "人生代代无穷已，江月年年望相似。不知江月待何人，但见长江送流水。白云一片去悠悠，青枫浦上不胜愁。",
    "谁家今夜扁舟子？何处相思明月楼？可怜楼上月裴回，应照离人妆镜台。玉户帘中卷不去，捣衣砧上拂还来。",
};

// The script changes inside the paragraphs, at a full-width mark or after a space. Such lines hold
// full-width and half-width glyphs side by side, which is where a wrong advance would show as
// overlapping glyphs or as letter-spaced Latin words.
const char *const kMixed[] = {
    "茶与 Tea",
    "茶叶的名字，常常来自它的产地。Green tea is steamed or pan-fired soon after picking，而红茶要完全发酵。",
    "Black tea is left to oxidise fully before it is dried, and the leaves turn dark and sweet. 乌龙茶介于两者之间，"
    "每一座茶园都有自己的做法。",
    "读书的时候泡一杯茶，and the afternoon goes by slowly，窗外的雨声也变得安静了。Oolong lies between the two.",
    "清晨的雾从山谷里升起，慢慢遮住了远处的村庄。Between the hills and the water, the day passes slowly; "
    "河水绕过石桥，流向看不见的地方。",
};

// Each line of the shown page against the page's box: a list of faults, empty when the page reads well.
const char kLineCheck[] = R"JS(
(function () {
    // A line's text as shown: a space cell (an empty inline block) reads as a word gap.
    function shownText(line) {
        var text = "";
        var walker = document.createTreeWalker(line, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, null, false);
        var node;
        while ((node = walker.nextNode()))
            if (node.nodeType === Node.TEXT_NODE)
                text += node.nodeValue;
            else if (node.tagName === "SPAN" && !node.firstChild && node.style.display === "inline-block")
                text += " ";
        return text;
    }
    var area = document.querySelector(".text-area");
    var box = area.getBoundingClientRect();
    var faults = [];
    var measured = 0;
    var range = document.createRange();
    var lines = area.querySelectorAll(".rowp");
    for (var i = 0; i < lines.length; ++i) {
        var line = lines[i];
        if (line.querySelector("img") || !line.textContent.length)
            continue;
        ++measured;
        range.selectNodeContents(line);
        var drawn = range.getBoundingClientRect();
        var right = drawn.right;
        var hyphenRect = null;
        var hyphen = line.querySelector(".hyphen");
        if (/\bsplit\b/.test(line.className) !== (hyphen !== null))
            faults.push("line " + i + " marked split without its hyphen, or the other way round");
        if (hyphen) {
            var mark = hyphen.getBoundingClientRect();
            if (mark.width <= 0 || mark.left < range.getBoundingClientRect().left)
                faults.push("line " + i + " hyphen not drawn after the text");
            right = Math.max(right, mark.right);
            hyphenRect = mark;
        }
        if (drawn.left < box.left - 0.6 || right > box.left + area.clientWidth + 0.6)
            faults.push("line " + i + " drawn " + drawn.left.toFixed(1) + ".." + right.toFixed(1) + " outside " +
                        box.left.toFixed(1) + ".." + (box.left + area.clientWidth).toFixed(1) + ": " +
                        line.textContent.substr(0, 30));
        if (/\bsplit\b/.test(line.className) && !/[A-Za-z0-9]$/.test(line.textContent))
            faults.push("line " + i + " hyphenated after a word: " + line.textContent.substr(-20));
        var opening = shownText(line).replace(/^\s+/, "");
        if (i > 0 && /^[\uFF0C\u3002\u3001\uFF1B\uFF1A\uFF01\uFF1F\uFF09\u300D,.;:!?)\-]/.test(opening))
            faults.push("line " + i + " opens with " + opening.charAt(0));
        // Where the next line goes on with this one's paragraph, a word is broken only when it is too
        // long to be kept whole, in pieces of two letters or more, and then with a hyphen.
        var next = line.nextElementSibling;
        if (next && !/\blast\b/.test(line.className) && next.style.textIndent === "0px" && !next.querySelector("img")) {
            var head = /[A-Za-z0-9]*$/.exec(shownText(line))[0];
            var tail = /^[A-Za-z0-9]*/.exec(shownText(next))[0];
            if (head.length && tail.length) {
                if (!hyphen)
                    faults.push("line " + i + " breaks a word without a hyphen: " + head + "|" + tail);
                if (head.length + tail.length <= 12 || head.length < 2 || tail.length < 2)
                    faults.push("line " + i + " breaks a word: " + head + "|" + tail);
            }
        }
        var walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT, null, false);
        var previous = null;
        var inked = false;
        var node;
        while ((node = walker.nextNode())) {
            for (var k = 0; k < node.nodeValue.length; ++k) {
                range.setStart(node, k);
                range.setEnd(node, k + 1);
                var glyph = range.getBoundingClientRect();
                if (glyph.width <= 0)
                    continue;
                if (!inked && node.nodeValue.charAt(k) !== " ") {
                    inked = true;
                    var gap = glyph.left - box.left - parseFloat(window.getComputedStyle(line).textIndent);
                    if (gap > 1.5)
                        faults.push("line " + i + " opens with a gap of " + gap.toFixed(1));
                }
                // The rectangle of one character is snapped out to whole pixels: neighbours may share one.
                if (previous && glyph.left < previous.right - 1.01)
                    faults.push("line " + i + " glyph '" + node.nodeValue.charAt(k) + "' over the one before by " +
                                (previous.right - glyph.left).toFixed(1));
                previous = glyph;
            }
            var holder = node.parentNode;
            if (/[A-Za-z]{2}/.test(node.nodeValue)) {
                var spacing = window.getComputedStyle(holder).letterSpacing;
                if (spacing !== "normal" && parseFloat(spacing) !== 0)
                    faults.push("line " + i + " Latin letter-spaced " + spacing + ": " + node.nodeValue.substr(0, 20));
            }
        }
        if (hyphenRect && previous && hyphenRect.left < previous.right - 1.01)
            faults.push("line " + i + " hyphen over the glyph before by " + (previous.right - hyphenRect.left).toFixed(1));
    }
    return JSON.stringify({lines: measured, faults: faults});
})()
)JS";

// A test gets a book file, from makeBook or from the synthetic generator, and hands its path to
// checkPages, which opens it in a real ReadWidget and runs kLineCheck inside the shown page. The
// script returns its faults as JSON text, and each of them becomes a separate test failure, so one
// run lists all the bad lines it met instead of stopping at the first.
class QvbfLinesTest : public readertest::ReaderTest
{
protected:
    // Writes the paragraphs as plain text and the book through qvbf-make; its path, empty on failure.
    QString makeBook(const QString &name, const char *const *texts, int count)
    {
        // The two files inside the folder have fixed names, so the name given by the test is what
        // keeps one book from overwriting another. That is why the reach test passes a name of its
        // own although it uses the Latin text again.
        const QString folder = QString::fromStdString(WorkPath(name.toStdString()));
        QDir().mkpath(folder);
        QJsonArray paragraphs;
        // The body is repeated to fill enough pages for the turns in checkPages, while the heading
        // goes in once. With count 5 this gives 1 + 16 * 4 = 65 paragraphs: repeat 0 appends all
        // five, and the 15 later rounds skip index 0.
        for (int repeat = 0; repeat < 16; ++repeat)
            for (int i = 0; i < count; ++i)
                if (repeat == 0 || i > 0)
                    paragraphs.append(
                        QJsonObject{{"text", QString::fromUtf8(texts[i])}, {"style", i == 0 ? "1" : "t"}});
        QFile description(folder + "/book.json");
        description.open(QIODevice::WriteOnly);
        description.write(QJsonDocument(QJsonObject{{"paragraphs", paragraphs}}).toJson());
        // Closing flushes the description to disk. It has to happen before qvbf-make starts, since
        // that is another process and sees just what has been written out.
        description.close();
        const QString path = folder + "/book.qvbf";
        QProcess make;
        make.start(QString::fromUtf8(PROGRAM_FOLDER) + "/qvbf-make", {"--out", path, "--from", folder + "/book.json"});
        // The condition groups as (finished and exit code 0) ? path : empty. A tool that cannot be
        // started or runs past 60 seconds makes waitForFinished return false, so the caller's
        // check for an empty path covers these cases as well as a reported error.
        return make.waitForFinished(60000) && make.exitCode() == 0 ? path : QString();
    }

    // Waits until the spy holds at least one page-shown signal for each column expected, then
    // empties it for the next step. Call it once after each action that shows pages: a skipped
    // call would leave signals behind that satisfy the following wait too early.
    bool waitForPages(QSignalSpy &shown, int columns)
    {
        // The loop tests the count and not the result of wait(), because a signal may have come
        // before this call and is already in the spy. wait() returns early when a signal arrives;
        // 200 rounds of 100 ms put the limit at about 20 seconds.
        for (int round = 0; round < 200 && shown.count() < columns; ++round)
            shown.wait(100);
        // The result is taken before clear(), which would set the count to zero. Events are
        // processed in between so that signals already on their way are dropped here and not
        // counted for the next page turn.
        const bool done = shown.count() >= columns;
        QApplication::processEvents();
        shown.clear();
        return done;
    }

    void checkBook(const QString &name, const char *const *texts, int count)
    {
        // An ASSERT in a helper leaves just that helper, not the test that called it. Here nothing
        // follows the failed check, so a book that could not be made ends the test without opening
        // a view.
        const QString path = makeBook(name, texts, count);
        ASSERT_FALSE(path.isEmpty());
        checkPages(name, path, QString::fromUtf8(texts[0]));
    }

    // The faults of every column shown, after the screenshot, from the page firstPage on; a column shows
    // more than fewestLines lines of text.
    void checkPages(const QString &name, const QString &path, const QString &title, int firstPage = 0,
                    int fewestLines = 5)
    {
        ReadWidget view(QString(), name);
        view.resize(1400, 860);
        view.setBookName(title);
        view.show();
        // The spy is connected before openBook, so the signal for the first page is counted even
        // if it is sent during that call.
        QSignalSpy shown(&view, &ReadWidget::signal_pageShown);
        // The paging is read from the same file that is opened next and is set beforehand, so the
        // first layout already works with it.
        view.setPaging(BookDocumentFactory::pagingOf(path));
        ASSERT_TRUE(view.openBook(path, nullptr));
        ASSERT_TRUE(waitForPages(shown, 1));
        // Turns forward one page at a time, waiting for each. A firstPage of 4 means four turns,
        // and the checks start at the page with index 4.
        for (int page = 0; page < firstPage; ++page)
        {
            view.on_next_slot();
            ASSERT_TRUE(waitForPages(shown, 1));
        }
        // Both modes run on the same view, so double mode starts from the place where one-page
        // mode stopped, and the switch between the modes is exercised too. Single mode must come
        // first, because the view opens in it.
        for (const bool twoPages : {false, true})
        {
            if (twoPages)
            {
                // Switching shows a page in each column, hence the wait for two signals. With one,
                // the right column could be measured before its page is there.
                view.on_switchDouble_slot(true);
                ASSERT_TRUE(waitForPages(shown, 2));
            }
            for (int turn = 0; turn < 2; ++turn)
            {
                const QString mode = twoPages ? QStringLiteral("two-pages") : QStringLiteral("one-page");
                // The picture is saved before the lines are measured, so it exists for a page with
                // faults as well. A book leaves four of them, for example
                // qvbf-lines-latin-one-page-1 and -2, then the same pair for two-pages.
                EXPECT_FALSE(readertest::saveScreenshot(
                                 view, QStringLiteral("qvbf-lines-%1-%2-%3").arg(name, mode).arg(turn + 1))
                                 .isEmpty());
                for (int column = 0; column < (twoPages ? 2 : 1); ++column)
                {
                    QWebFrame *frame = view.columns().pageView(column)->page()->mainFrame();
                    // The script returns a string, which is parsed here. If it fails to run, the
                    // string is empty and the parsed object has no keys, so the line count below
                    // reads as 0.
                    const QJsonObject result =
                        QJsonDocument::fromJson(
                            frame->evaluateJavaScript(QString::fromUtf8(kLineCheck)).toString().toUtf8())
                            .object();
                    // This guards the fault list: a page without measured lines has no faults and
                    // would otherwise pass. As the comparison is strict, even a fewestLines of 0
                    // asks for one line of text, and a script that did not run fails here.
                    EXPECT_GT(result.value("lines").toInt(), fewestLines)
                        << name.toStdString() << " " << mode.toStdString();
                    // The number after "page" in the message is the turn, 0 or 1, not a page
                    // number of the book. Turn 0 goes with the screenshot whose name ends in 1.
                    for (const QJsonValue &fault : result.value("faults").toArray())
                        ADD_FAILURE() << name.toStdString() << " " << mode.toStdString() << " page " << turn
                                      << " column " << column << ": " << fault.toString().toStdString();
                }
                // The view is turned between the two looks but not after the second, so the next
                // mode begins on the page just checked.
                if (turn == 0)
                {
                    view.on_next_slot();
                    ASSERT_TRUE(waitForPages(shown, twoPages ? 2 : 1));
                }
            }
        }
    }
};

TEST_F(QvbfLinesTest, LatinTextFillsItsLinesWithinThePage)
{
    // The array reaches makeBook as a plain pointer, so its length is passed by hand. A paragraph
    // added to kLatin is left out of the book until this 5 is raised, and a number above the
    // array's length would read past its end.
    checkBook(QStringLiteral("latin"), kLatin, 5);
}

// With no Latin letters in the text, the word-break and letter-spacing checks have nothing to
// report. What counts here is the page box, glyph overlap, a gap at the start of a line and lines
// opened by closing punctuation.
TEST_F(QvbfLinesTest, ChineseTextFillsItsLinesWithinThePage)
{
    checkBook(QStringLiteral("chinese"), kChinese, 5);
}

// Here the checks for both scripts apply, often to the same line. Letter-spacing is judged per
// text node that holds two Latin letters in a row, so spaced Chinese characters beside a Latin
// word are no fault as long as they sit in a node of their own.
TEST_F(QvbfLinesTest, MixedTextFillsItsLinesWithinThePage)
{
    checkBook(QStringLiteral("mixed"), kMixed, 5);
}

// qvbf-make's synthetic book mixes Chinese and Latin text, punctuation, inline runs, remarks and pictures.
TEST_F(QvbfLinesTest, SyntheticBookFillsItsLinesWithinThePage)
{
    const QString path = QString::fromStdString(WorkPath("synthetic.qvbf"));
    // Asserted, because checkPages has no use for a path without a book behind it.
    ASSERT_TRUE(readertest::makeSyntheticBook(path, 400, 7));
    // Its pages may hold large pictures and few lines.
    checkPages(QStringLiteral("synthetic"), path, QStringLiteral("synthetic"), 4, 0);
}

// A book's Latin text is written in half-width blocks: a line of it holds about twice as many letters as
// a line of Chinese holds characters, so it reaches across the page.
TEST_F(QvbfLinesTest, LatinLinesReachAcrossThePage)
{
    // The view is set up by hand here instead of through checkPages, since one measurement on the
    // first page in single mode is enough. The window has the same 1400 by 860 size as there.
    const QString path = makeBook(QStringLiteral("reach"), kLatin, 5);
    ASSERT_FALSE(path.isEmpty());
    ReadWidget view(QString(), QStringLiteral("reach"));
    view.resize(1400, 860);
    view.show();
    QSignalSpy shown(&view, &ReadWidget::signal_pageShown);
    view.setPaging(BookDocumentFactory::pagingOf(path));
    ASSERT_TRUE(view.openBook(path, nullptr));
    ASSERT_TRUE(waitForPages(shown, 1));
    QWebFrame *frame = view.columns().pageView(0)->page()->mainFrame();
    const double filled = frame
                              ->evaluateJavaScript(R"JS(
        (function () {
            var area = document.querySelector(".text-area");
            var lines = area.querySelectorAll(".rowp");
            var widest = 0;
            var range = document.createRange();
            for (var i = 0; i < lines.length; ++i) {
                range.selectNodeContents(lines[i]);
                widest = Math.max(widest, range.getBoundingClientRect().right - area.getBoundingClientRect().left);
            }
            return widest / area.clientWidth;
        })())JS")
                              .toDouble();
    // This is the lower bound; kLineCheck holds the upper one. In an area 800 pixels wide, some
    // line must end beyond pixel 760. Letters laid out at full width would fill a line after about
    // half as many of them and, drawn at their real width, stop well short of that.
    EXPECT_GT(filled, 0.95);
}

} // namespace
