// The forms service on loopback as its clients meet it: the framework's file client reads sizes,
// information and bytes through the file pages, a form list's item comes from the format files, the
// show-switch page maps a lookup table's texts, the loader finds its configuration and the module it
// names, and over HTTPS a client that trusts the test authority is served while one that does not is
// refused.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/HttpClient/PeerVerification.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "Platform/CodePage.h"
#include "Platform/SignatureCheck.h"
#include "service/forms/FormsServer.h"
#include "tests/service/HttpExchange.h"
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Each test starts a real service over a temporary data folder, drives it through the framework's
// clients or plain HTTP requests, and checks the answers against files on disk, the request log or
// known table texts. Start fills the shared options and has to run before a test builds a path
// from options.dataFolder, since the folder is set there. Paths below "/app" rely on the
// application folder keeping its default name, because Start leaves that option alone. A
// certificate passed to Start turns the service to HTTPS, and a module file gives the loader
// something to fetch.
class FormsServerTest : public testing::Test
{
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // Left empty, the arguments give a service over plain HTTP and without a module. The options
    // stay in the fixture, so a test can read the data folder and the log path afterwards.
    void Start(const QString &certificate = {}, const QString &moduleFile = {})
    {
        options.dataFolder = folder.path() + "/data";
        options.certificate = certificate;
        options.moduleFile = moduleFile;
        options.requestLog = folder.path() + "/requests.log";
        QString error;
        ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();
    }
    // Makes the missing folders first, since QFile creates a file but not its parents. The file
    // closes when it goes out of scope, so its bytes are written out before the caller asks the
    // service for them.
    void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static std::string Gbk(const char *utf8) { return platform::FromUtf8(utf8); }

    // Declared before the server and so destroyed after it: the service is gone before its data
    // folder is deleted.
    QTemporaryDir folder;
    formsservice::FormsServer::Options options;
    formsservice::FormsServer server;
};

