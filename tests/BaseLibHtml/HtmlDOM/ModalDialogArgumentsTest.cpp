// A page's modal dialog: its page finds the caller's arguments (a text, or a live object by its number) as
// window.dialogArguments, and the caller gets the page's returnValue back as a value.

#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

TEST(ModalDialogArgumentsTest, ThePageReadsTheArgumentsAndItsReturnValueComesBack)
{
    // Both dialogs below show the same answer page. It puts typeof in front of the arguments, so
    // the returned text tells a string from a number as well as carrying the value.
    htmlwndtest::LoopbackPages pages;
    pages.AddPage("/opener.htm", "<html><body>借阅</body></html>");
    // The arguments are read by a script in the head, so they must be in place before the page's
    // body is parsed, not just by the time it has loaded. The page closes itself 300 ms after its
    // load event, which ends the dialog without any help from the test.
    pages.AddPage("/answer.htm", "<html><head><script>"
                                 "var seen = typeof dialogArguments + ':' + dialogArguments;"
                                 "window.onload = function(){ setTimeout(function(){"
                                 " returnValue = '收到 ' + seen; window.close(); }, 300); };"
                                 "</script></head><body>确认</body></html>");
    CHtmlWnd opener;
    ASSERT_EQ(opener.Create(QRect(0, 0, 300, 200)), 0);
    // The spy is connected before the navigation starts, so the signal cannot come before anyone
    // listens.
    QSignalSpy finished(opener.GetPage(), &QWebPage::loadFinished);
    opener.Navigate2(pages.Url("/opener.htm"));
    ASSERT_TRUE(finished.wait(10000));
    CHtmlWindow window;
    ASSERT_EQ(window.AttachFrame(opener.GetPage()->mainFrame()), 0);
    // ShowModalDialog does not return until its dialog ends, so a page that failed to close itself
    // would hang the test. Timers still fire inside the dialog's event loop, and this one ends the
    // loop of any modal window it finds. It is not single-shot, so it covers the later dialogs
    // too.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<CHtmlWnd *>(widget); shown != nullptr && shown->IsModal())
                shown->EndModalLoop(-99);
    });
    guard.start(30000);

    // Held until the end of the test, so the object is still alive when its number is looked up
    // for the comparison after the dialog has closed.
    const RefPtr<CBase> reader = MakeRef<CBase>();
    QVariant result;
    EXPECT_EQ(window.ShowModalDialog(pages.Url("/answer.htm"), "三本书", "dialogHeight:200", &result), 0);
    EXPECT_EQ(htmltext::FromQString(result.toString()), "收到 string:三本书");
    // The argument is now an object instead of a text. The page sees a plain number, the same one
    // that HandleOf gives for the object.
    EXPECT_EQ(window.ShowModalDialog(pages.Url("/answer.htm"), reader.Get(), "dialogHeight:200", &result), 0);
    EXPECT_EQ(htmltext::FromQString(result.toString()),
              "收到 number:" + std::to_string(CHandleTable::HandleOf(reader.Get())));
    // Without an open page there is no dialog.
    CHtmlWindow unbound;
    // The variant still holds the answer of the dialog before, so finding it invalid afterwards
    // shows that a call without a page clears it as well as returning -1.
    EXPECT_EQ(unbound.ShowModalDialog(pages.Url("/answer.htm"), "x", "", &result), -1);
    EXPECT_FALSE(result.isValid());
}

// The returnValue comes back as the value the page left, whatever its kind: a -1 is the page's answer,
// not a failure of the dialog, and an object keeps its members.
TEST(ModalDialogArgumentsTest, TheReturnValueComesBackAsAValueOfItsKind)
{
    htmlwndtest::LoopbackPages pages;
    pages.AddPage("/opener.htm", "<html><body>借阅</body></html>");
    // The value is pasted into the script as JavaScript source, not as a quoted text: "-1" makes
    // the page return the number -1, and "undefined" makes it return nothing at all.
    const auto answering = [](const char *value) {
        return std::string("<html><head><script>window.onload = function(){ setTimeout(function(){"
                           " returnValue = ") +
               value + "; window.close(); }, 200); };</script></head><body>确认</body></html>";
    };
    pages.AddPage("/minus.htm", answering("-1"));
    // The title is written in JavaScript escapes, which the page's script engine turns into the
    // two characters compared below. The bytes served are therefore plain ASCII and agree with the
    // utf-8 charset named here.
    pages.AddFile("/object.htm", "text/html; charset=utf-8",
                  answering("{title: '\\u4e09\\u4f53', count: 3, tags: ['sf', 2], lent: true}"));
    pages.AddPage("/none.htm", answering("undefined"));
    CHtmlWnd opener;
    ASSERT_EQ(opener.Create(QRect(0, 0, 300, 200)), 0);
    QSignalSpy finished(opener.GetPage(), &QWebPage::loadFinished);
    opener.Navigate2(pages.Url("/opener.htm"));
    ASSERT_TRUE(finished.wait(10000));
    CHtmlWindow window;
    ASSERT_EQ(window.AttachFrame(opener.GetPage()->mainFrame()), 0);
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<CHtmlWnd *>(widget); shown != nullptr && shown->IsModal())
                shown->EndModalLoop(-99);
    });
    // The same guard as in the test above: it ends a dialog whose page does not close itself.
    guard.start(30000);

    QVariant result;
    // The return code and the page's answer travel apart: the call gives 0 for a dialog that ran,
    // while -1 arrives in the variant.
    EXPECT_EQ(window.ShowModalDialog(pages.Url("/minus.htm"), "", "dialogHeight:200", &result), 0);
    EXPECT_EQ(result, QVariant(-1));

    EXPECT_EQ(window.ShowModalDialog(pages.Url("/object.htm"), "", "dialogHeight:200", &result), 0);
    // Checked before the members, because toMap on a variant that cannot be converted gives an
    // empty map and the comparisons below would then hide what really came back.
    ASSERT_EQ(result.userType(), QMetaType::QVariantMap) << result.toString().toStdString();
    const QVariantMap book = result.toMap();
    EXPECT_EQ(book.value(QStringLiteral("title")), QVariant(QStringLiteral("三体")));
    EXPECT_EQ(book.value(QStringLiteral("count")), QVariant(3));
    EXPECT_EQ(book.value(QStringLiteral("lent")), QVariant(true));
    EXPECT_EQ(book.value(QStringLiteral("tags")), QVariant(QVariantList{QStringLiteral("sf"), 2}));

    // Filled beforehand, so an invalid variant at the end proves that the call cleared it and did
    // not merely leave it alone.
    result = QStringLiteral("earlier");
    EXPECT_EQ(window.ShowModalDialog(pages.Url("/none.htm"), "", "dialogHeight:200", &result), 0);
    EXPECT_FALSE(result.isValid());
}
