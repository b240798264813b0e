// File operations through the file service, against a stand-in service and a stand-in page that
// translates virtual paths into physical ones, both on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HttpClient/FileServiceClient3.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "Platform/CodePage.h"
#include "tests/BaseLib/HttpClient/FileServiceStandIn.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using httptest::FileServiceStandIn;
using httptest::ServerPageServer;

constexpr const char *kServed = "D:\\site";

// The physical path page: "bad" fails with a page error, "nowhere" names no path, anything else lies
// under the served folder with '\' separators (a folder given with a trailing '/' keeps a trailing '\').
RefPtr<CExtendDataSection> TranslatePage(const testsupport::HttpRequest &, CExtendDataSection *block)
{
    auto reply = MakeRef<CExtendDataSection>();
    reply->SetID(DataItem::RootSection);
    const std::string path = block->GetString(DataItem::virtualDirName);
    if (path == "bad")
    {
        reply->AddStringItem(DataItem::errorMessage, "页面出错");
        return reply;
    }
    // A reply without a pathName and without an error, which leaves it to the client to notice
    // that the path is missing.
    if (path == "nowhere")
        return reply;
    // For "docs/old" this gives "D:\site\docs\old". The replacement runs over the whole string, so
    // "docs/" ends in a backslash.
    std::string physical = std::string(kServed) + "\\" + path;
    for (char &c : physical)
        if (c == '/')
            c = '\\';
    reply->AddStringItem(DataItem::pathName, physical.c_str());
    return reply;
}

// Collects the distinct sizes in the order reported. Zero and immediate repeats are dropped, so
// the list shows one entry per step however often the progress object calls.
void RecordDone(CProgressInfo *progress, std::intptr_t context, std::int32_t)
{
    auto *done = reinterpret_cast<std::vector<std::int64_t> *>(context);
    if (progress->GetDoneSize() > 0 && (done->empty() || done->back() != progress->GetDoneSize()))
        done->push_back(progress->GetDoneSize());
}

// The value -999 marks a missing item, which matters here because 0 is an expected value for both
// fileSize and fileSizeHigh.
int IntOf(CExtendDataSection *block, int id)
{
    int value = -999;
    block->GetInt(id, value, -999);
    return value;
}

class ServerFileServiceTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        // The port is a static setting of the service client, not a property of `client`, so it
        // has to be in place before any service call and is put back in TearDown.
        CFileServiceClient3::SetServicePort(service.Port());
        // The "7" is what the tests later expect in each request as desktopID.
        client = MakeRef<CServerFileClient>("", "7");
        // The address includes the page server's port and a path. The service is reached on the
        // same host but on its own port, so only the host part may be used for it.
        client->SetWebSite("", pages.Host() + "/site");
    }
    void TearDown() override
    {
        CFileServiceClient3::SetServicePort(CFileServiceClient3::kDefaultPort);
        IsolatedTest::TearDown();
    }

    // A local file (name given in the framework's code page) with the bytes; its framework path.
    std::string LocalFile(const std::string &relative, const std::string &bytes)
    {
        // The file is created under its UTF-8 name, while the path returned keeps the bytes of
        // `relative` as given, since that is the form the client expects.
        const std::filesystem::path path = WorkFolder() / platform::ToUtf8(relative);
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
        return WorkFolder().string() + "/" + relative;
    }

    FileServiceStandIn service{kServed};
    ServerPageServer pages{ServerPageServer::Page(TranslatePage)};
    // Declared after both servers, so it is released before they shut down.
    RefPtr<CServerFileClient> client;
};
} // namespace

TEST_F(ServerFileServiceTest, HostIsCutFromTheSystemURL)
{
    EXPECT_EQ(CFileServiceClient3::kDefaultPort, 6438);
    const std::pair<const char *, const char *> cases[] = {
        {"books.example:8080/library", "books.example"},
        {"books.example", "books.example"},
        {"books.example/library", "books.example"},
        {"books.example:8080", "books.example"},
        {"books.example/a/b:c", "books.example"},
        {"http://books.example:80/library", "books.example"},
        {"", ""},
    };
    for (const auto &[url, host] : cases)
        EXPECT_EQ(CFileServiceClient3::HostOfSystemURL(url), host) << url;
}