TEST_F(FormsServerTest, TheFilePagesGiveSizeInformationBytesAndTreesOfFilesBelowTheApplicationFolderOnly)
{
    Start();
    // The two Chinese characters take three bytes each in UTF-8, so the content is 10 + 6 = 16
    // bytes. A size counted in characters would be 12 and fail the checks below.
    const QByteArray content = QByteArray("0123456789") + QString("目录").toUtf8();
    WriteFile(options.dataFolder + "/app/docs/readme.txt", content);
    WriteFile(options.dataFolder + "/app/docs/more/notes.txt", "notes");
    WriteFile(options.dataFolder + "/secret.txt", "no");
    CServerFileClient client;
    client.SetWebSite(client.GetWebSiteRegKey(), server.SystemURL().toStdString());

    // Backslashes and a leading slash are both accepted and lead to the same file below the
    // application folder.
    EXPECT_EQ(client.GetVDirFileSize("docs\\readme.txt", ""), content.size());
    EXPECT_EQ(client.GetVDirFileSize2("/docs/readme.txt"), content.size());
    ServerFileInfo info;
    ASSERT_EQ(client.GetVDirFileInfo2("docs/readme.txt", info), 0) << client.GetErrorMessage();
    EXPECT_EQ(info.sizeLow, static_cast<std::uint32_t>(content.size()));
    EXPECT_EQ(info.attributes, 0x20u);

    const std::string whole = (folder.path() + "/whole.txt").toStdString();
    ASSERT_EQ(client.DownloadVDirFile("docs/readme.txt", whole, ""), content.size()) << client.GetErrorMessage();
    QFile wholeFile(QString::fromStdString(whole));
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(wholeFile.readAll(), content);
    const std::string part = (folder.path() + "/part.txt").toStdString();
    // Asks for 3 bytes from offset 4. They land at the same offset in the local file, so the check
    // skips the first four bytes before it compares with "456".
    ASSERT_EQ(client.DownloadVDirFile("docs/readme.txt", part, 4, 3, ""), 3);
    QFile partFile(QString::fromStdString(part));
    ASSERT_TRUE(partFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(partFile.readAll().mid(4), QByteArray("456"));

    // Both secret paths would resolve to an existing file one level above the application folder,
    // and "docs/./readme.txt" to one inside it, so for these -1 means the path itself is refused.
    // An absent file gives the same -1.
    for (const char *refused : {"../secret.txt", "docs/../../secret.txt", "missing.txt", "docs/./readme.txt"})
        EXPECT_EQ(client.GetVDirFileSize2(refused), -1) << refused;

    // A folder's tree is mirrored file by file, and a second time finds every file current.
    const std::string mirror = (folder.path() + "/mirror").toStdString();
    // The two files are readme.txt and more/notes.txt, so subfolders are followed. The second call
    // returns 2 as well: files already current in the mirror count too.
    ASSERT_EQ(client.DownloadVDirTree("docs", mirror, ""), 2) << client.GetErrorMessage();
    QFile notes(QString::fromStdString(mirror + "/more/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("notes"));
    EXPECT_EQ(client.DownloadVDirTree("docs", mirror, ""), 2) << client.GetErrorMessage();
    EXPECT_EQ(client.DownloadVDirTree("..", mirror, ""), -1);
}

TEST_F(FormsServerTest, UploadsAndDeletionsReachTheFilesFolderOnly)
{
    Start();
    CServerFileClient client;
    client.SetWebSite(client.GetWebSiteRegKey(), server.SystemURL().toStdString());
    // Larger than one piece, so it goes up in several.
    QByteArray content;
    // Running numbers keep the content from repeating, so a piece stored twice or out of order
    // would show in the comparison. The loop ends at the first size of at least two buffers plus
    // 100 bytes, which leaves a short remainder after two full ones.
    for (int i = 0; content.size() < CServerFileClient::kBufferSize * 2 + 100; ++i)
        content += QByteArray::number(i) + ",";
    const QString local = folder.path() + "/upload.txt";
    WriteFile(local, content);
    ASSERT_EQ(client.UploadVDirFile2(local.toStdString(), "files/in/upload.txt"), 0) << client.GetErrorMessage();
    QFile stored(options.dataFolder + "/app/files/in/upload.txt");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), content);
    // The name with ".upload" added must not be left beside the finished file.
    EXPECT_FALSE(QFile::exists(options.dataFolder + "/app/files/in/upload.txt.upload"));
    // The same file again is already there: nothing is sent.
    ASSERT_EQ(client.UploadVDirFile2(local.toStdString(), "files/in/upload.txt"), 0);
    // The log is read after both uploads, so the exact counts cover the two calls together. A
    // piece or completion sent by the second call would raise them.
    QFile log(options.requestLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray requests = log.readAll();
    EXPECT_EQ(requests.count("upload piece"), 2) << requests.toStdString();
    EXPECT_EQ(requests.count("upload complete"), 1);
    EXPECT_TRUE(requests.contains("upload prepared: X")) << requests.toStdString();
    EXPECT_EQ(client.GetVDirFileSize2("files/in/upload.txt"), content.size());

    // Form pages and formats, and anything outside the files folder, stay as the service wrote them.
    for (const char *refused : {"format/release/format1/books.htm", "files/../format/release/format1/books.htm",
                                "../forms.sqlite", "files"})
    {
        // The local file has just been uploaded elsewhere, so -1 comes from the target path.
        // "files/../format" begins in the right folder but leaves it again, and "files" is the
        // folder itself.
        EXPECT_EQ(client.UploadVDirFile2(local.toStdString(), refused), -1) << refused;
        EXPECT_EQ(client.DeleteVDirFile(refused), -1) << refused;
    }
    // The refused calls included a deletion of this page, so finding it shows that nothing was
    // removed before the -1 came back.
    EXPECT_TRUE(QFile::exists(options.dataFolder + "/app/format/release/format1/books.htm"));

    // The file goes first, which leaves "files/in" empty when its own removal is asked for.
    EXPECT_EQ(client.DeleteVDirFile("files/in/upload.txt"), 0) << client.GetErrorMessage();
    EXPECT_FALSE(QFile::exists(options.dataFolder + "/app/files/in/upload.txt"));
    EXPECT_EQ(client.DeleteVDirDirectory("files/in"), 0) << client.GetErrorMessage();
    EXPECT_FALSE(QFileInfo::exists(options.dataFolder + "/app/files/in"));
}

TEST_F(FormsServerTest, TheShowSwitchPageMapsTextsOfAServedLookupTableBothWays)
{
    Start();
    CServerClient client;
    client.SetWebSite(client.GetWebSiteRegKey(), server.SystemURL().toStdString());
    const std::string url = "http://" + server.SystemURL().toStdString() + "/system/DataSource/ShowSwitch.aspx";
    const auto ask = [&](const char *table, const char *binding, const char *display,
                         const std::vector<std::string> &texts) {
        auto request = MakeRef<CExtendDataSection>();
        request->SetID(DataItem::RootSection);
        CExtendDataSection *lookup = request->AddSection(DataItem::RelationTableSection);
        lookup->AddStringItem(DataItem::relationTable, table);
        lookup->AddStringItem(DataItem::bindingField, binding);
        lookup->AddStringItem(DataItem::displayField, display);
        CExtendDataSection *asked = request->AddSection(DataItem::ShowSwitchSection);
        for (const std::string &text : texts)
            asked->AddSection(DataItem::ShowSwitchSection)->AddStringItem(DataItem::oldValue, text.c_str());
        CExtendDataSection *reply = nullptr;
        const int sent = client.SendRequest(url, request.Get(), reply);
        client.Close();
        std::vector<std::string> answers;
        // Takes over the raw reply before the check below, so it is released on both return paths.
        const RefPtr<CExtendDataSection> held = AdoptRef(reply);
        if (sent != 0 || !held)
            return std::vector<std::string>{"<failed>"};
        CExtendDataArray entries;
        held->CollectChildren(DataItem::ShowSwitchSection, entries);
        for (const RefPtr<CExtendData> &entry : entries)
            answers.push_back(entry->GetChildCount() > 0 ? entry->GetString(DataItem::newValue) : "<none>");
        return answers;
    };
    EXPECT_EQ(ask("CATEGORIES", "CODE", "NAME", {"C2", "C9", "C4"}),
              (std::vector<std::string>{Gbk("现代小说"), "<none>", Gbk("散文")}));
    // With the binding and display fields swapped, the lookup goes from text to code. The text is
    // sent in the same encoding as the replies use.
    EXPECT_EQ(ask("DD_CATEGORIES", "NAME", "CODE", {Gbk("诗歌")}), (std::vector<std::string>{"C5"}));
    // Only served tables and their fields: anything else is refused, never run.
    EXPECT_EQ(ask("sqlite_master", "name", "sql", {"BOOKS"}), (std::vector<std::string>{"<failed>"}));
    // The table and binding field are those of the first question, which succeeded, so the refusal
    // comes from the display field.
    EXPECT_EQ(ask("CATEGORIES", "CODE", "NAME FROM BOOKS --", {"C1"}), (std::vector<std::string>{"<failed>"}));
}

TEST_F(FormsServerTest, TheLoaderFindsItsConfigurationAndTheModuleItNames)
{
    const QString module = folder.path() + "/build/forms-host";
    // Nothing here runs the module; it is hashed and served as bytes, so a short script is enough.
    // Its path does not come from the options, which lets it be written before Start.
    WriteFile(module, "#!/bin/sh\nexit 0\n");
    Start({}, module);
    ASSERT_FALSE(server.LoaderServer().isEmpty());
    const QString base = "http://" + server.LoaderServer();
    const HttpExchange configuration = HttpExchange::Run("GET", base + "/Korvand.xml");
    ASSERT_EQ(configuration.status, 200);
    const QString text = QString::fromUtf8(configuration.body);
    EXPECT_TRUE(text.contains("cmdparam=\"systemurl=" + server.SystemURL() + "\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("mainfile=\"forms-host\"")) << text.toStdString();
    // The test hashes the file on disk itself, so the configuration has to carry the digest of the
    // same bytes that are fetched further down.
    EXPECT_TRUE(text.contains(QString::fromStdString("sha256=\"" + platform::FileSha256Hex(module.toStdString()))))
        << text.toStdString();
    // The address uses the module's file name below "/forms/"; the "build" folder it lies in does
    // not appear.
    const HttpExchange file = HttpExchange::Run("GET", base + "/forms/forms-host");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, QByteArray("#!/bin/sh\nexit 0\n"));
    for (const char *missing : {"/forms/other", "/Korvand.xml.sig", "/forms.sqlite"})
        EXPECT_EQ(HttpExchange::Run("GET", base + missing).status, 404) << missing;
}

TEST_F(FormsServerTest, OverHttpsAClientTrustingTheTestAuthorityIsServedAndOthersAreRefused)
{
    testsupport::TestCertificates certificates;
    QString error;
    ASSERT_TRUE(testsupport::MakeTestCertificates(folder.path() + "/tls", &certificates, &error))
        << error.toStdString();
    Start(certificates.server);
    ASSERT_TRUE(server.BaseUrl().startsWith("https://127.0.0.1:")) << server.BaseUrl().toStdString();
    const QString page = server.BaseUrl() + "/app/format/release/format1/books.htm";
    const HttpExchange trusted = HttpExchange::Run("GET", page, {}, {}, certificates.authority);
    EXPECT_EQ(trusted.status, 200);
    EXPECT_TRUE(trusted.body.contains("grid1"));
    // Without the test authority the TLS handshake fails and no HTTP answer arrives, so the status
    // is 0 and the network error tells of the failure.
    const HttpExchange untrusted = HttpExchange::Run("GET", page);
    EXPECT_EQ(untrusted.status, 0);
    EXPECT_NE(untrusted.error, QNetworkReply::NoError);
    // A server page answers over the same front.
    const HttpExchange record = HttpExchange::Run("POST", server.BaseUrl() + "/app/GenerateRUID.aspx", {}, {},
                                                  certificates.authority);
    EXPECT_EQ(record.status, 200);

    // The framework's own client verifies the service as well: served when it trusts the test authority,
    // refused with the system's authorities. It blocks, so it runs beside the event loop of the front.
    const auto fileSize = [&](const QString &authority) {
        // Set before the worker starts and cleared after it is joined, so the setting does not
        // change during the request.
        SetTrustedAuthorityFile(authority.toStdString());
        // Tells the outcomes apart: -2 is still running, -3 no answer within 30 seconds, -1 the
        // client's refusal, and above 0 the file's size. It is atomic because the worker writes it
        // while this thread polls it.
        std::atomic<std::int64_t> size{-2};
        std::thread worker([&] {
            CServerFileClient client;
            client.SetWebSite(client.GetWebSiteRegKey(), "https://" + server.SystemURL().toStdString());
            size = client.GetVDirFileSize2("format/release/format1/books.htm");
        });
        // Waits by running the event loop that answers the worker. Joining first would stop that
        // loop while the worker still needs its reply.
        const bool answered = QTest::qWaitFor([&] { return size != -2; }, 30000);
        worker.join();
        SetTrustedAuthorityFile("");
        return answered ? size.load() : std::int64_t{-3};
    };
    EXPECT_GT(fileSize(certificates.authority), 0);
    EXPECT_EQ(fileSize({}), -1);
}
} // namespace

