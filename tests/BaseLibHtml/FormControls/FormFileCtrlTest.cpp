// The attachment list and the stored picture on the loopback forms server: files listed from the system
// tables, removed in one transaction (or kept when the server refuses), the file list saved, the placeholder
// of a picture without id, and a picture upload giving the control its new id.

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/FormControls/AttachmentListCtrl.h"
#include "BaseLib/FormControls/FormFileChooser.h"
#include "BaseLib/FormControls/FormFileCtrlTypes.h"
#include "BaseLib/FormControls/FormFileText.h"
#include "BaseLib/FormControls/PictureCtrl.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

class DesktopParser : public ctrltest::NoticeParser
{
public:
    std::string GetDesktopID() override { return "D1"; }
};

// A call's parameters: the file id first and, when given, a third parameter.
RefPtr<CExtendDataSection> FileParameter(const std::string &value, const std::string &third = {})
{
    // Builds the nested layout the controls read their arguments from: one input section holding
    // one parameter section per argument, in order. FileParameter("F1", "copy.doc") gives three of
    // them: F1, an empty one and copy.doc. An empty third argument counts as not given, so only
    // the first section is made.
    RefPtr<CExtendDataSection> parameters = ctrltest::NewSection(callparam::kParameterSection);
    CExtendData *inputs = parameters->AddSection(callparam::kInputSection);
    inputs->AddSection(callparam::kParameterSection)->AddStringItem(callparam::kFieldValue, value.c_str());
    if (!third.empty())
    {
        // This empty section holds the place of the second parameter; without it the third value
        // would be read as the second.
        inputs->AddSection(callparam::kParameterSection);
        inputs->AddSection(callparam::kParameterSection)->AddStringItem(callparam::kFieldValue, third.c_str());
    }
    return parameters;
}

// Makes a 16 by 16 PNG in memory: the given colour with a white square outline. Distinct colours
// let the icons be told apart in the saved screenshot.
QByteArray IconBytes(QColor colour)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(colour);
    QPainter painter(&icon);
    painter.setPen(Qt::white);
    painter.drawRect(3, 3, 9, 9);
    // Ends the drawing before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return bytes;
}

