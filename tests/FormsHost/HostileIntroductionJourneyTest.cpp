// A book's introduction is text people typed, while the page around it is the server's: an introduction
// stored with script in it shows as text in every viewer's record form and runs nothing, and even a script
// that does run in the page can neither open windows of other addresses nor start the cover's 打开. A link
// in it never takes the form's place: it goes to the browser once the person saw its address and agreed.

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HtmlDOM/OutsideLink.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

#include <vector>

namespace
{
using journey::HostJourney;

const QString kContent = QStringLiteral("document.getElementById('_ctrlPart_rtIntro_Content_0')");
const QString kOpenCover = QStringLiteral("document.getElementById('_ctrlPart_atCover_OpOpen_F-B03_')");

class HostileIntroductionJourneyTest : public HostJourney
{
protected:
    void SetUp() override
    {
        HostJourney::SetUp();
        // The download program only notes that it was started.
        started = folder.path() + QStringLiteral("/started");
        const QString program = folder.path() + QStringLiteral("/downloader.sh");
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(started).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "DownloaderProgram",
                            program.toStdString());
    }
    // The addresses of the page windows on the screen besides the host's own.
    static QStringList OtherPageWindows(FormsHostWindow &host)
    {
        QStringList shown;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *page = qobject_cast<CHtmlWnd *>(widget);
                page != nullptr && page != host.HtmlWindow() && page->isVisible() && page->GetPage() != nullptr)
                shown << page->GetPage()->mainFrame()->url().toString();
        return shown;
    }
    std::unique_ptr<FormsHostWindow> OpenWithIntroduction(const std::string &book, const std::string &html)
    {
        EXPECT_EQ(database->Execute("INSERT INTO SYSTEM_HTML3 (RUID, CONTENT, IMAGERUIDS) VALUES ('H-STORED', ?, '')",
                                    {html}),
                  1);
        EXPECT_EQ(database->Execute("UPDATE BOOKS SET INTRORUID='H-STORED' WHERE RUID=?", {book}), 1);
        hostOptions.width = 820;
        hostOptions.height = 660;
        return OpenRecord(QString::fromStdString(book));
    }

    QString started;
};

TEST_F(HostileIntroductionJourneyTest, AStoredIntroductionShowsItsTextAndRunsNothing)
{
    const std::string hostile =
        "<p>一本<b>好书</b>的简介</p>"
        "<img src=\"x\" onerror=\"window.ranFromText=1;window.open('file:///etc/hostname');"
        "window.open('http://127.0.0.1:9/');document.querySelector('a[id*=OpOpen]').click()\">"
        "<script>window.ranFromText=2</script>"
        "<iframe src=\"javascript:parent.ranFromText=3\"></iframe>"
        "<svg><animate onbegin=\"window.ranFromText=4\" attributeName=\"x\" dur=\"1s\"/></svg>"
        "<a href=\"javascript:window.ranFromText=5\" id=\"_ctrlPart_atCover_OpOpen_F-B03_\">链接</a>"
        "<img src=\"http://127.0.0.1:9/tracker.png\">";
    auto window = OpenWithIntroduction("B03", hostile);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, kContent + QStringLiteral(".innerText")).contains("好书"); }))
        << Js(*window, kContent + QStringLiteral(".innerHTML")).toStdString();
    // Time for an error handler, a frame and an animation to have run, had they been kept.
    QTest::qWait(500);
    EXPECT_EQ(Js(*window, QStringLiteral("String(window.ranFromText)")), "undefined");
    const QString shown = Js(*window, kContent + QStringLiteral(".innerHTML"));
    EXPECT_EQ(shown, QStringLiteral("<p>一本<b>好书</b>的简介</p><a>链接</a>")) << shown.toStdString();
    EXPECT_EQ(OtherPageWindows(*window), QStringList{});
    EXPECT_FALSE(QFile::exists(started));
    // The page's own cover link is still the only one of its name.
    EXPECT_EQ(Js(*window, QStringLiteral("String(document.querySelectorAll('[id=\"_ctrlPart_atCover_OpOpen_F-B03_\"]')"
                                         ".length)")),
              "1");

    // Saved again, the service keeps what was shown.
    Click(*window, kContent);
    QTest::keyClicks(View(*window), QStringLiteral(" ok"));
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_TRUE(saved.count() > 0 || saved.wait(10000));
    ASSERT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    const std::string stored =
        database->Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=?", {Stored("B03", "INTRORUID")}).value_or("");
    EXPECT_NE(stored.find("好书"), std::string::npos) << stored;
    for (const char *gone : {"onerror", "script", "iframe", "javascript", "svg", "_ctrlPart", "127.0.0.1:9"})
        EXPECT_EQ(stored.find(gone), std::string::npos) << gone << " in " << stored;
}

