// Script text for the reading page: every value reaches the page's function as itself, whatever it
// holds, and none runs as script.

#include "reader/view/PageScript.h"
#include "tests/reader/support/ReaderTest.h"

#include <QJsonDocument>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{

// Gives each test a live page whose function take() writes down what it was called with, so that a
// script text is checked by running it.
class PageScriptTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // Comes before the scripts, as a new document would drop what they set on the window. The
        // title is a mark: a text that ran as script would change it.
        m_page.mainFrame()->setHtml("<html><head><title>kept</title></head><body></body></html>");
        frame()->evaluateJavaScript("window.ran = false; window.take = function () {"
                                    " window.got = JSON.stringify(Array.prototype.slice.call(arguments)); return true; };");
    }

    QWebFrame *frame() { return m_page.mainFrame(); }

    // What the page's function received, as JSON text; empty when the call did not run.
    QString received(const QVariantList &arguments)
    {
        // Clears the last result, so that a call that fails to run cannot pass with the one before
        // it.
        frame()->evaluateJavaScript("window.got = '';");
        if (!frame()->evaluateJavaScript(pagescript::call("take", arguments)).toBool())
            return {};
        return frame()->evaluateJavaScript("window.got").toString();
    }

    QWebPage m_page;
};

TEST_F(PageScriptTest, TextsArriveAsThemselvesAndRunNothing)
{
    // Several texts would close the quotes or the argument list if they were pasted in raw; others
    // hold characters that can end a line or a string. NUL is joined on as a QChar, because a
    // plain literal would end there.
    const QString texts[] = {
        "3_5",
        "1);document.title='x';window.ran=true;(0",
        "');document.title='x';window.ran=true;('",
        "\");document.title='x';window.ran=true;(\"",
        "back\\slash\\\");window.ran=true;//",
        QString("line\nbreak\rand\ttab") + QChar(0x2028) + "separator" + QChar(0x2029) + "end",
        "</script><script>window.ran=true</script>",
        QString("nul") + QChar(0) + QChar(0x1f) + "控制",
        QString(),
        "中文与 emoji \U0001F600",
    };
    for (const QString &text : texts)
    {
        const QString got = received({text});
        // Even the null string arrives as a list with one empty text, so an empty result means
        // that the call did not run.
        ASSERT_FALSE(got.isEmpty()) << text.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(got.toUtf8()).toVariant().toList().value(0).toString(), text)
            << text.toStdString();
    }
    EXPECT_EQ(frame()->evaluateJavaScript("document.title").toString(), "kept");
    EXPECT_FALSE(frame()->evaluateJavaScript("window.ran").toBool());
}

TEST_F(PageScriptTest, NumbersFlagsRecordsAndListsKeepTheirKind)
{
    // The map hands out its keys sorted, so Note comes before RUID in the expected text whatever
    // the order here.
    const QVariantMap record{{"RUID", "1);window.ran=true;(0"},
                             {"Note", QString("a") + QChar(0x2028) + "b"},
                             {"StartParam", 3}};
    const QString got = received({42, -7, true, 1.5, record, QVariantList{"x", 2}});
    EXPECT_EQ(got, QString::fromUtf8(R"([42,-7,true,1.5,{"Note":"a)") + QChar(0x2028) +
                       R"(b","RUID":"1);window.ran=true;(0","StartParam":3},["x",2]])");
    EXPECT_FALSE(frame()->evaluateJavaScript("window.ran").toBool());
    // A null string becomes an empty script string and not null, so the function still receives
    // text.
    EXPECT_EQ(pagescript::call("book.addLine", {QString(), "o"}), R"(book.addLine("","o"))");
    EXPECT_EQ(pagescript::call("getNoteRect"), "getNoteRect()");
}

} // namespace