// Runs the file controls against a loopback server whose tables SetUp fills with one attachment,
// A1, of three files. The system address and the file chooser are process-wide, so TearDown puts
// both back. A test that needs other server behaviour replaces a page with server.SetPage, and one
// that watches the chooser installs its own.
class FormFileCtrlTest : public ctrltest::ControlPageTest
{
protected:
    void SetUp() override
    {
        parser = MakeRef<DesktopParser>();
        // Points the whole process at the test server, so the requests the controls make arrive
        // there.
        SetProcessSystemURL(server.SystemURL());
        RegisterFormFileCtrlTypes();
        // No test may open the platform's dialog: it would wait for a user.
        SetFormFileChooser([](const FormFileChoice &, std::vector<std::string> &) { return false; });
        // Exec gives 0 for a CREATE TABLE and the number of rows for an INSERT, which is what
        // these checks compare. A failing one ends the test here, before its body runs.
        ASSERT_EQ(server.Exec("CREATE TABLE SYSTEM_FILE3 (RUID TEXT, FILETYPE TEXT, FILENAME TEXT, FILESIZE INTEGER, "
                              "LOCATION TEXT, REFCOUNT INTEGER)"),
                  0);
        ASSERT_EQ(server.Exec("CREATE TABLE SYSTEM_ATTACH2FILE3 (ATTACHRUID TEXT, FILERUID TEXT)"), 0);
        ASSERT_EQ(server.Exec("CREATE TABLE SYSTEM_ATTACH3 (RUID TEXT, ATTACHSIZE INTEGER)"), 0);
        ASSERT_EQ(server.Exec("CREATE TABLE SYSTEM_FORMAT3 (RUID TEXT, XMLURL TEXT)"), 0);
        // One file id holds a quote: it reaches every statement as data.
        ASSERT_EQ(server.Exec("INSERT INTO SYSTEM_FILE3 VALUES ('F1','D','借阅规则.doc',1200,'attach/F1.doc',1),"
                              "('F''2','X','馆藏目录.xls',3400,'attach/F2.xls',2),"
                              "('F3','J','封面图片.jpg',560,'attach/F3.jpg',1)"),
                  3);
        // Links all three files to A1. The saving test expects their ids back in this order,
        // F1,F'2,F3.
        ASSERT_EQ(server.Exec("INSERT INTO SYSTEM_ATTACH2FILE3 VALUES ('A1','F1'),('A1','F''2'),('A1','F3')"), 3);
        // The size is the sum of the three files: 1200 + 3400 + 560 = 5160. The delete test works
        // from this total, so a changed file size must be changed here as well.
        ASSERT_EQ(server.Exec("INSERT INTO SYSTEM_ATTACH3 VALUES ('A1',5160)"), 1);
        // Icon addresses are looked up by name in this table and are relative to the system's
        // format folder: /icons/doc.png is requested as format/icons/doc.png, the path
        // ShowAttachment serves.
        ASSERT_EQ(server.Exec("INSERT INTO SYSTEM_FORMAT3 VALUES ('ICON_DOC','/icons/doc.png'),"
                              "('ICON_XLS','/icons/xls.png'),('ICON_JPG','/icons/jpg.png')"),
                  3);
    }
    // The chooser goes back to its default first. The system address is cleared last, so it still
    // holds while the base class takes down the page and its controls.
    void TearDown() override
    {
        SetFormFileChooser(nullptr);
        ctrltest::ControlPageTest::TearDown();
        SetProcessSystemURL("");
    }
    // Loads a page with an empty "att" element, creates the attachment control on it and lists the
    // files of the given id. An empty id is allowed and stands for a record without attachments.
    // The result is null when the control could not be created, so callers check it before use.
    RefPtr<CHtmlAttachCtrl> ShowAttachment(const std::string &attachRUID)
    {
        LoadPage("<html><body style='font-family:sans-serif;font-size:10pt'><div id='att' "
                 "style='width:360px;border:1px solid #999;padding:4px'></div>"
                 "<style>.AttachItem{margin:2px 0}.AttachItemImg{vertical-align:middle;margin-right:4px}"
                 ".AttachItemOperate{margin-left:6px}</style></body></html>");
        // The page's network answers every address; the icons are its files.
        page.AddBytes(QStringLiteral("/app/format/icons/doc.png"), IconBytes(QColor(40, 90, 200)));
        page.AddBytes(QStringLiteral("/app/format/icons/xls.png"), IconBytes(QColor(30, 150, 60)));
        page.AddBytes(QStringLiteral("/app/format/icons/jpg.png"), IconBytes(QColor(210, 120, 30)));
        RefPtr<CHtmlAttachCtrl> control = CreateAs<CHtmlAttachCtrl>(ctrltest::ControlFormat("att", 62).Get());
        if (control)
        {
            // Binding names the attachment; the display call after it draws the file items into
            // the element. The icons are already registered by then, so the first request for them
            // finds its bytes.
            control->SetBindingText(attachRUID);
            control->UpdateDisplay();
        }
        return control;
    }
    // Evaluates code in the page and returns the result as text, converting between the encoding
    // of our std::string values and Qt's in both directions. Callers add '' to numbers and
    // booleans so that the script itself settles their text form.
    std::string Script(const std::string &code)
    {
        return ctrltest::ToSystem(page.Run(ctrltest::FromSystem(code.c_str())).toString());
    }
    // Counts the transaction requests that have reached the server so far. Tests compare the count
    // before and after a call, which shows both that a delete went out and that it took one
    // request.
    int ExecTransCount()
    {
        return server.Count("system/DataSource/ExecTrans.aspx");
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own server and
    // tables. SetUp relies on this: its CREATE TABLE statements would fail over tables left from
    // another test.
    FormsServerFixture server;
};

TEST(FormFileTextTest, ASizeIsShownInBytesKilobytesOrMegabytes)
{
    // The cases sit on the edges of the rules. Negative sizes count as 0. 1048524 / 1024 is
    // 1023.949, shown as 1023.9 KB, while 1048575 / 1024 would round to 1024.0 KB and therefore
    // moves on to 1.0 MB. Megabytes are the largest unit, so 5368709120 bytes, which no longer fit
    // in 32 bits, stay 5120.0 MB.
    const std::pair<std::int64_t, const char *> cases[] = {
        {-5, "0 字节"},          {0, "0 字节"},          {1023, "1023 字节"},         {1024, "1.0 KB"},
        {1200, "1.2 KB"},        {1048524, "1023.9 KB"}, {1048575, "1.0 MB"},         {1048576, "1.0 MB"},
        {5767168, "5.5 MB"},     {5368709120, "5120.0 MB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formfiletext::SizeText(bytes), text) << bytes;
}

TEST_F(FormFileCtrlTest, ListsTheAttachmentsFilesWithIconLabelAndLinks)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    ASSERT_EQ(control->GetItems().size(), 3u);
    EXPECT_EQ(Script("document.querySelectorAll('#att div.AttachItem').length+''"), "3");
    // The label puts the plain byte count in full-width brackets after the name; it is not
    // shortened to 1.2 KB as SizeText would do.
    EXPECT_EQ(Script("document.getElementById('_ctrlPart_att_Label_F1_').innerText"), "借阅规则.doc（1200）");
    EXPECT_EQ(Script("document.getElementById('_ctrlPart_att_Label_F3_').className"), "AttachItemLabel");
    EXPECT_EQ(Script("document.getElementById('_ctrlPart_att_Img_F1_').src"),
              server.URL("format/icons/doc.png"));
    // Each icon's address is set again twice, so that the page loads it anew; the quote in the id of the
    // second file stays inside the script's string.
    page.Run(QStringLiteral("window.srcSets = [];"
                            "new MutationObserver(function (records) { records.forEach(function (r) {"
                            "  srcSets.push(r.target.id); }); })"
                            ".observe(document.getElementById('att'), {attributes: true, subtree: true,"
                            "  attributeFilter: ['src']});"));
    // The observer was installed after the first display, so it records this second one alone: two
    // writes for each of three icons, six in all. Observer callbacks run once the changing script
    // has ended, so the next Script call finds the list filled.
    control->UpdateDisplay();
    EXPECT_EQ(Script("srcSets.join(',')"), "_ctrlPart_att_Img_F1_,_ctrlPart_att_Img_F1_,_ctrlPart_att_Img_F'2_,"
                                           "_ctrlPart_att_Img_F'2_,_ctrlPart_att_Img_F3_,_ctrlPart_att_Img_F3_");
    // An editable control offers all four operations, in this order.
    EXPECT_EQ(Script("Array.prototype.map.call(document.getElementById('_ctrlPart_att_Item_F1_')"
                     ".getElementsByTagName('a'),function(a){return a.innerText}).join(',')"),
              "打开,下载,删除,编辑");

    // The page needs a visible size before it can be grabbed as a picture.
    ShowPage(QRect(0, 0, 420, 140));
    // The icons come from the server: the shot waits for them.
    EXPECT_TRUE(htmlwndtest::WaitFor([&] {
        // An image has a natural width of 0 until it is loaded and decoded, so this turns true
        // once all icons can be painted.
        return Script("Array.prototype.every.call(document.images,function(i){return i.naturalWidth>0})+''") == "true";
    }, 5000));
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("attachment-list.png")));
}