// Defence for a script that runs all the same (a page's own): its clicks start nothing, and its windows
// open only pages of the form's system.
TEST_F(HostileIntroductionJourneyTest, AScriptsClickStartsNoProgramAndItsWindowsStayOnTheSystem)
{
    auto window = OpenWithIntroduction("B03", "<p>x</p>");
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, kOpenCover + QStringLiteral("!==null")) == "true"; }));
    Js(*window, kOpenCover + QStringLiteral(".click();window.open('file:///etc/hostname');"
                                            "window.open('http://localhost:9/other.htm');"));
    QTest::qWait(500);
    EXPECT_FALSE(QFile::exists(started));
    EXPECT_EQ(OtherPageWindows(*window), QStringList{});

    // A page of the system opens in a window of its own.
    Js(*window,
       QStringLiteral("window.open(location.href.replace(/release\\/format1\\/.*$/, 'system/public/blank.htm'))"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return OtherPageWindows(*window).join(' ').contains("blank.htm"); }))
        << OtherPageWindows(*window).join(' ').toStdString();
    EXPECT_EQ(OtherPageWindows(*window).size(), 1);

    // The person's own click on 打开 starts the download program.
    Click(*window, kOpenCover);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 10000));
}
// The link is styled to lie over the whole form; it keeps to its words, and a click on it leaves the form
// where it was.
TEST_F(HostileIntroductionJourneyTest, AStoredLinkAsksWithItsAddressAndNeverTakesTheFormsPlace)
{
    testsupport::LoopbackHttpServer elsewhere([](const testsupport::HttpRequest &) {
        return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: text/html; charset=utf-8\r\n",
                                                       "<html><body>别处的网页</body></html>");
    });
    const QString outside = QStringLiteral("http://127.0.0.1:%1/taken.htm?from=intro").arg(elsewhere.Port());
    std::vector<QUrl> opened;
    outsidelink::OpenerScope recording([&opened](const QUrl &address) {
        opened.push_back(address);
        return true;
    });
    auto window =
        OpenWithIntroduction("B03", "<p>详见<a href=\"" + outside.toStdString() +
                                        "\" style=\"display:block;float:left;width:4000px;height:4000px;margin:-2000px;"
                                        "padding:2000px;background:transparent\"><b>出版社网站</b></a>。</p>");
    ASSERT_TRUE(window);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Js(*window, kContent + QStringLiteral(".innerText")).contains("出版社"); }));
    const QString form = Js(*window, QStringLiteral("location.href"));

    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    Every20ms([&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible())
        {
            asked << box->text();
            EXPECT_TRUE(box->grab().save(QCoreApplication::applicationDirPath() +
                                         QStringLiteral("/journey-record-outside-link-question.png")));
            if (QAbstractButton *button = box->button(answer))
                button->click();
        }
        return false;
    });

    // A click on the form's title goes to the title.
    Click(*window, QStringLiteral("document.getElementById('edTitle')"));
    QTest::qWait(300);
    EXPECT_EQ(Js(*window, QStringLiteral("document.activeElement.id")), "edTitle");
    EXPECT_EQ(asked, QStringList{});

    // The link asks with its address; no loads nothing.
    Click(*window, kContent + QStringLiteral(".querySelector('a b')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 10000))
        << Js(*window, QStringLiteral("location.href")).toStdString();
    EXPECT_TRUE(asked.at(0).contains(outside)) << asked.at(0).toStdString();
    QTest::qWait(500);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Js(*window, QStringLiteral("location.href")), form);
    EXPECT_TRUE(Js(*window, kContent + QStringLiteral(".innerText")).contains("出版社"));
    EXPECT_EQ(OtherPageWindows(*window), QStringList{});

    // Yes hands it to the browser, and the form stays.
    answer = QMessageBox::Yes;
    Click(*window, kContent + QStringLiteral(".querySelector('a b')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 10000));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(outside)});
    QTest::qWait(300);
    EXPECT_EQ(Js(*window, QStringLiteral("location.href")), form);
    EXPECT_EQ(OtherPageWindows(*window), QStringList{});
    Shoot(*window, QStringLiteral("journey-record-outside-link"));
}
} // namespace
