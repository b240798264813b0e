// A link clicked on a page of the window's system that leads elsewhere never replaces the page: the
// person is asked, with the address shown, and only a yes hands it to the desktop's browser.

#include "BaseLib/HtmlDOM/OutsideLink.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <gtest/gtest.h>

namespace
{
// Answers every question box that comes with the given button and keeps its texts.
class QuestionAnswerer
{
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        // A question box runs its own event loop and holds up the code that caused it, so the
        // answer has to come from a timer firing inside that loop. Polling every 20 ms also means
        // that a test need not know when the box appears.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            // Text and picture are taken before the click, which closes the box. A box without the
            // wanted button stays open, and its text is added again at each tick.
            asked << box->text();
            box->grab().save(htmlwndtest::ScreenshotPath("outside-link-question.png"));
            if (QAbstractButton *button = box->button(m_answer))
                button->click();
        });
        m_timer.start(20);
    }
    QStringList asked;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

class OutsideLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        elsewhere.AddPage("/taken.htm", "<html><body>taken over</body></html>");
        system.AddPage("/form.htm", "<html><body><p><a id=\"out\" href=\"" + elsewhere.Url("/taken.htm?a=1") +
                                        "\">outside</a></p><p><a id=\"blank\" target=\"_blank\" href=\"" +
                                        elsewhere.Url("/taken.htm") +
                                        "\">new window</a></p><p><a id=\"own\" href=\"/next.htm\">own</a></p>"
                                        "<p><a id=\"mail\" href=\"mailto:a@b.c\">mail</a></p></body></html>");
        system.AddPage("/next.htm", "<html><body>next page</body></html>");
    }
    bool Open(CHtmlWnd &window, bool ofTheSystem)
    {
        // The address is set before the window is created and loads anything; without it the
        // window belongs to no system and its links are not held back.
        if (ofTheSystem)
            window.SetSystemAddress(QUrl(QString::fromStdString(system.Url("/"))));
        if (window.Create(QRect(0, 0, 500, 300)) != 0)
            return false;
        window.show();
        QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
        window.Navigate2(system.Url("/form.htm"));
        return finished.wait(10000);
    }
    static void ClickLink(CHtmlWnd &window, const char *id)
    {
        // The link is hit with a real mouse click at its centre, so the click takes the path a
        // person's would. The script's coordinates are relative to the visible part of the page
        // and serve as view coordinates while the page is not zoomed.
        const QVariantList box =
            window.GetPage()
                ->mainFrame()
                ->evaluateJavaScript(QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                    ".getBoundingClientRect();return [r.left+r.width/2,"
                                                    "r.top+r.height/2];})()")
                                         .arg(QLatin1String(id)))
                .toList();
        QTest::mouseClick(window.GetView(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(box.value(0).toInt(), box.value(1).toInt()));
    }
    static QString Shown(CHtmlWnd &window) { return window.GetPage()->mainFrame()->url().toString(); }

    htmlwndtest::LoopbackPages system;
    htmlwndtest::LoopbackPages elsewhere;
    std::vector<QUrl> opened;
    // Declared after the list it fills, so it is destroyed first and cannot write to a list that
    // is gone. Returning true reports the address as opened.
    outsidelink::OpenerScope recording{[this](const QUrl &address) {
        opened.push_back(address);
        return true;
    }};
};

TEST_F(OutsideLinkTest, ALinkLeavingTheSystemIsAskedForAndGoesToTheBrowserOnlyOnYes)
{
    CHtmlWnd window;
    ASSERT_TRUE(Open(window, true));
    const QString form = Shown(window);
    const QString outside = QString::fromStdString(elsewhere.Url("/taken.htm?a=1"));
    {
        // Lives in its own block, so its timer has stopped before the answerer with the other
        // button starts.
        QuestionAnswerer refusing(QMessageBox::No);
        ClickLink(window, "out");
        ASSERT_TRUE(htmlwndtest::WaitFor([&] { return !refusing.asked.isEmpty(); }, 10000));
        EXPECT_TRUE(refusing.asked.at(0).contains(outside)) << refusing.asked.at(0).toStdString();
        // The text is recorded before the button is clicked, so the wait above can end early. The
        // pause leaves time for a wrongly started load or hand-over to show up.
        QTest::qWait(300);
        EXPECT_EQ(Shown(window), form);
        EXPECT_TRUE(opened.empty());
    }
    {
        QuestionAnswerer agreeing(QMessageBox::Yes);
        ClickLink(window, "out");
        ASSERT_TRUE(htmlwndtest::WaitFor([&] { return !opened.empty(); }, 10000));
        // The whole address is compared, so the query "?a=1" has to reach the browser too.
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl(outside)});
        // A link to a new window asks the same and opens no window of the program.
        opened.clear();
        ClickLink(window, "blank");
        ASSERT_TRUE(htmlwndtest::WaitFor([&] { return !opened.empty(); }, 10000));
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QString::fromStdString(elsewhere.Url("/taken.htm")))});
        QTest::qWait(300);
        EXPECT_EQ(Shown(window), form);
        // The window under test is skipped; any other visible page window would mean that the
        // "_blank" link was opened by the program as well.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *page = qobject_cast<CHtmlWnd *>(widget); page != nullptr && page != &window && page->isVisible())
                ADD_FAILURE() << "a window shows " << Shown(*page).toStdString();

        // Addresses no browser takes are neither asked for nor loaded.
        const int questions = agreeing.asked.size();
        opened.clear();
        ClickLink(window, "mail");
        QTest::qWait(300);
        EXPECT_EQ(agreeing.asked.size(), questions);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(Shown(window), form);
    }

    // The system's own links load as ever.
    QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
    ClickLink(window, "own");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(Shown(window).endsWith("/next.htm"));
}

TEST_F(OutsideLinkTest, AWindowOfNoSystemFollowsItsLinks)
{
    CHtmlWnd window;
    ASSERT_TRUE(Open(window, false));
    // No system address was set, so the link that was asked about in the other test now loads in
    // the window itself, and nothing reaches the recorded list.
    QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
    ClickLink(window, "out");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(Shown(window).contains("/taken.htm")) << Shown(window).toStdString();
    EXPECT_TRUE(opened.empty());
}
} // namespace