TEST_F(FormFileCtrlTest, AReadOnlyControlOffersOnlyOpenAndDownload)
{
    // Builds page and control by hand instead of through ShowAttachment, because the status flag
    // has to be in the format before the control is created from it.
    LoadPage("<html><body><div id='att'></div></body></html>");
    RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("att", 62);
    // The flag sits two levels deep, in a status section inside a status section.
    format->AddSection(DataItem::StatusSection)
        ->AddSection(DataItem::StatusSection)
        ->AddCharItem(DataItem::statusFlag, 'R');
    const RefPtr<CHtmlAttachCtrl> control = CreateAs<CHtmlAttachCtrl>(format.Get());
    ASSERT_TRUE(control);
    // Takes the flag over from the format before the first display, so that the links are drawn
    // for a read-only control from the start.
    control->UpdateStatusFlag();
    EXPECT_EQ(control->GetStatusFlag(), 'R');
    control->SetBindingText("A1");
    control->UpdateDisplay();
    EXPECT_EQ(Script("Array.prototype.map.call(document.getElementById('_ctrlPart_att_Item_F3_')"
                     ".getElementsByTagName('a'),function(a){return a.innerText}).join(',')"),
              "打开,下载");
}

// Deletes the file whose id holds a quote and checks each table the transaction changes, then the
// control's list and the page.
TEST_F(FormFileCtrlTest, DeleteRunsItsThreeStatementsInOneTransaction)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    const int before = ExecTransCount();
    EXPECT_EQ(control->DeleteAttach(FileParameter("F'2").Get()), 0) << control->GetErrorMessage();
    // One more request, although three tables change: the statements travel together, so they
    // succeed or fail together.
    EXPECT_EQ(ExecTransCount(), before + 1);
    // The file began with two references, so its row survives with one.
    EXPECT_EQ(server.Scalar("SELECT REFCOUNT FROM SYSTEM_FILE3 WHERE RUID='F''2'"), "1");
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID='A1'"), "2");
    // The attachment's total drops by the size of the removed file: 5160 - 3400 = 1760.
    EXPECT_EQ(server.Scalar("SELECT ATTACHSIZE FROM SYSTEM_ATTACH3 WHERE RUID='A1'"), "1760");
    EXPECT_EQ(control->GetItems().size(), 2u);
    // The item has left the page without a further UpdateDisplay from the test; the delete redraws
    // the list itself.
    EXPECT_EQ(Script("document.querySelectorAll('#att div.AttachItem').length+''"), "2");
}

