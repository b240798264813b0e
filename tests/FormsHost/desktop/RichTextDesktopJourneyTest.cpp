// A book's introduction in the record form on a real desktop: text typed into the rich-text box, made bold
// and coloured through the box's tool bar and the colour dialog, is stored by the service and comes back
// when the record opens again; a picture with a Chinese name, chosen in the program's own file chooser,
// shows at once and is stored with its name; Enter breaks the line; the whole tool bar is in sight.

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"
#include "tests/support/XDesktop.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace
{
using journey::DesktopJourney;
using testsupport::XDesktop;

const QString kContent = QStringLiteral("document.getElementById('_ctrlPart_rtIntro_Content_0')");
const QString kToolbar = QStringLiteral("document.getElementById('_ctrlPart_rtIntro_Toolbar_0')");

class RichTextDesktopJourneyTest : public DesktopJourney
{
protected:
    QString ContentHtml(FormsHostWindow &window) { return Js(window, kContent + QStringLiteral(".innerHTML")); }
    // The centre of a tool bar button in the page view, or (-1, -1) while the tool bar has no such button.
    QPoint ToolbarButton(FormsHostWindow &window, const char *event)
    {
        const QVariantList at =
            window.HtmlWindow()
                ->GetPage()
                ->mainFrame()
                ->evaluateJavaScript(
                    QStringLiteral("(function(){var f=%1,d=f&&f.contentDocument,b=d&&d.getElementById('%2');"
                                   "if(!b||d.readyState!='complete')return [-1,-1];var r=f.getBoundingClientRect(),"
                                   "s=b.getBoundingClientRect();return [r.left+f.clientLeft+s.left+s.width/2,"
                                   "r.top+f.clientTop+s.top+s.height/2];})()")
                        .arg(kToolbar, QLatin1String(event)))
                .toList();
        return QPoint(at.value(0).toInt(), at.value(1).toInt());
    }
    void ClickToolbar(FormsHostWindow &window, const char *event)
    {
        const QPoint button = ToolbarButton(window, event);
        ASSERT_GE(button.x(), 0) << event;
        ClickOnScreen(View(window), button);
    }
    std::string StoredContent(const std::string &ruid)
    {
        return database->Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=?", {ruid}).value_or("<none>");
    }
};

TEST_F(RichTextDesktopJourneyTest, TextMadeBoldAndColouredFromTheToolbarIsStoredAndComesBack)
{
    hostOptions.width = 820;
    hostOptions.height = 660;
    auto window = OpenRecord(QStringLiteral("B01"));
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_EQ(Stored("B01", "INTRORUID"), "<null>");

    // The user clicks into the introduction and types; selects it all and presses B.
    ASSERT_GE(ToolbarButton(*window, "OnBold").x(), 0) << "the record shows with its tool bar";
    ClickElementOnScreen(*window, kContent);
    ASSERT_EQ(Js(*window, QStringLiteral("String(document.activeElement==%1)").arg(kContent)), QStringLiteral("true"));
    // Chinese comes in through the clipboard: the private desktop has no input method.
    TypeText("Honglou Meng ");
    QApplication::clipboard()->setText(QStringLiteral("红楼梦"));
    PressKeys("ctrl+v");
    const auto text = [&] { return Js(*window, kContent + QStringLiteral(".innerText")).simplified(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == QStringLiteral("Honglou Meng 红楼梦"); }, 3000))
        << ContentHtml(*window).toStdString();
    PressKeys("ctrl+a");
    ClickToolbar(*window, "OnBold");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ContentHtml(*window).contains(QStringLiteral("<b>")); }, 2000))
        << ContentHtml(*window).toStdString();

    // 字色 opens the colour dialog as a window of its own; the user picks a red and confirms.
    bool picked = false;
    bool confirmed = false;
    bool ownWindow = false;
    QString shownCode;
    int looks = 0;
    int pickedAt = 0;
    Every20ms([&] {
        CHtmlWnd *dialog = ShownPage(QStringLiteral("selectcolor.htm"), true);
        if (dialog == nullptr)
            return false;
        // A dialog that never takes the pick ends rather than the test's patience.
        if (++looks > 1500)
        {
            dialog->EndModalLoop(2);
            return true;
        }
        QWebView *view = dialog->findChild<QWebView *>();
        const auto centre = [&](const QString &element) {
            const QVariantList at = RunIn(*dialog, QStringLiteral("(function(){var e=%1;if(!e)return [-1,-1];"
                                                                  "var r=e.getBoundingClientRect();"
                                                                  "return [r.left+r.width/2,r.top+r.height/2];})()")
                                                       .arg(element))
                                        .toList();
            return QPoint(at.value(0).toInt(), at.value(1).toInt());
        };
        if (!picked)
        {
            const QPoint red = centre(QStringLiteral("document.querySelector('td[color=\"#cc0000\"]')"));
            if (red.x() < 0)
                return false;
            int x = 0, y = 0, width = 0, height = 0;
            // Clicks go where the window manager has put the dialog, so not before it is on the desktop.
            ownWindow = XDesktop::WindowGeometry("网页对话框-选择颜色", &x, &y, &width, &height);
            if (!ownWindow)
                return false;
            const QString shot = QCoreApplication::applicationDirPath() + "/desktop-rich-text-colour.png";
            EXPECT_TRUE(XDesktop::SaveScreen(shot.toStdString()));
            ClickOnScreen(view, red);
            picked = true;
            pickedAt = looks;
            return false;
        }
        shownCode = RunIn(*dialog, QStringLiteral("document.getElementById('code').value")).toString();
        if (shownCode != QStringLiteral("#cc0000"))
        {
            // A click that came while the dialog was still being placed went elsewhere: pick again.
            picked = looks - pickedAt < 50;
            return false;
        }
        ClickOnScreen(view, centre(QStringLiteral("document.getElementById('btnOK')")));
        confirmed = true;
        return true;
    });
    ClickToolbar(*window, "OnForeColor");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed; }, 30000)) << "the colour dialog did not come or take the pick";
    EXPECT_TRUE(ownWindow) << "the colour dialog is a window of the desktop, titled as its page";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownPage(QStringLiteral("selectcolor.htm"), true) == nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ContentHtml(*window).contains(QStringLiteral("#cc0000")); }, 3000))
        << ContentHtml(*window).toStdString();
    // The typed words, inside both, are bold and red.
    const QString innermost = QStringLiteral("(function(){var e=%1;while(e.firstElementChild)e=e.firstElementChild;"
                                             "var s=getComputedStyle(e);return s.fontWeight+' '+s.color;})()")
                                  .arg(kContent);
    EXPECT_EQ(Js(*window, innermost).toStdString(), "bold rgb(204, 0, 0)") << ContentHtml(*window).toStdString();
    // The words shown as they are, without the selection over them.
    PressKeys("End");
    ShootScreen("desktop-rich-text");

    // Saved with the record: the service keeps the text under a new RUID, which the book names.
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_TRUE(saved.count() > 0 || saved.wait(10000));
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    const std::string ruid = Stored("B01", "INTRORUID");
    ASSERT_NE(ruid, "<null>");
    const QString stored = QString::fromStdString(StoredContent(ruid));
    EXPECT_TRUE(stored.contains(QStringLiteral("<b>")) && stored.contains(QStringLiteral("#cc0000")) &&
                stored.contains(QStringLiteral("Honglou Meng")) && stored.contains(QStringLiteral("红楼梦")))
        << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("contenteditable"), Qt::CaseInsensitive)) << stored.toStdString();

    // The record opened again shows what was stored.
    window.reset();
    window = OpenRecord(QStringLiteral("B01"));
    ASSERT_TRUE(window);
    // Shown as the allow-list keeps it, which may spell the markup otherwise than the stored text.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString shown = ContentHtml(*window);
            return shown.contains(QStringLiteral("<b>")) && shown.contains(QStringLiteral("#cc0000")) &&
                   shown.contains(QStringLiteral("Honglou Meng")) && shown.contains(QStringLiteral("红楼梦"));
        },
        10000))
        << ContentHtml(*window).toStdString() << "\n" << Requests().join('\n').toStdString();
}

