/*
 * Runs the rich text editor against a local forms server and compares what reaches the server with
 * what the page holds. Saving first uploads the pictures inserted since, puts addresses with the
 * returned ids in place of the local ones, and then sends the HTML behind the request block; the
 * id in the reply can become the binding. Binding an editor to an id brings the stored text in.
 * Some tests use the uploader, the downloader and the element wrappers without an editor. The
 * server's handlers read the fixture's members when a request arrives, so a test changes the
 * replies by assigning to them.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/FormControls/HtmlTransfer.h"
#include "BaseLib/FormControls/PictureTransfer.h"
#include "BaseLib/FormControls/RichTextCtrl.h"
#include "BaseLib/FormControls/RichTextCtrlElements.h"
#include "BaseLib/FormControls/RichTextCtrlTypes.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QTimer>

#include <functional>
#include <map>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>

namespace
{
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

constexpr const char *kUploadPage = "system/DataSource/UploadImage.aspx";
constexpr const char *kSavePage = "system/DataSource/SaveHtmlContent.aspx";
constexpr const char *kDownloadPage = "system/DataSource/DownloadHtmlContent.aspx";

// Lets a test choose the desktop values. They go into the tool bar address when the editor is
// made, so they have to be set before MakeEditor. The default ID is not empty because an upload
// without one is refused before anything is sent.
class DesktopParser : public ctrltest::NoticeParser
{
public:
    std::string GetDesktopID() override { return desktopID; }
    std::string GetDesktopRegKey() override { return regKey; }
    std::string desktopID = "D1";
    std::string regKey;
};

std::string PageWith(const std::string &content)
{
    // The control finds its parts by ids built from its own, so they hold for a control named
    // "rt1" only. The content goes in as markup, unescaped.
    return "<html><body style=\"margin:8px;font-family:'Noto Sans CJK SC',sans-serif\">"
           "<div id=\"rt1\" style=\"width:620px\"><div></div>"
           "<table style=\"width:100%;border-collapse:collapse\">"
           "<tr id=\"toolbarRow\"><td><iframe id=\"_ctrlPart_rt1_Toolbar_0\" frameborder=\"0\" "
           "style=\"width:100%;height:32px;border:0\"></iframe></td></tr>"
           "<tr><td><div id=\"_ctrlPart_rt1_Content_0\" style=\"height:160px;border:1px solid #8a8a8a;"
           "padding:6px;font-size:15px\">" +
           content + "</div></td></tr></table></div></body></html>";
}

std::string WriteFile(const QTemporaryDir &folder, const char *name, const std::string &bytes)
{
    const std::string path = QDir(folder.path()).filePath(QString::fromLatin1(name)).toStdString();
    // The stream is a temporary: it is closed at the end of the statement, so the file is complete
    // when the path is returned. A file of the same name is overwritten.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The length is given so that exactly these eight bytes are taken. They are enough for the editor
// to accept a file as a PNG, whatever follows.
const std::string kPngHeader("\x89PNG\r\n\x1a\n", 8);

// A real picture of the size, as PNG bytes.
std::string PngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Runs the step on the next modal dialog of the type once it is shown.
template <class Dialog> void OnNextDialog(std::function<void(Dialog &)> step)
{
    // Call this before the code that opens the dialog: that call blocks, and the timer fires in
    // the dialog's own event loop. The step has to close the dialog, or the blocked call does not
    // return.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        // Another modal window, or a dialog not yet visible, is left alone, and the next tick
        // looks again.
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget()); dialog && dialog->isVisible())
        {
            // The timer is deleted later because this lambda runs inside its own signal. It is
            // stopped before the step, which may run events itself; another tick would then run
            // the step a second time.
            timer->deleteLater();
            timer->stop();
            step(*dialog);
        }
    });
    timer->start(20);
}

class RichTextCtrlTest : public ctrltest::ControlPageTest
{
protected:
    void SetUp() override
    {
        // The parser is replaced before a page is loaded or a control made, so that the editor
        // gets its desktop values and the test server's address from this one.
        parser = MakeRef<DesktopParser>();
        parser->systemURL = server.SystemURL();
        RegisterRichTextCtrlTypes();
        // A stand-in for the server's tool bar page: the editor only names its address.
        page.Add(QStringLiteral("/release/format1/ctrlToolbar_richtext.htm"),
                 QStringLiteral("<html><body style=\"margin:2px;background:#eef2f8;overflow:hidden\">"
                                "<button><b>B</b></button><button><i>I</i></button><button><u>U</u></button>"
                                "</body></html>"));
        server.SetPage(kUploadPage, [this](const FormsRequest &request) {
            FormsServerFixture::Reply reply{FormsServerFixture::NewReply(), {}};
            CExtendDataArray files;
            request.block->CollectChildren(DataItem::GeneralSection, files);
            // One id is given for each file until pictureIDs runs out. Three files and the single
            // id "P1" get a reply with one id, which the upload failure test needs.
            for (std::size_t index = 0; index < files.size() && index < pictureIDs.size(); ++index)
                reply.block->AddStringItem(DataItem::fileRUID, pictureIDs[index].c_str());
            return reply;
        });
        server.SetPage(kSavePage, [this](const FormsRequest &request) {
            savedHtml = request.tail;
            FormsServerFixture::Reply reply{FormsServerFixture::NewReply(), {}};
            // The reply names "H9" whatever id the request carried, so a test can tell from the
            // binding whether the reply's id was taken.
            reply.block->AddStringItem(DataItem::htmlRUID, "H9");
            return reply;
        });
        server.SetPage(kDownloadPage, [this](const FormsRequest &) {
            FormsServerFixture::Reply reply{FormsServerFixture::NewReply(), storedHtml};
            // The size in the block must match the bytes behind it; for an empty text it is 0 and
            // nothing follows.
            reply.block->AddInt4Item(DataItem::fileSize, static_cast<int>(storedHtml.size()));
            return reply;
        });
    }
    void TearDown() override
    {
        // The prompt is static and would outlast the test, while a prompt set by a test may refer
        // to that test's local variables.
        CHtmlRichTextCtrl::SetAddressPrompt(nullptr);
        ctrltest::ControlPageTest::TearDown();
    }

    // Loads a fresh page and creates the editor on it; the result is null when creation fails, so
    // callers assert it first. With a ruid the editor is bound after creation and shows
    // storedHtml, which must be set beforehand. Without one it keeps the content given.
    RefPtr<CHtmlRichTextCtrl> MakeEditor(const std::string &content, const std::string &ruid = {})
    {
        LoadPage(PageWith(content).c_str());
        RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("rt1", CHtmlRichTextCtrl::kCtrlType);
        RefPtr<CHtmlRichTextCtrl> editor = CreateAs<CHtmlRichTextCtrl>(format.Get());
        if (editor && !ruid.empty())
            editor->SetBindingText(ruid);
        return editor;
    }
    // Returns the markup as the page holds it now, or an empty string if the content part cannot
    // be had.
    std::string ContentHtml(CHtmlRichTextCtrl &editor)
    {
        CHtmlElement content;
        std::string html;
        if (editor.GetContentPart(content) == 0)
            content.GetInnerHTML(html);
        return html;
    }
    QString Run(const char *script) { return page.Run(QString::fromLatin1(script)).toString(); }
    // Copies the matching entries in the order of the log, so index 1 is the second request to
    // that page. Letter case in the page name does not count.
    std::vector<FormsRequest> RequestsTo(const std::string &path)
    {
        std::vector<FormsRequest> found;
        for (const FormsRequest &request : server.Log())
            if (EqualsNoCase(request.page, path))
                found.push_back(request);
        return found;
    }

    FormsServerFixture server;
    QTemporaryDir folder;
    // Handed out by position within a request: the first file gets "P1", the second "P2".
    std::vector<std::string> pictureIDs = {"P1", "P2"};
    std::string savedHtml;
    std::string storedHtml;
};

TEST_F(RichTextCtrlTest, SavingUploadsInsertedPicturesAndSendsTheHtmlAfterTheRequest)
{
    // Eight header bytes and 4992 more make the 5000 expected as the file size below.
    const std::string first = WriteFile(folder, "a.png", kPngHeader + std::string(4992, 'a'));
    // The name holds a blank, to be escaped in the address, and the bytes begin as a GIF although
    // the name ends in .png.
    const std::string second = WriteFile(folder, "b c.png", "GIF89a second picture");
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor(ctrltest::ToSystem(QStringLiteral("书目简介")));
    ASSERT_TRUE(editor);
    // Puts the caret behind the text. With the text still selected, an inserted picture would take
    // its place.
    Run("(function(){var c=document.getElementById('_ctrlPart_rt1_Content_0');c.focus();"
        "var r=document.createRange();r.selectNodeContents(c);r.collapse(false);"
        "var s=getSelection();s.removeAllRanges();s.addRange(r);})()");
    // One address as typed in lower case, one in upper case with its blank escaped.
    RefPtr<CExtendDataSection> lower = parsertest::CallRecord({"file://" + first});
    std::string escaped = "FILE://" + second;
    escaped.replace(escaped.find(' '), 1, "%20");
    RefPtr<CExtendDataSection> upper = parsertest::CallRecord({escaped});
    // A flow may name pictures only from the folders flows may read.
    EXPECT_EQ(editor->InvokeMethod(nullptr, "InsertImage", lower.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_NE(editor->GetErrorMessage().find("允许访问"), std::string::npos) << editor->GetErrorMessage();
    EXPECT_TRUE(editor->GetInsertedPictures().empty());
    CLocalAccessPolicy::Global().SetFlowFolders({folder.path().toStdString()});
    ASSERT_EQ(editor->InvokeMethod(nullptr, "InsertImage", lower.Get(), nullptr, nullptr, 0, nullptr), 0);
    // The method name is in lower case here: names are matched without regard to case.
    ASSERT_EQ(editor->InvokeMethod(nullptr, "insertimage", upper.Get(), nullptr, nullptr, 0, nullptr), 0);
    // The folders are a setting of the whole process, so they are cleared again at once. The save
    // below still reads both files: the permission is asked for at insertion, not at upload.
    CLocalAccessPolicy::Global().SetFlowFolders({});
    EXPECT_EQ(editor->GetInsertedPictures().size(), 2U);

    storedHtml = "saved";
    ASSERT_EQ(editor->InvokeMethod(nullptr, "SaveContent", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << editor->GetErrorMessage();

    const std::vector<FormsRequest> uploads = RequestsTo(kUploadPage);
    // Both pictures travel in one request.
    ASSERT_EQ(uploads.size(), 1U);
    CExtendDataArray files;
    uploads[0].block->CollectChildren(DataItem::GeneralSection, files);
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(uploads[0].block->GetString(DataItem::desktopID), "D1");
    EXPECT_EQ(files[0]->GetString(DataItem::fileName), "a.png");
    EXPECT_EQ(files[1]->GetString(DataItem::fileName), "b c.png");
    int size = 0;
    files[0]->GetInt(DataItem::fileSize, size, -1);
    EXPECT_EQ(size, 5000);
    // The files follow one another with nothing between them, in the order of their sections. Only
    // the sizes tell where one ends: the first 5000 bytes are a.png.
    EXPECT_EQ(uploads[0].tail, kPngHeader + std::string(4992, 'a') + "GIF89a second picture");

    const std::vector<FormsRequest> saves = RequestsTo(kSavePage);
    ASSERT_EQ(saves.size(), 1U);
    const RefPtr<CExtendData> pictures = AdoptRef(saves[0].block->FindChild(CHtmlRichTextCtrl::kImgSection));
    ASSERT_TRUE(pictures);
    // The save lists the ids in use, joined by commas, in the order of the pictures.
    EXPECT_EQ(pictures->GetString(DataItem::stringData), "P1,P2");
    // The editor had no binding, so the text goes out as a new one.
    EXPECT_EQ(saves[0].block->GetString(DataItem::RUID), "");
    saves[0].block->GetInt(DataItem::fileSize, size, -1);
    EXPECT_EQ(static_cast<std::size_t>(size), savedHtml.size());
    EXPECT_NE(savedHtml.find("system/DataSource/DownLoadImage.aspx?RUID=P1"), std::string::npos) << savedHtml;
    EXPECT_NE(savedHtml.find("system/DataSource/DownLoadImage.aspx?RUID=P2"), std::string::npos) << savedHtml;
    EXPECT_NE(savedHtml.find(ctrltest::ToSystem(QStringLiteral("书目简介"))), std::string::npos);
    EXPECT_EQ(savedHtml.find("file:"), std::string::npos) << savedHtml;
    // The attribute that makes the area editable belongs to the editor and must not be stored with
    // the text.
    EXPECT_EQ(savedHtml.find("contenteditable"), std::string::npos) << savedHtml;

    std::string binding;
    editor->GetBindingValue(binding);
    EXPECT_EQ(binding, "H9");
}

TEST_F(RichTextCtrlTest, AStoredPagePointingAtALocalFileUploadsNothingOfIt)
{
    // The file exists and can be read, so if its text stays away from the server, that is not for
    // want of a file.
    const std::string secret = WriteFile(folder, "secret.txt", "not for the server");
    storedHtml = "<p>x<img src=\"file://" + secret +
                 "\"><img src=\"../../../system/DataSource/DownLoadImage.aspx?RUID=P7\">"
                 "<img src=\"../../../system/DataSource/DownLoadImage.aspx?RUID=p7\"></p>";
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("", "H1");
    ASSERT_TRUE(editor);
    // Not even shown: a stored picture comes from the service's picture page only.
    EXPECT_EQ(ContentHtml(*editor).find("secret.txt"), std::string::npos) << ContentHtml(*editor);
    // A save sends the text as stored too.
    ASSERT_EQ(editor->SaveContent(), 0) << editor->GetErrorMessage();
    EXPECT_EQ(RequestsTo(kSavePage).size(), 1U);
    // The reply to the first save names "H9". The binding is put back so that the second save has
    // to carry "H1".
    editor->SetBindingText("H1");
    // The user adds a word, and the text goes to the server again.
    CHtmlElement content;
    ASSERT_EQ(editor->GetContentPart(content), 0);
    // The markup is changed directly and not by a command, so the change has to be noticed from
    // the content itself.
    content.SetInnerHTML(ContentHtml(*editor) + "<p>y</p>");
    ASSERT_TRUE(editor->IsContentChanged());

    ASSERT_EQ(editor->SaveContent(), 0) << editor->GetErrorMessage();
    // Counts both saves. Neither had a picture inserted through the editor, so there was nothing
    // to upload.
    EXPECT_EQ(server.Count(kUploadPage), 0);
    const std::vector<FormsRequest> saves = RequestsTo(kSavePage);
    ASSERT_EQ(saves.size(), 2U);
    EXPECT_EQ(saves[1].tail.find("not for the server"), std::string::npos);
    EXPECT_EQ(saves[1].block->GetString(DataItem::RUID), "H1");
    // The same picture in another letter case is listed once.
    const RefPtr<CExtendData> pictures = AdoptRef(saves[1].block->FindChild(CHtmlRichTextCtrl::kImgSection));
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->GetString(DataItem::stringData), "P7");
}

TEST_F(RichTextCtrlTest, ReadOnlyHidesTheToolbarRowAndWritableBringsItBack)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("");
    ASSERT_TRUE(editor);
    EXPECT_EQ(Run("document.getElementById('_ctrlPart_rt1_Content_0').isContentEditable"), "true");
    // Read-only takes away the whole table row with the tool bar, not just the frame in it.
    ASSERT_EQ(editor->SetStatusFlag('R'), 0);
    EXPECT_EQ(Run("document.getElementById('toolbarRow').style.display"), "none");
    EXPECT_EQ(Run("String(document.getElementById('_ctrlPart_rt1_Content_0').isContentEditable)"), "false");
    ASSERT_EQ(editor->SetStatusFlag('W'), 0);
    // An empty value removes the inline style, so the row gets back its natural display; "block"
    // would break the table layout.
    EXPECT_EQ(Run("document.getElementById('toolbarRow').style.display"), "");
    EXPECT_EQ(Run("String(document.getElementById('_ctrlPart_rt1_Content_0').isContentEditable)"), "true");
}

TEST_F(RichTextCtrlTest, SavingLeavesAnAreaThatWasNotEditableSo)
{
    // Two ways for the area not to be editable: the attribute is gone although the status is still
    // writable, or the status is read-only. Saving must not switch editing on in either.
    const std::function<void(CHtmlRichTextCtrl &)> madeNotEditable[] = {
        [&](CHtmlRichTextCtrl &) { Run("document.getElementById('_ctrlPart_rt1_Content_0').removeAttribute('contentEditable')"); },
        [&](CHtmlRichTextCtrl &editor) { editor.SetStatusFlag('R'); },
    };
    for (const auto &make : madeNotEditable)
    {
        // Each round loads the page anew and so starts with an editable area, whatever the round
        // before did to it.
        RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("<p>text</p>");
        ASSERT_TRUE(editor);
        make(*editor);
        ASSERT_EQ(editor->SaveContent(), 0) << editor->GetErrorMessage();
        EXPECT_EQ(Run("String(document.getElementById('_ctrlPart_rt1_Content_0').isContentEditable)"), "false");
        EXPECT_EQ(savedHtml, "<p>text</p>");
    }
}

TEST_F(RichTextCtrlTest, TheToolbarAddressCarriesItsValuesEncoded)
{
    auto &desktop = static_cast<DesktopParser &>(*parser);
    // Unencoded, "&x=2" would become a parameter of its own, and the '#' in the other value would
    // end the query.
    desktop.desktopID = "D 1&x=2";
    desktop.regKey = "Software\\书 桌#1";
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("");
    ASSERT_TRUE(editor);
    CHtmlElement toolbar;
    ASSERT_EQ(editor->GetToolbarPart(toolbar), 0);
    std::string src;
    ASSERT_EQ(toolbar.GetAttributeValue("src", src), 0);
    // Each value decodes to what it was: none splits the address into further parameters.
    std::map<std::string, std::string> values;
    const std::string query = src.substr(src.find('?') + 1);
    // Each round takes the text up to the next '&' or the end. For "a=1&b=2", 7 long, it starts at
    // 0 and 4, then stops at 8. The "<=" also lets an empty piece after a final '&' count as a
    // pair, so a stray one would show in the total.
    for (std::size_t at = 0; at <= query.size();)
    {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        std::string value;
        // Only the first '=' separates name from value. Without one, npos plus 1 wraps to 0 and
        // the whole piece is taken as both.
        UrlDecode(pair.substr(pair.find('=') + 1).c_str(), value);
        values[pair.substr(0, pair.find('='))] = value;
        at = end + 1;
    }
    // Counts names, so a value that split the address would show up here as an extra one.
    EXPECT_EQ(values.size(), 5U);
    EXPECT_EQ(values["desktopID"], desktop.desktopID);
    EXPECT_EQ(values["desktopRegKey"], desktop.regKey);
    EXPECT_EQ(values["SubWndID"], "rt1");
    EXPECT_EQ(values["wndType"], "T");
}

TEST_F(RichTextCtrlTest, CommandsThatDoNothingAndUnknownEventsAnswerAsTheyShould)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("<b>x</b>");
    ASSERT_TRUE(editor);
    // Both calls, one by name and one by number, answer -1 without doing anything.
    EXPECT_EQ(editor->InvokeMethod(nullptr, "InsertHorizotalRule", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(editor->CallMethodByID(nullptr, 52514, nullptr, nullptr, nullptr), -1);
    // An event the editor does not handle is no failure: it answers 0, unlike the commands above.
    EXPECT_EQ(editor->OnNamedEvent("OnSomethingElse", nullptr), 0);
    EXPECT_EQ(editor->SetControlData(50001, "x"), -1);
    // Without an address the user is asked; cancelling changes nothing.
    CHtmlRichTextCtrl::SetAddressPrompt([](const std::string &) { return std::string(); });
    // The replaced prompt returns an empty address, which counts as cancelling, and keeps a real
    // dialog from blocking the test.
    EXPECT_EQ(editor->InvokeMethod(nullptr, "InsertImage", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_TRUE(editor->GetInsertedPictures().empty());
}

TEST_F(RichTextCtrlTest, BoldFromTheToolbarEventAndTheEditorAsShown)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor(
        ctrltest::ToSystem(QStringLiteral("<p>中文图书《红楼梦》的内容简介：</p><p>这是一段可以编辑的富文本。</p>")));
    ASSERT_TRUE(editor);
    ShowPage(QRect(0, 0, 660, 260));
    // The frame loads its page on its own time. Its three buttons show that it is there; an
    // earlier picture could show an empty tool bar.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] {
        return page.Run(QStringLiteral("document.getElementById('_ctrlPart_rt1_Toolbar_0').contentDocument."
                                       "getElementsByTagName('button').length"))
                   .toInt() == 3;
    }));
    // Index 1 is the second paragraph. Bold works on the selection, so there has to be one before
    // the event.
    Run("(function(){var c=document.getElementById('_ctrlPart_rt1_Content_0');c.focus();"
        "var p=c.getElementsByTagName('p')[1];var r=document.createRange();r.selectNodeContents(p);"
        "var s=getSelection();s.removeAllRanges();s.addRange(r);})()");
    EXPECT_EQ(editor->OnNamedEvent("onBold", nullptr), 0);
    EXPECT_NE(ContentHtml(*editor).find("<b>"), std::string::npos) << ContentHtml(*editor);
    // Lets the view repaint with the bold text before it is grabbed.
    QTest::qWait(50);
    const QImage shot = view->grab().toImage();
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("rich-text-editor.png")));
}

// A desktop ID to upload with and the exact message the uploader must give for it.
struct UploadFailure
{
    const char *desktopID;
    const char *message;
};

TEST_F(RichTextCtrlTest, PictureUploadFailuresFillNoIds)
{
    // Not a picture by its bytes. The uploader sends it all the same; the check of the content
    // happens when the editor inserts a picture.
    const std::string path = WriteFile(folder, "p.png", "png");
    const std::vector<UploadFailure> cases = {
        {"", "没有正确的设置桌面号"},
        {"D1", "上载图像的服务页面返回的图像ID和上传文件的数目不一致"},
    };
    // The server answers one id for three files.
    pictureIDs = {"P1"};
    for (const UploadFailure &failure : cases)
    {
        CImageUploader withDesktop("", failure.desktopID);
        withDesktop.SetWebSite(std::string(), server.SystemURL());
        // Starts with an old entry, so a failed upload has to empty the list and not merely leave
        // it alone.
        std::vector<std::string> ids = {"old"};
        // The server's count goes on through both cases, so each one looks at the difference.
        const int before = server.Count(kUploadPage);
        EXPECT_EQ(withDesktop.UploadImages({path, path, path}, ids), -1);
        EXPECT_EQ(withDesktop.GetErrorMessage(), failure.message);
        EXPECT_TRUE(ids.empty());
        // An empty desktop ID is refused before a request is made. The wrong number of ids can be
        // seen only in the reply, so that case costs one request.
        EXPECT_EQ(server.Count(kUploadPage) - before, failure.desktopID[0] != '\0' ? 1 : 0);
    }
}

TEST_F(RichTextCtrlTest, AnEmptyStoredTextDownloadsAsEmpty)
{
    // A size of 0 with no bytes is a valid text and must not be taken for a failed download.
    storedHtml.clear();
    CHtmlContentDownloader downloader("", "D1");
    downloader.SetWebSite(std::string(), server.SystemURL());
    ASSERT_EQ(downloader.Download("H1"), 0) << downloader.GetErrorMessage();
    EXPECT_EQ(downloader.GetContent(), "");
    storedHtml = "<p>x</p>";
    // The same downloader is used again: the new content replaces that of the first call.
    ASSERT_EQ(downloader.Download("H1"), 0) << downloader.GetErrorMessage();
    EXPECT_EQ(downloader.GetContent(), "<p>x</p>");
}

TEST_F(RichTextCtrlTest, AnEmptyBindingTakesTheReplysRuidEvenWhenNothingWasWritten)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("");
    ASSERT_TRUE(editor);
    // Nothing was typed and nothing is bound, yet the save still sends a request and takes "H9"
    // from its reply.
    ASSERT_EQ(editor->SaveContent(), 0) << editor->GetErrorMessage();
    const std::vector<FormsRequest> saves = RequestsTo(kSavePage);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_EQ(saves[0].block->GetString(DataItem::RUID), "");
    std::string binding;
    editor->GetBindingValue(binding);
    EXPECT_EQ(binding, "H9");
}

TEST_F(RichTextCtrlTest, AReplyRuidInAnotherCaseLeavesTheBindingAlone)
{
    storedHtml = "<p>x</p>";
    // Differs from the reply's "H9" in letter case only. Ids are compared without regard to case,
    // so the binding keeps its own spelling.
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("", "h9");
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->SaveContent(), 0) << editor->GetErrorMessage();
    std::string binding;
    editor->GetBindingValue(binding);
    EXPECT_EQ(binding, "h9");
    // The one download belongs to the binding; the save does not fetch the text again.
    EXPECT_EQ(server.Count(kDownloadPage), 1);
    EXPECT_EQ(server.Count(kSavePage), 1);
}

TEST_F(RichTextCtrlTest, EnterInsertsALineBreakAndNoParagraph)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("ab");
    ASSERT_TRUE(editor);
    ShowPage(QRect(0, 0, 660, 260));
    // Offset 1 in the text node puts the caret between "a" and "b".
    Run("(function(){var c=document.getElementById('_ctrlPart_rt1_Content_0');c.focus();"
        "var r=document.createRange();r.setStart(c.firstChild,1);r.collapse(true);"
        "var s=getSelection();s.removeAllRanges();s.addRange(r);})()");
    QTest::keyClick(view.get(), Qt::Key_Return);
    const std::string html = ContentHtml(*editor);
    // Position 0 means that the content starts with this text; something may still follow it.
    EXPECT_EQ(html.find("a<br>b"), 0u) << html;
    // Web engines often split a block on Enter into div or p elements, which the editor has to
    // prevent.
    EXPECT_EQ(html.find("<div"), std::string::npos) << html;
    EXPECT_EQ(html.find("<p"), std::string::npos) << html;
}

TEST_F(RichTextCtrlTest, EnterAtTheEndPutsTheNextWordsOnANewLine)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("ab");
    ASSERT_TRUE(editor);
    ShowPage(QRect(0, 0, 660, 260));
    // Offset 2 is the end of the text, behind "b".
    Run("(function(){var c=document.getElementById('_ctrlPart_rt1_Content_0');c.focus();"
        "var r=document.createRange();r.setStart(c.firstChild,2);r.collapse(true);"
        "var s=getSelection();s.removeAllRanges();s.addRange(r);})()");
    QTest::keyClick(view.get(), Qt::Key_Return);
    // A single line break at the end of a block shows no new line in web engines, so the caret
    // could stay on the first one. Typing a letter tells where it really is.
    QTest::keyClicks(view.get(), QStringLiteral("c"));
    const std::string html = ContentHtml(*editor);
    EXPECT_EQ(html.find("ab<br>c"), 0u) << html;
    // Reads the text as laid out: the second line must consist of the typed letter.
    EXPECT_EQ(Run("document.getElementById('_ctrlPart_rt1_Content_0').innerText.split('\\n')[1]"), QStringLiteral("c"))
        << html;
}

// 图片 without an address opens the program's own file chooser; a file with a Chinese name shows at once
// and goes to the server with its name when the text is saved.
TEST_F(RichTextCtrlTest, APictureChosenInTheDialogShowsAtOnceAndIsUploadedUnderItsChineseName)
{
    const QString path = folder.path() + QStringLiteral("/红楼梦插图.png");
    // The width of 40 is what the page has to report once the picture is decoded.
    const std::string bytes = PngBytes(40, 30);
    {
        QFile file(path);
        // The braces around this end the file object, which closes the file and writes its bytes
        // out before the editor reads them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("");
    ASSERT_TRUE(editor);
    ShowPage(QRect(0, 0, 660, 260));
    Run("document.getElementById('_ctrlPart_rt1_Content_0').focus()");
    QString title;
    // Set up before the event, which does not return until the dialog is closed.
    OnNextDialog<QFileDialog>([&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        dialog.selectFile(path);
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is
        // virtual, so it still runs the file dialog's own version.
        static_cast<QDialog &>(dialog).accept();
    });
    ASSERT_EQ(editor->OnNamedEvent("OnInsertImage", nullptr), 0) << editor->GetErrorMessage();
    EXPECT_EQ(title, QStringLiteral("插入图片"));
    // Pictures load in the background, so this waits up to five seconds. A picture that failed
    // would be complete too, but with a width of 0.
    EXPECT_TRUE(htmlwndtest::WaitFor(
        [&] {
            return Run("(function(){var i=document.querySelector('#_ctrlPart_rt1_Content_0 img');"
                       "return i&&i.complete?String(i.naturalWidth):'';})()") == QStringLiteral("40");
        },
        5000))
        << ContentHtml(*editor);

    ASSERT_EQ(editor->SaveContent(), 0) << editor->GetErrorMessage();
    const std::vector<FormsRequest> uploads = RequestsTo(kUploadPage);
    ASSERT_EQ(uploads.size(), 1U);
    CExtendDataArray files;
    uploads[0].block->CollectChildren(DataItem::GeneralSection, files);
    ASSERT_EQ(files.size(), 1U);
    // The name reaches the server in the system encoding, as the other texts do, not in UTF-8.
    EXPECT_EQ(files[0]->GetString(DataItem::fileName), ctrltest::ToSystem(QStringLiteral("红楼梦插图.png")));
    EXPECT_EQ(uploads[0].tail, bytes);
    EXPECT_NE(savedHtml.find("DownLoadImage.aspx?RUID=P1"), std::string::npos) << savedHtml;
    // However the page shows the local file, the stored text holds no embedded copy of it, only
    // the address on the server.
    EXPECT_EQ(savedHtml.find("data:"), std::string::npos) << savedHtml;
}

// A flow's "file://" address carries its Chinese name escaped as UTF-8, as addresses do.
TEST_F(RichTextCtrlTest, AnEscapedChineseFileAddressNamesTheFile)
{
    // Chinese characters and a blank: both are escaped in the address.
    const QString path = folder.path() + QStringLiteral("/插图 一.png");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(PngBytes(4, 4)));
    }
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("x");
    ASSERT_TRUE(editor);
    Run("(function(){var c=document.getElementById('_ctrlPart_rt1_Content_0');c.focus();"
        "var r=document.createRange();r.selectNodeContents(c);r.collapse(false);"
        "var s=getSelection();s.removeAllRanges();s.addRange(r);})()");
    CLocalAccessPolicy::Global().SetFlowFolders({ctrltest::ToSystem(folder.path())});
    const RefPtr<CExtendDataSection> address = parsertest::CallRecord(
        {"file://" + QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded).mid(7).toStdString()});
    EXPECT_EQ(editor->InvokeMethod(nullptr, "InsertImage", address.Get(), nullptr, nullptr, 0, nullptr), 0)
        << editor->GetErrorMessage();
    // Takes the permission back, since the folders hold for the whole process and later tests
    // count on none being set.
    CLocalAccessPolicy::Global().SetFlowFolders({});
    // Inserted pictures are listed under their path in upper case and in the system encoding, so
    // the lookup has to build its key the same way.
    EXPECT_EQ(editor->GetInsertedPictures().count(ctrltest::ToSystem(path.toUpper())), 1u);
}

// What cannot be stored is told, and nothing is sent: a picture of another address, a file that is no
// picture.
TEST_F(RichTextCtrlTest, APictureThatCannotBeStoredMakesTheSaveSaySo)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("<p>x<img src=\"http://elsewhere.test/a.png\"></p>");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->SaveContent(), -1);
    EXPECT_NE(editor->GetErrorMessage().find("图片不能保存"), std::string::npos) << editor->GetErrorMessage();
    // The save stops before its request, so no text is stored with a picture missing from it.
    EXPECT_EQ(server.Count(kSavePage), 0);

    const std::string text = WriteFile(folder, "not-a-picture.png", "<html><script>x()</script>");
    CHtmlRichTextCtrl::SetAddressPrompt([&](const std::string &) { return text; });
    // The name ends in .png, but the bytes decide. The path comes from the prompt and not from a
    // flow, so the refusal is about the content although no flow folder is allowed.
    EXPECT_EQ(editor->InvokeMethod(nullptr, "InsertImage", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_NE(editor->GetErrorMessage().find("不是 PNG"), std::string::npos) << editor->GetErrorMessage();
    EXPECT_TRUE(editor->GetInsertedPictures().empty());
}

// 链接 asks in Chinese for a web address.
TEST_F(RichTextCtrlTest, TheLinkDialogAsksInChineseForAWebAddress)
{
    RefPtr<CHtmlRichTextCtrl> editor = MakeEditor("link");
    ASSERT_TRUE(editor);
    ShowPage(QRect(0, 0, 660, 260));
    // Selects the word, so that the link is put around it.
    Run("(function(){var c=document.getElementById('_ctrlPart_rt1_Content_0');c.focus();"
        "var r=document.createRange();r.selectNodeContents(c);var s=getSelection();s.removeAllRanges();"
        "s.addRange(r);})()");
    QString asked;
    OnNextDialog<QInputDialog>([&](QInputDialog &dialog) {
        // Title, label, starting value and both buttons are joined so that one comparison covers
        // them all.
        asked = dialog.windowTitle() + "|" + dialog.labelText() + "|" + dialog.textValue() + "|" +
                dialog.okButtonText() + "|" + dialog.cancelButtonText();
        dialog.setTextValue(QStringLiteral("https://example.org/书"));
        dialog.accept();
    });
    ASSERT_EQ(editor->OnNamedEvent("OnCreateLink", nullptr), 0) << editor->GetErrorMessage();
    EXPECT_EQ(asked, QStringLiteral("插入链接|链接地址（http:// 或 https:// 开头）：|http://|确定|取消"));
    // getAttribute gives the address as it was written; the href property would return it with the
    // Chinese character escaped.
    EXPECT_EQ(Run("document.querySelector('#_ctrlPart_rt1_Content_0 a').getAttribute('href')"),
              QStringLiteral("https://example.org/书"))
        << ContentHtml(*editor);
}

TEST_F(RichTextCtrlTest, ThePictureWrapperAnswersOnlyForPictures)
{
    LoadPage("<html><body><img id=\"i1\" src=\"http://sys.test/a.png\"><div id=\"d1\"></div>"
             "<textarea id=\"t1\">text</textarea></body></html>");
    CHtmlElement image;
    CHtmlElement other;
    CHtmlElement area;
    ASSERT_EQ(document->GetElementByID("i1", image), 0);
    ASSERT_EQ(document->GetElementByID("d1", other), 0);
    ASSERT_EQ(document->GetElementByID("t1", area), 0);
    CHtmlImgElement wrapper;
    // A refused element leaves the wrapper without one. GetSrc then fails and does not touch the
    // caller's string.
    EXPECT_EQ(wrapper.Attach(other.GetHTMLElement()), -1);
    std::string src = "unchanged";
    EXPECT_EQ(wrapper.GetSrc(src), -1);
    EXPECT_EQ(src, "unchanged");
    // The same wrapper can be attached after a refusal.
    ASSERT_EQ(wrapper.Attach(image.GetHTMLElement()), 0);
    ASSERT_EQ(wrapper.GetSrc(src), 0);
    EXPECT_EQ(src, "http://sys.test/a.png");
    ASSERT_EQ(wrapper.SetSrc("http://sys.test/b.png"), 0);
    EXPECT_EQ(Run("document.getElementById('i1').src"), "http://sys.test/b.png");
    CHtmlTextAreaElement text;
    // The text area wrapper checks its element likewise and refuses the picture.
    EXPECT_EQ(text.Attach(image.GetHTMLElement()), -1);
    ASSERT_EQ(text.Attach(area.GetHTMLElement()), 0);
    ASSERT_EQ(text.SetValue("new"), 0);
    ASSERT_EQ(text.GetValue(src), 0);
    EXPECT_EQ(src, "new");
}

TEST_F(RichTextCtrlTest, OnePictureUploadCarriesItsRuidAndTakesTheServersId)
{
    const std::string path = WriteFile(folder, "one.png", "12345");
    pictureIDs = {"NEW1"};
    CImageUploader uploader("", "D1");
    uploader.SetWebSite(std::string(), server.SystemURL());
    // Goes both ways: "OLD1" is sent with the file, and the server's "NEW1" replaces it on
    // success.
    std::string ruid = "OLD1";
    ASSERT_EQ(uploader.UploadImage(path, ruid), 0) << uploader.GetErrorMessage();
    EXPECT_EQ(ruid, "NEW1");
    const std::vector<FormsRequest> uploads = RequestsTo(kUploadPage);
    ASSERT_EQ(uploads.size(), 1U);
    CExtendDataArray files;
    uploads[0].block->CollectChildren(DataItem::GeneralSection, files);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0]->GetString(DataItem::RUID), "OLD1");
    EXPECT_EQ(uploads[0].tail, "12345");
}

TEST_F(RichTextCtrlTest, AFileThatChangedSizeAfterItWasCountedIsNotSent)
{
    const std::string path = WriteFile(folder, "shrinks.png", std::string(10000, 'x'));
    struct Case
    {
        // The file is counted at 10000 bytes in each case and has this size when its content is
        // written.
        std::size_t sizeWhenSent;
        std::int32_t result;
    };
    // Unchanged, shorter and longer: a longer file is refused as well, not cut to the size
    // counted.
    for (const Case one : {Case{10000, 0}, Case{3000, -1}, Case{12000, -1}})
    {
        SCOPED_TRACE(one.sizeWhenSent);
        CFileUploadClient client;
        WriteFile(folder, "shrinks.png", std::string(10000, 'x'));
        // The size is taken here, the bytes only in WriteExtraContent. Since only sizes separate
        // the files in a request, another length would shift whatever follows.
        ASSERT_EQ(client.AddFile(path), 0);
        WriteFile(folder, "shrinks.png", std::string(one.sizeWhenSent, 'x'));
        const RefPtr<CMemoryDataReceiver> receiver = MakeRef<CMemoryDataReceiver>();
        // On a difference the result is -1 and the message names the file, so the user can tell
        // which one changed.
        EXPECT_EQ(client.WriteExtraContent(receiver.Get()), one.result);
        if (one.result == 0)
            EXPECT_EQ(receiver->GetBytes().size(), 10000U);
        else
            EXPECT_NE(client.GetErrorMessage().find("shrinks.png"), std::string::npos);
    }
}
} // namespace