TEST_F(FormFileCtrlTest, AFileTheServerDoesNotRemoveStaysListed)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    // From here on the server answers the transaction page with an error, so the delete gets as
    // far as the request and fails there.
    server.SetPage("system/DataSource/ExecTrans.aspx",
                   [](const FormsRequest &) { return FormsServerFixture::ErrorReply("数据库忙"); });
    EXPECT_EQ(control->DeleteAttach(FileParameter("F1").Get()), -1);
    // The user reads what the failure means for the file; the database's own text goes to the log.
    EXPECT_EQ(control->GetErrorMessage().rfind("附件（借阅规则.doc）没有删除：服务器的数据库没有执行删除", 0), 0u)
        << control->GetErrorMessage();
    EXPECT_EQ(control->GetItems().size(), 3u);
    EXPECT_EQ(Script("document.querySelectorAll('#att div.AttachItem').length+''"), "3");
}

// Goes through InvokeMethod, where methods are chosen by name, and gives each of the four
// operations an empty id and an id that is not in the list. Each case must return -1 with a
// message that names its own operation.
TEST_F(FormFileCtrlTest, LookUpFailuresNameTheOperation)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    struct Case
    {
        const char *method;
        const char *ruid;
        const char *message;
    };
    const Case cases[] = {
        {"OpenAttach", "", "没有提供打开附件文件的唯一编号"},   {"OpenAttach", "F9", "不存在要打开的文件"},
        {"DownAttach", "", "没有提供下载附件文件的唯一编号"},   {"DownAttach", "F9", "不存在要下载的文件"},
        {"EditAttach", "", "没有提供编辑附件文件的唯一编号"},   {"EditAttach", "F9", "不存在要编辑的文件"},
        {"DeleteAttach", "", "没有提供删除附件文件的唯一编号"}, {"DeleteAttach", "F9", "不存在要删除的文件"},
    };
    for (const Case &one : cases)
    {
        // Clears the message of the previous case, so the text compared below comes from this
        // call.
        control->SetErrorMessage("");
        EXPECT_EQ(control->InvokeMethod(nullptr, one.method, FileParameter(one.ruid).Get(), nullptr, nullptr, 0,
                                        nullptr),
                  -1)
            << one.method;
        EXPECT_EQ(control->GetErrorMessage(), one.message) << one.method << " " << one.ruid;
    }
    // DeleteAttach was among the failed calls, so the list is checked to be whole.
    EXPECT_EQ(control->GetItems().size(), 3u);
}