TEST_F(ServerFileServiceTest, UploadSendsTheFileRightAfterTheHandshakeInPiecesOfTheBuffer)
{
    const std::string bytes = testsupport::PatternBytes(250000);
    const std::string local = LocalFile("big.bin", bytes);
    auto progress = MakeRef<CProgressInfo>();
    std::vector<std::int64_t> done;
    progress->AddProgressHandler(RecordDone, reinterpret_cast<std::intptr_t>(&done));
    // The progress object and `done` are locals, while the client belongs to the fixture and
    // outlives the test body. That is why the object is detached again at the end.
    client->SetProgressInfo(progress.Get());

    ASSERT_EQ(client->ServiceUploadFile(local, "D:\\site\\books\\big.bin"), 0) << client->GetErrorMessage();
    const std::vector<FileServiceStandIn::Request> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    CExtendDataSection *request = requests[0].block.Get();
    EXPECT_EQ(IntOf(request, DataItem::messageID), 1001);
    EXPECT_EQ(request->GetString(DataItem::pathName), "D:\\site\\books\\big.bin");
    EXPECT_EQ(IntOf(request, DataItem::fileSize), 250000);
    // The size is sent in two halves, and 250000 fits in the low one.
    EXPECT_EQ(IntOf(request, DataItem::fileSizeHigh), 0);
    // Only the format is checked, because the file's write time depends on when the test runs.
    EXPECT_TRUE(
        std::regex_match(request->GetString(DataItem::lastWriteTime), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(request->GetString(DataItem::desktopID), "7");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both 250000-byte strings.
    EXPECT_TRUE(requests[0].bytes == bytes);
    EXPECT_FALSE(requests[0].moreFollowed);
    EXPECT_TRUE(requests[0].clientClosed);
    // Pieces of 102400 bytes give 102400, then 204800, and the remaining 45200 bring the total to
    // 250000.
    EXPECT_EQ(done, (std::vector<std::int64_t>{102400, 204800, 250000}));
    EXPECT_EQ(progress->GetState(), CProgressInfo::Completed);
    client->SetProgressInfo(nullptr);
}

TEST_F(ServerFileServiceTest, ZeroLengthFileIsAnnouncedAndNothingFollows)
{
    const std::string local = LocalFile("empty.txt", "");
    auto progress = MakeRef<CProgressInfo>();
    client->SetProgressInfo(progress.Get());
    ASSERT_EQ(client->ServiceUploadFile(local, "D:\\site\\empty.txt"), 0) << client->GetErrorMessage();
    const std::vector<FileServiceStandIn::Request> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(IntOf(requests[0].block.Get(), DataItem::fileSize), 0);
    EXPECT_TRUE(requests[0].bytes.empty());
    EXPECT_FALSE(requests[0].moreFollowed);
    // No piece is sent, so nothing moves the progress on to Completed: the upload succeeds and the
    // state stays at Running.
    EXPECT_EQ(progress->GetState(), CProgressInfo::Running);
    client->SetProgressInfo(nullptr);
}

TEST_F(ServerFileServiceTest, UploadFailuresSayWhy)
{
    const std::string local = LocalFile("a.txt", "abc");
    std::uint16_t closedPort = 0;
    {
        FileServiceStandIn unused{kServed};
        closedPort = unused.Port();
    }
    struct Case
    {
        const char *name;
        std::string localFile;
        std::string target;
        bool silent;
        std::string failure;
        std::uint16_t port;
        std::string text;
    };
    // "D:\site\..\a.txt" begins with the served folder and still leads out of it, so comparing
    // prefixes would not be enough to refuse it.
    const Case cases[] = {
        {"no handshake", local, "D:\\site\\a.txt", true, "", service.Port(), "从服务器获取上传的握手消息错误"},
        {"refused by the service", local, "D:\\site\\a.txt", false, "磁盘空间不足", service.Port(), "磁盘空间不足"},
        {"outside the served folder", local, "D:\\other\\a.txt", false, "", service.Port(),
         FileServiceStandIn::kOutsideText},
        {"climbing out of it", local, "D:\\site\\..\\a.txt", false, "", service.Port(),
         FileServiceStandIn::kOutsideText},
        {"no local file", WorkPath("missing.txt"), "D:\\site\\a.txt", false, "", service.Port(),
         "不能打开文件 " + WorkPath("missing.txt") + " 进行读"},
        {"no service", local, "D:\\site\\a.txt", false, "", closedPort, "与服务程序建立连接错误"},
    };
    for (const Case &each : cases)
    {
        SCOPED_TRACE(each.name);
        // All three settings are written for every case, so the silence, failure text or port of
        // one case does not carry over to the next.
        service.SetSilent(each.silent);
        service.SetFailure(each.failure);
        CFileServiceClient3::SetServicePort(each.port);
        EXPECT_EQ(client->ServiceUploadFile(each.localFile, each.target), -1);
        EXPECT_EQ(client->GetErrorMessage(), each.text);
    }
    // Whatever the reason for the failure, no file bytes may follow a handshake that was not
    // accepted. The client's close is seen exactly on the connections that were answered, so the
    // silent case has neither flag set.
    for (const FileServiceStandIn::Request &request : service.Requests())
    {
        EXPECT_TRUE(request.bytes.empty());
        EXPECT_EQ(request.clientClosed, request.answered);
    }
}

TEST_F(ServerFileServiceTest, PathOperationsSendTheirItemsAndNameTheMissingReply)
{
    struct Case
    {
        const char *name;
        std::function<std::int32_t(CServerFileClient &)> call;
        int operation;
        std::string pathName;
        std::string fileName;
        std::string noReply;
    };
    // Virtual paths pass through the translation page, so "docs/old" arrives as
    // "D:\site\docs\old", while a physical path arrives as given. Operations with two paths send
    // the second as fileName, which stays empty for the others.
    const Case cases[] = {
        {"delete a virtual directory", [](CServerFileClient &c) { return c.ServiceDeleteVDirDirectory("docs/old"); },
         1028, "D:\\site\\docs\\old", "", "从服务器获取删除目录的返回消息错误"},
        {"delete a physical directory", [](CServerFileClient &c) { return c.ServiceDeleteDirectory("D:\\site\\tmp"); },
         1028, "D:\\site\\tmp", "", "从服务器获取删除目录的返回消息错误"},
        {"delete a virtual file", [](CServerFileClient &c) { return c.ServiceDeleteVDirFile("docs/a.txt"); }, 1033,
         "D:\\site\\docs\\a.txt", "", "从服务器获取删除文件的返回消息错误"},
        {"a pair of paths", [](CServerFileClient &c) { return c.ServicePathPair("docs/a", "docs/b"); }, 1032,
         "D:\\site\\docs\\a", "D:\\site\\docs\\b", "从服务器获取删除目录的返回消息错误"},
        {"a seed file", [](CServerFileClient &c) { return c.ServiceGenerateSeedFile("docs/a.pdf", "seeds"); }, 1034,
         "D:\\site\\docs\\a.pdf", "D:\\site\\seeds", "从服务器获取生成种子文件的返回消息错误"},
    };
    // Each operation runs three times: answered normally, left without an answer, and refused with
    // a text. The silent run must give the operation's own message, and the refused run the
    // service's text.
    for (const Case &each : cases)
    {
        SCOPED_TRACE(each.name);
        service.SetSilent(false);
        service.SetFailure("");
        ASSERT_EQ(each.call(*client), 0) << client->GetErrorMessage();
        CExtendDataSection *request = service.Requests().back().block.Get();
        EXPECT_EQ(request->GetID(), DataItem::RootSection);
        EXPECT_EQ(IntOf(request, DataItem::messageID), each.operation);
        EXPECT_EQ(request->GetString(DataItem::pathName), each.pathName);
        EXPECT_EQ(request->GetString(DataItem::fileName), each.fileName);
        EXPECT_EQ(request->GetString(DataItem::desktopID), "7");

        service.SetSilent(true);
        EXPECT_EQ(each.call(*client), -1);
        EXPECT_EQ(client->GetErrorMessage(), each.noReply);

        service.SetSilent(false);
        service.SetFailure("目录正在使用");
        EXPECT_EQ(each.call(*client), -1);
        EXPECT_EQ(client->GetErrorMessage(), "目录正在使用");
    }
    for (const FileServiceStandIn::Request &request : service.Requests())
        EXPECT_EQ(request.clientClosed, request.answered);
    // The last case left its failure text set, and that would hide the answer for a path outside
    // the served folder.
    service.SetFailure("");
    EXPECT_EQ(client->ServiceDeleteDirectory("D:\\site\\..\\windows"), -1);
    EXPECT_EQ(client->GetErrorMessage(), FileServiceStandIn::kOutsideText);
}

TEST_F(ServerFileServiceTest, TranslationFailuresComeFromThePage)
{
    const std::string local = LocalFile("a.txt", "abc");
    const std::string folder = WorkFolder().string();
    struct Case
    {
        const char *name;
        std::function<std::int32_t(CServerFileClient &)> call;
        std::string text;
    };
    // The deletes pass the page's error text through unchanged, while the other operations report
    // a message of their own that names a path. Only the single file upload adds the page's text
    // to it.
    const Case cases[] = {
        {"delete a directory", [](CServerFileClient &c) { return c.ServiceDeleteVDirDirectory("bad"); }, "页面出错"},
        {"delete a file", [](CServerFileClient &c) { return c.ServiceDeleteVDirFile("bad"); }, "页面出错"},
        {"pair, second path", [](CServerFileClient &c) { return c.ServicePathPair("docs/a", "bad"); },
         "获取上传文件（bad）的物理路径错误！"},
        {"pair, first path", [](CServerFileClient &c) { return c.ServicePathPair("bad", "docs/b"); },
         "获取上传文件（docs/b）的物理路径错误！"},
        {"seed folder", [](CServerFileClient &c) { return c.ServiceGenerateSeedFile("docs/a", "bad"); },
         "获取生成种子目录（bad）的物理路径错误！"},
        {"upload", [&](CServerFileClient &c) { return c.ServiceUploadVDirFile(local, "bad"); },
         "获取上传文件（bad）的物理路径错误：页面出错！"},
        {"upload a folder", [&](CServerFileClient &c) { return c.ServiceUploadFolder(folder, "bad"); },
         "获取上传虚拟目录（bad）的物理路径错误！"},
        {"a page without a path", [](CServerFileClient &c) { return c.ServiceDeleteVDirFile("nowhere"); },
         "服务器没有返回虚拟目录（nowhere）的物理路径"},
    };
    for (const Case &each : cases)
    {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.call(*client), -1);
        EXPECT_EQ(client->GetErrorMessage(), each.text);
    }
    // A path that cannot be translated must stop the operation before the service is contacted at
    // all.
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(ServerFileServiceTest, FolderUploadsRenameForTheServer)
{
    // The names cover the characters that get replaced: a middle dot, a space, a colon, a percent
    // sign and extra dots, in a folder name as well as in file names. The hidden folder must not
    // be uploaded.
    const std::string folder = WorkFolder().string() + "/up";
    LocalFile("up/a·b c.d.txt", "1");
    LocalFile("up/plain.txt", "22");
    LocalFile("up/c:d.bin", "4444");
    LocalFile("up/sub dir.x/n%1.txt", "333");
    LocalFile("up/.hidden/skip.txt", "x");

    ASSERT_EQ(client->ServiceUploadFolder(folder, "docs/"), 4) << client->GetErrorMessage();
    std::vector<std::string> targets;
    for (const FileServiceStandIn::Request &request : service.Requests())
        targets.push_back(request.block->GetString(DataItem::pathName) + "=" + request.bytes);
    // "a·b c.d.txt" becomes "a_b_c-d.txt": the middle dot and the space turn into '_', and the dot
    // before the last into '-'. A colon also becomes '_', and the folder "sub dir.x" becomes
    // "sub_dir-x".
    EXPECT_EQ(targets,
              (std::vector<std::string>{"D:\\site\\docs\\a_b_c-d.txt=1", "D:\\site\\docs\\c_d.bin=4444",
                                        "D:\\site\\docs\\plain.txt=22", "D:\\site\\docs\\sub_dir-x\\n-1.txt=333"}));

    // The pattern leaves out the ".bin" file, and with false the subfolder is not entered, so two
    // files remain. The target has no trailing separator, and one is added before the name.
    EXPECT_EQ(client->ServiceUploadFiles(folder + "/*.txt", "D:\\site\\flat", false), 2);
    EXPECT_EQ(service.Requests().back().block->GetString(DataItem::pathName), "D:\\site\\flat\\plain.txt");

    const std::size_t before = service.Requests().size();
    ASSERT_EQ(client->ServiceUploadVDirFiles(folder + "/*.*", "docs/", true), 4) << client->GetErrorMessage();
    std::vector<std::string> virtualTargets;
    const std::vector<FileServiceStandIn::Request> requests = service.Requests();
    for (std::size_t i = before; i < requests.size(); ++i)
        virtualTargets.push_back(requests[i].block->GetString(DataItem::pathName));
    // The same four files as in the folder upload, but here the middle dot stays in the name while
    // the other characters are replaced as before.
    EXPECT_EQ(virtualTargets,
              (std::vector<std::string>{"D:\\site\\docs\\a·b_c-d.txt", "D:\\site\\docs\\c_d.bin",
                                        "D:\\site\\docs\\plain.txt", "D:\\site\\docs\\sub_dir-x\\n-1.txt"}));

    // A refusal by the service makes the whole call return -1 instead of a count of files.
    service.SetFailure("磁盘空间不足");
    EXPECT_EQ(client->ServiceUploadFiles(folder + "/*.*", "D:\\site\\flat", true), -1);
    EXPECT_EQ(client->GetErrorMessage(), "磁盘空间不足");
}
