// A page's modal dialog: its page finds the caller's arguments (a text, or a live object by its number) as
// window.dialogArguments, and the caller gets the page's returnValue back.

#include "BaseLib/Core/HandleTable.h"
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
    htmlwndtest::LoopbackPages pages;
    pages.AddPage("/opener.htm", "<html><body>借阅</body></html>");
    pages.AddPage("/answer.htm", "<html><head><script>"
                                 "var seen = typeof dialogArguments + ':' + dialogArguments;"
                                 "window.onload = function(){ setTimeout(function(){"
                                 " returnValue = '收到 ' + seen; window.close(); }, 300); };"
                                 "</script></head><body>确认</body></html>");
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
    guard.start(30000);

    const RefPtr<CBase> reader = MakeRef<CBase>();
    std::string result;
    EXPECT_NE(window.ShowModalDialog(pages.Url("/answer.htm"), "三本书", "dialogHeight:200", &result), -99);
    EXPECT_EQ(result, "收到 string:三本书");
    EXPECT_NE(window.ShowModalDialog(pages.Url("/answer.htm"), reader.Get(), "dialogHeight:200", &result), -99);
    EXPECT_EQ(result, "收到 number:" + std::to_string(CHandleTable::HandleOf(reader.Get())));
    // Without an open page there is no dialog.
    CHtmlWindow unbound;
    EXPECT_EQ(unbound.ShowModalDialog(pages.Url("/answer.htm"), "x", "", &result), -1);
}