namespace
{
// A stand-in download program that writes its arguments, one a line, beside itself, then waits until a
// "release" file appears there (five seconds at most) and writes how its wait ended into "done".
class WaitingDownloader
{
public:
    // Writes the script, makes it executable and enters it in the user's settings as the download
    // program, with a download folder beside it. A test must create this object before it calls
    // the control's method, since the setting is what leads the control to the script.
    WaitingDownloader()
    {
        QFile program(Path("downloader.sh"));
        if (!work.isValid() || !program.open(QIODevice::WriteOnly))
            return;
        // The arguments are written to a temporary name and then renamed, so a test that sees
        // args.txt can read it whole. The wait is at most 50 rounds of 0.1 seconds, and "done"
        // ends up holding "released" or "timeout".
        program.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s\\n' \"$@\" > \"$d/args.tmp\"\n"
                      "mv \"$d/args.tmp\" \"$d/args.txt\"\ni=0\n"
                      "while [ ! -e \"$d/release\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
                      "if [ -e \"$d/release\" ]; then echo released > \"$d/done\"; else echo timeout > \"$d/done\"; fi\n");
        // The script has to be closed before it is run: Linux refuses to execute a file that is
        // still open for writing.
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "DownloaderProgram",
                            program.fileName().toStdString());
        std::filesystem::create_directories(Folder() + "/downloads");
        testsupport::SetDesktopDownloadFolder(Folder() + "/downloads");
    }
    // Lets a running script finish before its folder disappears: the folder is deleted with the
    // member, after this body. If the script was never started, "done" does not appear and the
    // wait simply runs out. The two settings are then emptied, as they would otherwise reach later
    // tests.
    ~WaitingDownloader()
    {
        Release();
        htmlwndtest::WaitFor([&] { return Exists("done"); });
        testsupport::SetDesktopDownloadFolder("");
        WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "DownloaderProgram", "");
    }
    std::string Folder() const { return work.path().toStdString(); }
    QString Path(const char *name) const { return work.filePath(QString::fromLatin1(name)); }
    bool Exists(const char *name) const { return QFile::exists(Path(name)); }
    // A missing file reads as an empty string, the same as an empty one, so a test that needs the
    // content of a running script waits for the file first.
    std::string Read(const char *name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Creating the file is enough, since the script looks only for its existence. A second call
    // does no harm, which matters because the destructor calls this again after a test has done
    // so.
    void Release() const
    {
        QFile release(Path("release"));
        release.open(QIODevice::WriteOnly);
    }

private:
    // Holds the script and its signal files; QTemporaryDir removes the folder when it is
    // destroyed.
    QTemporaryDir work;
};
} // namespace

TEST_F(FormFileCtrlTest, ADownloadStartsTheProgramWithTheDownloadFolderAndDoesNotWaitForIt)
{
    WaitingDownloader downloader;
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    // Nobody is asked where the file goes: it goes to the download folder, a taken name giving way.
    static bool asked = false;
    // The flag is static so that the chooser's lambda can set it without a capture. It therefore
    // outlives the test body and has to be reset for a repeated run.
    asked = false;
    // The comma expression notes that the chooser was called and then answers false, as a
    // cancelled dialog would.
    SetFormFileChooser([](const FormFileChoice &, std::vector<std::string> &) { return asked = true, false; });
    const std::string separator(1, '\x06');
    // The script prints one argument per line, so the program gets two: "/d" and one string whose
    // fields are joined by the character 6. Among those fields are the address, the size 1200 from
    // the file table, the download folder and the name copy.doc, which takes the place of the
    // file's stored name.
    const std::string expected = "/d\nhttp://" + parser->GetSystemURL() + "/attach/F1.doc" + separator + "0" +
                                 separator + "1200" + separator + downloader.Folder() + "/downloads" + separator +
                                 "0" + separator + "copy.doc\n";
    EXPECT_EQ(control->InvokeMethod(nullptr, "DownAttach", FileParameter("F1", "copy.doc").Get(), nullptr, nullptr, 0,
                                    nullptr),
              0);
    EXPECT_FALSE(asked);
    // The script cannot write "done" before it is released or times out. Had the call waited for
    // the program, the file would be there now.
    EXPECT_FALSE(downloader.Exists("done")) << "the call came back while the download runs";
    // The program runs beside the test, so its argument file may appear some time after the call
    // has returned.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return downloader.Exists("args.txt"); }));
    EXPECT_EQ(downloader.Read("args.txt"), expected);
}

TEST_F(FormFileCtrlTest, AnEditWaitsForTheProgramWhileTheWindowKeepsAnswering)
{
    WaitingDownloader downloader;
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    // Only a window that still handles its events lets the program finish before its five seconds.
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [&] { downloader.Release(); });
    // The timer fires only if events are handled while InvokeMethod runs below. If the call
    // blocked the event loop, nothing would release the script and it would write "timeout" after
    // five seconds.
    release.start(50);
    control->InvokeMethod(nullptr, "EditAttach", FileParameter("F1", "").Get(), nullptr, nullptr, 0, nullptr);
    // Read at once, without WaitFor: the file can be there only because the call came back after
    // the program had ended.
    EXPECT_EQ(downloader.Read("done"), "released\n") << "the edit waited for the program to end";
    EXPECT_EQ(downloader.Read("args.txt").substr(0, 3), "/e\n");
}