TEST_F(RichTextDesktopJourneyTest, AChineseNamedPictureShowsAtOnceEnterBreaksTheLineAndTheToolbarFits)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const QString name = QStringLiteral("红楼梦 插图.png");
    {
        QFile file(folder.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    hostOptions.width = 820;
    hostOptions.height = 660;
    auto window = OpenRecord(QStringLiteral("B04"));
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToolbarButton(*window, "OnRedo").x() >= 0; }, 10000));

    // Every tool bar button ends inside the box, 撤销 and 重做 last.
    const QString overflow =
        QStringLiteral("(function(){var f=%1,d=f.contentDocument,b=d.getElementsByTagName('button'),"
                       "out=[];for(var i=0;i<b.length;i++)if(b[i].getBoundingClientRect().right>"
                       "f.clientWidth)out.push(b[i].title);return out.join(',');})()")
            .arg(kToolbar);
    EXPECT_EQ(Js(*window, overflow), QString());

    // Typed words with Enter between them stand on two lines.
    ClickElementOnScreen(*window, kContent);
    TypeText("ab");
    PressKeys("Return");
    TypeText("cd");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Js(*window, kContent + QStringLiteral(".innerText")).split('\n', Qt::SkipEmptyParts) ==
                   QStringList({QStringLiteral("ab"), QStringLiteral("cd")});
        },
        3000))
        << ContentHtml(*window).toStdString();

    // 图片 opens the program's own file chooser, in Chinese; the person picks the file and presses Enter.
    QString pictureTitle;
    Every20ms([&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return false;
        if (pictureTitle.isEmpty())
        {
            pictureTitle = dialog->windowTitle();
            dialog->setDirectory(folder.path());
            dialog->selectFile(name);
            ShootScreen("desktop-rich-text-picture-chooser");
            PressKeys("Return");
        }
        return !dialog->isVisible();
    });
    ClickToolbar(*window, "OnInsertImage");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictureTitle.isEmpty() && QApplication::activeModalWidget() == nullptr; },
                                20000));
    EXPECT_EQ(pictureTitle, QStringLiteral("插入图片"));
    // Shown before anything was saved.
    const QString loaded = QStringLiteral("(function(){var i=%1.querySelector('img');"
                                          "return i&&i.complete?String(i.naturalWidth):'';})()")
                               .arg(kContent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(*window, loaded) == QStringLiteral("48"); }, 5000))
        << ContentHtml(*window).toStdString();
    EXPECT_EQ(Requests().filter(QStringLiteral("UploadImage")).size(), 0);

    // 链接 asks for the address in Chinese; without a selection the address itself becomes the link.
    PressKeys("ctrl+End");
    QString linkTitle;
    Every20ms([&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return false;
        linkTitle = dialog->windowTitle() + "|" + dialog->labelText();
        dialog->setTextValue(QStringLiteral("https://example.org/hongloumeng"));
        ShootScreen("desktop-rich-text-link");
        PressKeys("Return");
        return true;
    });
    ClickToolbar(*window, "OnCreateLink");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !linkTitle.isEmpty() && QApplication::activeModalWidget() == nullptr; }, 20000));
    EXPECT_EQ(linkTitle, QStringLiteral("插入链接|链接地址（http:// 或 https:// 开头）："));
    PressKeys("End");
    ShootScreen("desktop-rich-text-picture");

    // Saved: the service keeps the picture under its Chinese name, and the introduction names it.
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_TRUE(saved.count() > 0 || saved.wait(10000));
    ASSERT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    const QString stored = QString::fromStdString(StoredContent(Stored("B04", "INTRORUID")));
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("DownLoadImage\\.aspx\\?RUID=([A-Za-z0-9]+)")).match(stored);
    ASSERT_TRUE(named.hasMatch()) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("ab<br>cd"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("href=\"https://example.org/hongloumeng\""))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("data:")) || stored.contains(QStringLiteral("file:")))
        << stored.toStdString();
    EXPECT_EQ(database
                  ->Scalar("SELECT FILENAME || ' ' || FILESIZE FROM SYSTEM_IMAGE3 WHERE RUID=?",
                           {named.captured(1).toStdString()})
                  .value_or("<none>"),
              name.toStdString() + " " + std::to_string(bytes.size()));
    EXPECT_EQ(Requests().filter(QStringLiteral("UploadImage")).size(), 1) << Requests().join('\n').toStdString();
}
} // namespace