namespace
{
TEST_F(FormsServerTest, AFormListItemIsItsHtmlAndControlFormatFromTheFormatFilesOfAPlainName)
{
    Start();
    // The test supplies only the HTML; the control format named F_BOOK is found without the test
    // writing it.
    WriteFile(options.dataFolder + "/app/format/release/format1/F_BOOK.htm",
              QByteArray::fromStdString(Gbk("<table><tr><td>书名</td></tr></table>")));
    CServerClient client;
    client.SetWebSite(client.GetWebSiteRegKey(), server.SystemURL().toStdString());
    const std::string page = "system/format/GetFormListItemFormat.aspx";
    const RefPtr<CNameValueList> request = MakeRef<CNameValueList>();
    const RefPtr<CNameValueList> reply = MakeRef<CNameValueList>();
    request->Add("formatID", "F_BOOK");
    ASSERT_EQ(client.CallServerPage(page, request.Get(), reply.Get()), 0) << client.GetErrorMessage();
    EXPECT_EQ(reply->GetValue("outerHtml"), Gbk("<table><tr><td>书名</td></tr></table>"));
    ASSERT_NE(reply->GetExtendData("ctrlFmt"), nullptr);
    EXPECT_EQ(reply->GetExtendData("ctrlFmt")->GetString(DataItem::formatID), "F_BOOK");

    // The demonstration's grid format has no item HTML; a name with a path in it names no file.
    for (const char *id : {"F_BOOKS", "../format1/F_BOOK", "", "F BOOK"})
    {
        // A new request for each id, so that an earlier formatID is not sent along.
        // "../format1/F_BOOK" would lead back to the HTML written above if it were resolved, so
        // its refusal shows that the name is checked and not just looked up.
        const RefPtr<CNameValueList> refused = MakeRef<CNameValueList>();
        refused->Add("formatID", id);
        EXPECT_NE(client.CallServerPage(page, refused.Get(), reply.Get()), 0) << id;
        EXPECT_EQ(client.GetErrorMessage(), Gbk("没有这个表单格式")) << id;
    }
}
} // namespace