TEST_F(FormFileCtrlTest, SaveSendsTheChangedFileListAndTakesTheNewAttachmentID)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    // The starting value differs from an empty id, so a request that never arrived cannot pass for
    // one that sent no id.
    std::string sentRUID = "<none>";
    std::string sentFiles;
    // Stands in for the saving page: it notes the attachment id and the comma-separated file ids
    // of the request and answers with a new id. The lambda refers to the two strings above, which
    // live as long as the test body. A request without a file block is noted as "-".
    server.SetPage("system/DataSource/SaveAttachContent.aspx", [&](const FormsRequest &request) {
        sentRUID = request.block->GetString(10);
        const RefPtr<CExtendData> files = AdoptRef(request.block->FindChild(22004));
        sentFiles = files ? files->GetString(105) : std::string("-");
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        reply->AddStringItem(10, "A2");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    // A list nobody changed is sent too.
    EXPECT_EQ(control->InvokeMethod(nullptr, "SaveContent", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(sentRUID, "A1");
    EXPECT_EQ(sentFiles, "F1,F'2,F3");
    // The first save replaced the control's id with A2. Binding A1 again gives the delete and the
    // second save the same starting point as before.
    control->SetBindingText("A1");
    EXPECT_EQ(control->DeleteAttach(FileParameter("F'2").Get()), 0) << control->GetErrorMessage();
    EXPECT_EQ(control->InvokeMethod(nullptr, "SaveContent", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << control->GetErrorMessage();
    EXPECT_EQ(sentRUID, "A1");
    // The removed file is gone from the list that is sent, and the id sent is again the old one;
    // the new one is taken from the reply.
    EXPECT_EQ(sentFiles, "F1,F3");
    std::string value;
    control->GetBindingValue(value);
    EXPECT_EQ(value, "A2");
}

TEST_F(FormFileCtrlTest, ARecordWithoutFilesGetsItsAttachmentIDWhenSaved)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("");
    ASSERT_TRUE(control);
    std::string sentRUID = "<none>";
    // Starts as true, so the check for false below also proves that the request arrived.
    bool sentFiles = true;
    server.SetPage("system/DataSource/SaveAttachContent.aspx", [&](const FormsRequest &request) {
        sentRUID = request.block->GetString(10);
        sentFiles = AdoptRef(request.block->FindChild(22004)).Get() != nullptr;
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        reply->AddStringItem(10, "A9");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    EXPECT_EQ(control->InvokeMethod(nullptr, "SaveContent", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << control->GetErrorMessage();
    EXPECT_EQ(sentRUID, "");
    // With no files, the block for the file list is left out of the request altogether rather than
    // sent empty. The record still gets an id from the reply.
    EXPECT_FALSE(sentFiles);
    std::string value;
    control->GetBindingValue(value);
    EXPECT_EQ(value, "A9");
}

TEST_F(FormFileCtrlTest, CancellingTheDialogChangesNothing)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    SetFormFileChooser([](const FormFileChoice &, std::vector<std::string> &) { return false; });
    // A cancelled dialog gives 2, which callers can tell from success (0) and failure (-1).
    EXPECT_EQ(control->InvokeMethod(nullptr, "AppendAttachByDialog", nullptr, nullptr, nullptr, 0, nullptr), 2);
    EXPECT_EQ(control->GetItems().size(), 3u);
}

class StoredPictureTest : public FormFileCtrlTest
{
protected:
    // Loads a page that already holds the container table the picture is drawn into, then creates
    // the control on it. Nothing is bound or shown yet; each test does that itself.
    RefPtr<CHtmlStoredImageCtrl> ShowPicture()
    {
        LoadPage("<html><body><div id='pic' style='width:160px;height:120px'>"
                 "<table id='_ctrlPart_pic_ImageContainer_0' style='width:100%;height:100%'><tr><td></td></tr>"
                 "</table></div></body></html>");
        return CreateAs<CHtmlStoredImageCtrl>(ctrltest::ControlFormat("pic", 92).Get());
    }
};

TEST_F(StoredPictureTest, APictureWithoutIDShowsThePlaceholder)
{
    const RefPtr<CHtmlStoredImageCtrl> control = ShowPicture();
    ASSERT_TRUE(control);
    control->SetBindingText("");
    control->UpdateDisplay();
    // The second call checks that a repeated display reuses the placeholder: the nested tables
    // counted below must still be one.
    control->UpdateDisplay();
    EXPECT_EQ(Script("document.querySelector('#pic td').innerText"), "暂无图片");
    EXPECT_EQ(Script("document.querySelectorAll('#pic td table').length+''"), "1");
    EXPECT_EQ(control->IsTabStop(), 0);
}

TEST_F(StoredPictureTest, AnUploadGivesTheNewIDAndShowsThePicture)
{
    const RefPtr<CHtmlStoredImageCtrl> control = ShowPicture();
    ASSERT_TRUE(control);
    control->SetBindingText("");
    control->UpdateDisplay();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("封面.png"));
    {
        // The inner block closes the file, and so writes out its content, before the upload reads
        // it from disk.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(IconBytes(Qt::red));
    }
    std::string sentName;
    int sentSize = 0;
    // Notes the file name and size the upload sends and answers with the new picture id. If the
    // block were missing, the name would stay empty and the size 0, and both checks below would
    // fail.
    server.SetPage("system/DataSource/UploadImage.aspx", [&](const FormsRequest &request) {
        const RefPtr<CExtendData> general = AdoptRef(request.block->FindChild(20100));
        if (general)
        {
            sentName = general->GetString(2002);
            general->GetInt(2016, sentSize, 0);
        }
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        reply->AddStringItem(364, "IMG7");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    EXPECT_EQ(control->UploadImage(FileParameter(ctrltest::ToSystem(path)).Get()), 0) << control->GetErrorMessage();
    // The server is sent the bare name without its folder, and the Chinese characters survive the
    // conversions on the way.
    EXPECT_EQ(sentName, "封面.png");
    EXPECT_EQ(sentSize, static_cast<int>(QFileInfo(path).size()));
    std::string value;
    control->GetBindingValue(value);
    // The id from the reply has become the control's value, so it is what a form would store.
    EXPECT_EQ(value, "IMG7");
    control->UpdateDisplay();
    EXPECT_EQ(Script("document.querySelector('#pic td img').getAttribute('src')"),
              server.URL("system/DataSource/DownLoadImage.aspx") + "?RUID=IMG7");
    // The placeholder is hidden, not removed, once a picture is shown.
    EXPECT_EQ(Script("document.querySelector('#pic td table').style.display"), "none");
}

TEST_F(StoredPictureTest, AFailedUploadKeepsTheID)
{
    const RefPtr<CHtmlStoredImageCtrl> control = ShowPicture();
    ASSERT_TRUE(control);
    // Gives the control an id to lose: after the refused upload the value must still be this one.
    control->SetBindingText("IMG1");
    server.SetPage("system/DataSource/UploadImage.aspx",
                   [](const FormsRequest &) { return FormsServerFixture::ErrorReply("图像太大"); });
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Closed so that the byte is on disk when the upload opens the file.
    file.close();
    EXPECT_EQ(control->UploadImage(FileParameter(ctrltest::ToSystem(path)).Get()), -1);
    std::string value;
    control->GetBindingValue(value);
    EXPECT_EQ(value, "IMG1");
    SetFormFileChooser([](const FormFileChoice &, std::vector<std::string> &) { return false; });
    // Without a parameter there is no path to take, so the control asks the chooser; its cancel
    // comes back as 2, as with attachments.
    EXPECT_EQ(control->UploadImage(nullptr), 2);
}
} // namespace

namespace
{
TEST_F(FormFileCtrlTest, TheDeleteLinkAsksFirstAndRemovesOnlyWhenTheUserAgrees)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    ShowPage(QRect(0, 0, 420, 140));
    // Sends a real mouse event through the view to the middle of the link. The position is worked
    // out anew for each click, because the list may have been redrawn in between.
    const auto clickDelete = [&] {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          formctrltest::CenterOf(page.Frame(), "#_ctrlPart_att_OpDelete_F3_"));
    };
    // A click a script makes is no person's: nothing is asked, nothing removed.
    page.Web().confirmAnswer = true;
    // The answer is set to yes beforehand, so a script's click that did get through would remove
    // the file and fail the count below.
    page.Run(QStringLiteral("document.getElementById('_ctrlPart_att_OpDelete_F3_').click()"));
    EXPECT_TRUE(page.Web().alerts.isEmpty());
    EXPECT_EQ(control->GetItems().size(), 3u);
    page.Web().confirmAnswer = false;
    clickDelete();
    EXPECT_EQ(control->GetItems().size(), 3u);
    // The question is recorded in the same list as alerts. The check has to be an ASSERT, as
    // last() may not be called on an empty list.
    ASSERT_FALSE(page.Web().alerts.isEmpty());
    EXPECT_EQ(ctrltest::ToSystem(page.Web().alerts.last()), "附件删除之后不能恢复，是否继续？");
    page.Web().confirmAnswer = true;
    clickDelete();
    EXPECT_EQ(control->GetItems().size(), 2u);
    // After the agreed click the file's link row is gone from the server too, not just the item
    // from the page.
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3 WHERE FILERUID='F3'"), "0");
}
} // namespace

TEST_F(FormFileCtrlTest, AFailedClickIsToldThroughThePagesAlert)
{
    // Names a program that does not exist, so the click on the open link fails when the program is
    // to be started, after the file itself has been found.
    WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "DownloaderProgram",
                        "/nonexistent/Downloader");
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    ShowPage(QRect(0, 0, 420, 140));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      formctrltest::CenterOf(page.Frame(), "#_ctrlPart_att_OpOpen_F1_"));
    // Emptied before the checks below, because a failed ASSERT leaves the test at once and the
    // setting would stay for later tests.
    WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "DownloaderProgram", "");
    ASSERT_EQ(page.Web().alerts.size(), 1);
    EXPECT_EQ(ctrltest::ToSystem(page.Web().alerts.last()), "没有找到要执行的程序：/nonexistent/Downloader");
}

namespace
{
TEST_F(FormFileCtrlTest, WithoutAttachmentIDADeleteTouchesNoTable)
{
    const RefPtr<CHtmlAttachCtrl> control = ShowAttachment("A1");
    ASSERT_TRUE(control);
    // Emptying the id does not empty the list: the three files stay, which is why the delete below
    // still finds F1 and leaves two.
    control->SetBindingText("");
    const int before = ExecTransCount();
    EXPECT_EQ(control->DeleteAttach(FileParameter("F1").Get()), 0);
    EXPECT_EQ(ExecTransCount(), before);
    EXPECT_EQ(control->GetItems().size(), 2u);
    EXPECT_EQ(Script("document.getElementById('_ctrlPart_att_Item_F1_')===null"), "true");
    // The three link rows of A1 are untouched: the file left the control and the page, but no
    // request reached the transaction page.
    EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3"), "3");
}
} // namespace

TEST_F(StoredPictureTest, AnAddressPictureShowsItsValueAndTheSetAddressAndLoadsAgainAfterAnAbort)
{
    // The page counts writes to the picture's src attribute. The count is needed for the abort
    // case, where the same address is written again and comparing addresses would show no
    // difference.
    LoadPage("<html><body><div id='web'><table><tr><td><img></td></tr></table></div><script>"
             "var writes=0;new MutationObserver(function(m){writes+=m.length;})"
             ".observe(document.querySelector('#web img'),{attributes:true,attributeFilter:['src']});"
             "</script></body></html>");
    const RefPtr<CHtmlUrlImageCtrl> control = CreateAs<CHtmlUrlImageCtrl>(ctrltest::ControlFormat("web", 91).Get());
    ASSERT_TRUE(control);
    // Reads the attribute as it was written, not the src property, which the browser resolves to a
    // full address. A missing attribute reads as empty text.
    const auto src = [&] { return Script("document.querySelector('#web img').getAttribute('src')||''"); };
    control->SetBindingText("http://pictures.test/a.png");
    // For this control binding is enough to show the picture; no UpdateDisplay is needed.
    EXPECT_EQ(src(), "http://pictures.test/a.png");
    // A value of one character is no address: the picture stays.
    control->SetBindingText("x");
    EXPECT_EQ(src(), "http://pictures.test/a.png");

    RefPtr<CExtendDataSection> address = ctrltest::NewSection(callparam::kParameterSection);
    address->AddStringItem(DataItem::URL, "http://pictures.test/b.png");
    EXPECT_EQ(control->InvokeMethod(nullptr, "SetImageURL", address.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(src(), "http://pictures.test/b.png");

    // An aborted load starts again from the same address.
    QTest::qWait(20);
    // Taken after a short wait, so that writes still under way from the calls above are in the
    // count and not mistaken for the reload.
    const int before = std::stoi(Script("String(writes)"));
    // Sends the abort event by hand, so the test does not depend on a real load being broken off.
    Script("document.querySelector('#web img').dispatchEvent(new Event('abort'))");
    QTest::qWait(20);
    // Exactly one more write: the address is set again once, and that write does not set off
    // another.
    EXPECT_EQ(std::stoi(Script("String(writes)")), before + 1);
    EXPECT_EQ(src(), "http://pictures.test/b.png");
}
