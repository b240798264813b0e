// The file client against a loopback web site that answers the file pages with reply blocks (and the
// bytes after them) and serves the files of its virtual directories by plain GET.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/LoopbackHttpServer.h"

namespace
{
using httptest::ServerPageServer;
using testsupport::HttpAnswer;
using testsupport::HttpRequest;
using testsupport::LoopbackHttpServer;

// One POST as the site received it: the request block parsed from the front of the body, and
// whatever followed it. Copies of a call share the same block through the RefPtr.
struct PageCall
{
    std::string target;
    RefPtr<CExtendDataSection> block;
    std::string tail; // bytes sent after the block
};

// The web site: pages answer through `page`, other paths are files of `files`.
class FileSite
{
public:
    using Page = std::function<ServerPageServer::Answer(const PageCall &call)>;

    explicit FileSite(Page page)
        : m_page(std::move(page)), m_server([this](const HttpRequest &request) { return Serve(request); })
    {
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
    // Hands out a copy made under the lock, so a test can examine the calls while Serve may still
    // be appending to the list.
    std::vector<PageCall> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> FileRequests()
    {
        std::lock_guard lock(m_mutex);
        return m_fileRequests;
    }
    // Keyed by the request target with its leading slash, such as "/docs/a.txt". Serve looks names
    // up here without taking the mutex, so a test fills the map before the client sends its first
    // request.
    std::map<std::string, std::string> files;

private:
    // Routes by method alone: a POST is a page call and goes to `m_page`, while anything else is
    // looked up in `files`. Both kinds are logged before they are answered, so a request that ends
    // in 404 or a page error can still be checked.
    HttpAnswer Serve(const HttpRequest &request)
    {
        if (request.method != "POST")
        {
            {
                // The entry holds method and target, for example "GET /docs/a.txt", which lets a
                // test tell a HEAD from a GET.
                std::lock_guard lock(m_mutex);
                m_fileRequests.push_back(request.method + " " + request.target);
            }
            auto found = files.find(request.target);
            if (found == files.end())
                return LoopbackHttpServer::Answer(404, "", "missing");
            const std::string headers = "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT\r\n";
            // A HEAD gets the size only as a header, because its answer has no body from which a
            // length could be taken.
            if (request.method == "HEAD")
                return LoopbackHttpServer::Answer(
                    200, headers + "Content-Length: " + std::to_string(found->second.size()) + "\r\n", "");
            return LoopbackHttpServer::Answer(200, headers, found->second);
        }
        // BlockSize tells where the block at the front of the body ends, and the rest becomes the
        // tail. An upload of "abc" therefore arrives as its block plus the tail "abc".
        PageCall call{request.target, ServerPageServer::BlockOfRequest(request),
                      request.body.substr(ServerPageServer::BlockSize(request.body))};
        {
            // The call is copied rather than moved because `m_page` reads it below. The lock ends
            // with this scope, so the page function runs unlocked and could call Calls() without a
            // deadlock.
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
        }
        // Three shapes of answer are possible: a reply section is serialised and the tail put
        // behind it, a tail without a section goes out as it stands, and an answer with neither
        // becomes an empty block.
        const ServerPageServer::Answer answer = m_page(call);
        // Without a reply section the tail is the whole answer (a block written by hand).
        const std::string bytes =
            answer.reply ? httptest::BlockOf(answer.reply.Get()) + answer.tail
                         : (answer.tail.empty() ? httptest::EmptyBlock() : answer.tail);
        return LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n", bytes);
    }

    Page m_page;
    std::mutex m_mutex;
    std::vector<PageCall> m_calls;
    std::vector<std::string> m_fileRequests;
    // Declared last so that it is constructed after the page function, the mutex and the lists
    // that its handler uses through `this`, and is destroyed before them. Moving it up would let a
    // request reach members that do not exist yet.
    LoopbackHttpServer m_server;
};

// Starts every page answer in these tests with the root ID already set; the callers add only the
// items their case needs.
RefPtr<CExtendDataSection> Reply()
{
    auto reply = MakeRef<CExtendDataSection>();
    reply->SetID(DataItem::RootSection);
    return reply;
}

// The value -999 is both the starting value and the default, so an item missing from the block
// cannot be mistaken for a real size or position, of which 0 is one.
int IntOf(CExtendData *block, int id)
{
    int value = -999;
    block->GetInt(id, value, -999);
    return value;
}

// Keeps the largest done size a progress object reported (completion clears the object's own sizes).
void RecordDone(CProgressInfo *progress, std::intptr_t context, std::int32_t)
{
    // The context is the address of a local variable in the test, cast to an integer for
    // AddProgressHandler. That variable has to stay alive as long as the progress object can still
    // report.
    auto *largest = reinterpret_cast<std::int64_t *>(context);
    *largest = std::max(*largest, progress->GetDoneSize());
}

class ServerFileClientTest : public testsupport::IsolatedTest
{
protected:
    // The dictionary is global state, so it is freed and built again for each test. The base class
    // goes first, which puts the isolated environment in place before anything else is set up.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // Takes the base class CServerClient, so the same helper serves the file client and the plain
    // client of the temp file test. The site must already be running, since its port becomes part
    // of the address.
    void Point(CServerClient &client, FileSite &site) { client.SetWebSite("", site.Host()); }
};

// A prepare page that answers the state and position, and an upload page that confirms each piece.
ServerPageServer::Answer UploadPages(const PageCall &call, char state, int position, bool withSection = true)
{
    RefPtr<CExtendDataSection> reply = Reply();
    // The substring matches the prepare pages of both upload variants, PrepareUploadVDirFile.aspx
    // and PrepareUploadVDirFile2.aspx. Any other target is taken for an upload page.
    if (call.target.find("Prepare") != std::string::npos)
    {
        // Without the section the reply is still a valid root block that simply says nothing about
        // the file, which the client has to report as an error of its own.
        if (withSection)
        {
            CExtendDataSection *file = reply->AddSection(DataItem::FileSection);
            file->AddCharItem(DataItem::charData, state);
            file->AddInt4Item(DataItem::filePosition, position);
        }
        return {reply, std::string()};
    }
    // A piece counts as confirmed when the reply carries ordinary text and no errorMessage.
    // AnUnconfirmedPieceFailsTheUpload answers with that item instead and sees the upload fail.
    reply->AddStringItem(DataItem::stringData, "stored");
    return {reply, std::string()};
}

// The server claims to hold 204800 of the 250000 bytes, which leaves 45200. That is less than one
// piece of 102400, so exactly one upload call follows the prepare call.
TEST_F(ServerFileClientTest, ResumedUploadSendsTheRestInOnePiece)
{
    const std::string content = testsupport::PatternBytes(250000);
    const std::string local = WorkPath("book.pdf");
    ASSERT_TRUE(testsupport::WriteFileBytes(local, content));
    FileSite site([](const PageCall &call) { return UploadPages(call, 'P', 204800); });
    auto progress = MakeRef<CProgressInfo>();
    std::int64_t done = 0;
    progress->AddProgressHandler(RecordDone, reinterpret_cast<std::intptr_t>(&done));
    CServerFileClient client;
    Point(client, site);
    client.SetProgressInfo(progress.Get());
    ASSERT_EQ(client.UploadVDirFile2(local, "docs/book.pdf"), 0) << client.GetErrorMessage();

    const std::vector<PageCall> calls = site.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, "/system/File/PrepareUploadVDirFile2.aspx");
    // The prepare call announces the size of the whole file, while fileSize in an upload call is
    // the size of that piece alone.
    EXPECT_EQ(IntOf(calls[0].block.Get(), DataItem::fileSize), 250000);
    EXPECT_EQ(calls[1].target, "/system/File/UploadVDirFile2.aspx");
    EXPECT_EQ(IntOf(calls[1].block.Get(), DataItem::fileSize), 45200);
    EXPECT_EQ(IntOf(calls[1].block.Get(), DataItem::filePosition), 204800);
    // The write time travels only with the last piece. Here the single piece is also the last one,
    // so it has to be present.
    EXPECT_FALSE(calls[1].block->GetString(DataItem::lastWriteTime).empty());
    EXPECT_EQ(calls[1].block->GetString(DataItem::virtualDirName), "docs/book.pdf");
    EXPECT_EQ(calls[1].tail, content.substr(204800));
    EXPECT_EQ(progress->GetState(), CProgressInfo::Completed);
    // Progress counts the bytes the server already had: 204800 skipped plus 45200 sent make
    // 250000.
    EXPECT_EQ(done, 250000);
}

TEST_F(ServerFileClientTest, UploadStatesAndPieces)
{
    struct Case
    {
        std::size_t size;
        char state;
        int position;
        bool withSection;
        std::int32_t result;
        std::vector<int> pieces; // fileSize of each piece sent
        std::string message;
    };
    // State 'X' succeeds without sending anything, and so does an empty file in state 'N'. A size
    // of exactly 102400 gives one piece with no empty one after it, while 204801 gives 102400,
    // 102400 and 1. The last three rows are refused after the prepare call: an unknown state, no
    // file section, and a resume position of 101 in a file of 100 bytes.
    const std::vector<Case> cases = {
        {5000, 'X', 0, true, 0, {}, ""},
        {0, 'N', 0, true, 0, {}, ""},
        {102400, 'N', 0, true, 0, {102400}, ""},
        {204801, 'N', 0, true, 0, {102400, 102400, 1}, ""},
        {100, 'Q', 0, true, -1, {}, "准备上传文件时，服务器端返回了错误的文件存在状态：Q"},
        {100, 'N', 0, false, -1, {}, "服务器没有返回要上传文件的存在情况"},
        {100, 'P', 101, true, -1, {}, "准备上传文件时，服务器端返回了错误的续传位置：101"},
    };
    for (const Case &one : cases)
    {
        const std::string local = WorkPath("upload.bin");
        ASSERT_TRUE(testsupport::WriteFileBytes(local, testsupport::PatternBytes(one.size)));
        // A new site for each case keeps its call list separate, so the indexes below start at
        // that case's prepare call.
        FileSite site([&one](const PageCall &call) { return UploadPages(call, one.state, one.position, one.withSection); });
        CServerFileClient client;
        Point(client, site);
        EXPECT_EQ(client.UploadVDirFile(local, "docs/upload.bin", "library"), one.result) << one.size << one.state;
        EXPECT_EQ(client.GetErrorMessage(), one.message);
        const std::vector<PageCall> calls = site.Calls();
        // Stops the test on a mismatch, because the loop below indexes `calls` by piece. Index 0
        // is the prepare call, so piece i is found at i + 1.
        ASSERT_EQ(calls.size(), 1 + one.pieces.size());
        EXPECT_EQ(calls[0].target, "/system/File/PrepareUploadVDirFile.aspx");
        EXPECT_EQ(calls[0].block->GetString(DataItem::systemName), "library");
        for (std::size_t i = 0; i < one.pieces.size(); ++i)
        {
            EXPECT_EQ(IntOf(calls[i + 1].block.Get(), DataItem::fileSize), one.pieces[i]);
            EXPECT_EQ(calls[i + 1].tail.size(), static_cast<std::size_t>(one.pieces[i]));
            // Only the last piece may carry lastWriteTime. For 204801 bytes the two pieces of
            // 102400 have none and the piece of one byte has it.
            const bool last = i + 1 == one.pieces.size();
            EXPECT_EQ(calls[i + 1].block->GetString(DataItem::lastWriteTime).empty(), !last);
        }
    }

    // This client is never given a web site, so the error has to come from looking at the local
    // file. Searching with rfind from position 0 makes the check a prefix test, which leaves the
    // rest of the message open.
    CServerFileClient client;
    EXPECT_EQ(client.UploadVDirFile2(WorkPath("absent.bin"), "docs/absent.bin"), -1);
    EXPECT_EQ(client.GetErrorMessage().rfind("获取要上传文件 ", 0), 0u);
}

TEST_F(ServerFileClientTest, AnUnconfirmedPieceFailsTheUpload)
{
    const std::string local = WorkPath("upload.bin");
    ASSERT_TRUE(testsupport::WriteFileBytes(local, testsupport::PatternBytes(1000)));
    int attempts = 0;
    FileSite site([&attempts](const PageCall &call) {
        // Prepare calls are answered normally and return before the counter, so `attempts` counts
        // only tries at sending the piece.
        if (call.target.find("Prepare") != std::string::npos)
            return UploadPages(call, 'N', 0);
        ++attempts;
        RefPtr<CExtendDataSection> reply = Reply();
        reply->AddStringItem(DataItem::errorMessage, "磁盘已满");
        return ServerPageServer::Answer{reply, std::string()};
    });
    CServerFileClient client;
    Point(client, site);
    EXPECT_EQ(client.UploadVDirFile(local, "docs/upload.bin", "library"), -1);
    // A piece that is refused is sent ten times before the upload gives up, and the message
    // reported is then the page's own text.
    EXPECT_EQ(attempts, 10);
    EXPECT_EQ(client.GetErrorMessage(), "磁盘已满");

    // A memory upload also waits for the page's word.
    EXPECT_EQ(client.UploadVDirData("abc", 3, "docs/mem.txt"), -1);
    // The whole buffer travels behind the block of one request, and its fileSize gives the length
    // passed in.
    EXPECT_EQ(site.Calls().back().tail, "abc");
    EXPECT_EQ(IntOf(site.Calls().back().block.Get(), DataItem::fileSize), 3);
}

TEST_F(ServerFileClientTest, FolderUploadsRenameForTheServer)
{
    struct Case
    {
        std::string name;
        bool folder;
        std::string renamed;
    };
    // Spaces turn into '_' and '%' into '-'. In a file name each dot but the last becomes '-', so
    // "a b.c.d%.txt" gives "a_b-c-d-.txt". A folder has no extension to protect, so "x.y z" loses
    // its only dot. The final dot of "notes." counts as the last one and stays.
    for (const Case &one : std::vector<Case>{{"a b.c.d%.txt", false, "a_b-c-d-.txt"},
                                             {"x.y z", true, "x-y_z"},
                                             {"plain", false, "plain"},
                                             {"notes.", false, "notes."},
                                             {"%20.pdf", false, "-20.pdf"}})
        EXPECT_EQ(CServerFileClient::ServerFileName(one.name, one.folder), one.renamed) << one.name;

    // One file at the top, one in a folder whose own name needs changing, and one in a hidden
    // folder that the upload must leave out.
    const std::filesystem::path root = WorkFolder() / "up";
    std::filesystem::create_directories(root / "x.y z");
    std::filesystem::create_directories(root / ".hidden");
    ASSERT_TRUE(testsupport::WriteFileBytes(root / "a b.c.d%.txt", "one"));
    ASSERT_TRUE(testsupport::WriteFileBytes(root / "x.y z" / "in side.txt", "two"));
    ASSERT_TRUE(testsupport::WriteFileBytes(root / ".hidden" / "skip.txt", "three"));
    FileSite site([](const PageCall &call) { return UploadPages(call, 'N', 0); });
    CServerFileClient client;
    Point(client, site);
    // The result is the number of files sent: two, because ".hidden" is skipped.
    EXPECT_EQ(client.UploadVDirFolder2(root.string(), "docs/"), 2) << client.GetErrorMessage();
    std::vector<std::string> uploaded;
    for (const PageCall &call : site.Calls())
    {
        // Every file also causes a prepare call, so the filter keeps only the calls that carry
        // contents. Folder names are changed as well, which turns "x.y z/in side.txt" into
        // "x-y_z/in_side.txt".
        if (call.target == "/system/File/UploadVDirFile2.aspx")
            uploaded.push_back(call.block->GetString(DataItem::virtualDirName) + "=" + call.tail);
    }
    EXPECT_EQ(uploaded, (std::vector<std::string>{"docs/a_b-c-d-.txt=one", "docs/x-y_z/in_side.txt=two"}));

    FileSite plainSite([](const PageCall &call) { return UploadPages(call, 'N', 0); });
    CServerFileClient keeping;
    Point(keeping, plainSite);
    // With the last argument false, only the one file lying directly in the folder is sent, and
    // its name reaches the server unchanged, unlike in the folder upload above. The target "docs"
    // has no trailing slash here, yet exactly one slash joins it to the name.
    EXPECT_EQ(keeping.UploadVDirFiles((root / "*.*").string(), "docs", "library", false), 1);
    EXPECT_EQ(plainSite.Calls().back().block->GetString(DataItem::virtualDirName), "docs/a b.c.d%.txt");
}

TEST_F(ServerFileClientTest, RangedAndZipDownloads)
{
    const std::string content = testsupport::PatternBytes(300000);
    FileSite site([&content](const PageCall &call) {
        RefPtr<CExtendDataSection> reply = Reply();
        int offset = 0;
        // The default of 0 serves the whole content to a request that names no position.
        call.block->GetInt(DataItem::filePosition, offset, 0);
        const std::string bytes = content.substr(static_cast<std::size_t>(offset));
        reply->AddInt4Item(DataItem::fileSize, static_cast<int>(bytes.size()));
        return ServerPageServer::Answer{reply, bytes};
    });
    const std::string local = WorkPath("down/file.bin");
    ASSERT_TRUE(std::filesystem::create_directories(WorkFolder() / "down"));
    // The local file is 501000 bytes long, more than the 300000 it should end up with. The 'k'
    // part shows whether bytes before the start position survive, and the 'z' part whether the old
    // remainder is cut off.
    ASSERT_TRUE(testsupport::WriteFileBytes(local, std::string(1000, 'k') + std::string(500000, 'z')));
    auto progress = MakeRef<CProgressInfo>();
    std::int64_t done = 0;
    progress->AddProgressHandler(RecordDone, reinterpret_cast<std::intptr_t>(&done));
    CServerFileClient client;
    Point(client, site);
    client.SetProgressInfo(progress.Get());
    // The result counts only the bytes transferred, 300000 - 1000 = 299000, while the progress
    // size checked below includes the 1000 already present.
    EXPECT_EQ(client.DownloadVDirFile("docs/file.bin", local, 1000, -1, "library"), 299000);
    EXPECT_EQ(testsupport::ReadFileBytes(local), std::string(1000, 'k') + content.substr(1000));
    EXPECT_EQ(done, 300000);
    EXPECT_EQ(progress->GetState(), CProgressInfo::Completed);
    EXPECT_EQ(IntOf(site.Calls().back().block.Get(), DataItem::filePosition), 1000);

    // Nothing in the test creates "new/folder", unlike "down" above, so the download has to make
    // the missing directories itself.
    const std::string zip = WorkPath("new/folder/pack.zip");
    EXPECT_EQ(client.DownloadFileInZIP("docs", "sub", zip, "library", "v2"), 300000);
    EXPECT_EQ(testsupport::ReadFileBytes(zip), content);
    std::string version;
    // The version is nested in its own section of the request. The -1 ends the list of IDs that
    // form the path to it.
    site.Calls().back().block->GetStringByPath(version, DataItem::VersionSection, DataItem::stringData, -1);
    EXPECT_EQ(version, "v2");

    // Stopped by the user after the first piece: reported as stopped, not as a finished file.
    progress->AddProgressHandler([](CProgressInfo *info, std::intptr_t, std::int32_t) { info->Stop(); }, 0);
    EXPECT_EQ(client.DownloadFileInZIP("docs", "sub", zip, "library", ""), -1);
    EXPECT_EQ(client.GetErrorMessage(), "用户停止了下载文件");
    EXPECT_EQ(progress->GetState(), CProgressInfo::Stopped);
}

TEST_F(ServerFileClientTest, DownloadsFailOnShortOrMissingAnnouncements)
{
    struct Case
    {
        std::string size; // "" leaves fileSize out
        std::string tail;
        std::int64_t result;
    };
    // Declared outside the loop and captured by reference, so advancing it also switches what the
    // page answers.
    std::size_t at = 0;
    // A reply without a size, with more bytes announced than sent, or with a negative size has to
    // fail. Only the row that announces 3 and sends 3 succeeds, and its result is the byte count.
    const std::vector<Case> cases = {{"", "abc", -1}, {"10", "abc", -1}, {"3", "abc", 3}, {"-5", "abc", -1}};
    FileSite site([&](const PageCall &) {
        RefPtr<CExtendDataSection> reply = Reply();
        if (!cases[at].size.empty())
            reply->AddInt4Item(DataItem::fileSize, std::stoi(cases[at].size));
        else
            reply->AddStringItem(DataItem::stringData, "nothing");
        return ServerPageServer::Answer{reply, cases[at].tail};
    });
    CServerFileClient client;
    Point(client, site);
    for (at = 0; at < cases.size(); ++at)
        EXPECT_EQ(client.DownloadVDirFile("docs/f", WorkPath("f.bin"), "library"), cases[at].result) << at;
}

TEST_F(ServerFileClientTest, TreeMirrorKeepsNamesInsideTheFolder)
{
    FileSite *sitePointer = nullptr;
    // Switches the page to a hostile file name for the second download while the site and the
    // client stay the same.
    bool escape = false;
    FileSite site([&](const PageCall &) {
        RefPtr<CExtendDataSection> reply = Reply();
        // The page ignores the request and always describes one tree. The outer FileSection is a
        // list holding one inner FileSection per file, and directories are nested in the same way,
        // each with its name and a file list of its own.
        CExtendDataSection *files = reply->AddSection(DataItem::FileSection);
        auto addFile = [](CExtendDataSection *list, const char *name, int size, const char *written) {
            CExtendDataSection *file = list->AddSection(DataItem::FileSection);
            file->AddStringItem(DataItem::fileName, name);
            file->AddInt4Item(DataItem::fileSize, size);
            if (written != nullptr)
                file->AddStringItem(DataItem::lastWriteTime, written);
        };
        addFile(files, "a.txt", 5, "2020-01-02 03:04:05");
        addFile(files, "current.txt", 3, "2020-01-02 03:04:05");
        addFile(files, "undated.txt", 3, nullptr);
        CExtendDataSection *subs = reply->AddSection(DataItem::DirectorySection)->AddSection(DataItem::DirectorySection);
        subs->AddStringItem(DataItem::virtualDirName, "sub");
        addFile(subs->AddSection(DataItem::FileSection), escape ? "../x" : "b.txt", 4, "2020-01-02 03:04:05");
        return ServerPageServer::Answer{reply, std::string()};
    });
    sitePointer = &site;
    // Only the files that may be fetched with contents are listed. "undated.txt" is absent, so a
    // GET for it would be answered with 404.
    site.files["/docs/a.txt"] = "aaaaa";
    site.files["/docs/sub/b.txt"] = "bbbb";
    // Has the same length as the local "old" but other contents, so a needless download would show
    // in the file.
    site.files["/docs/current.txt"] = "new";
    const std::filesystem::path target = WorkFolder() / "mirror";
    std::filesystem::create_directories(target);
    ASSERT_TRUE(testsupport::WriteFileBytes(target / "current.txt", "old"));
    std::time_t stamp = 0;
    // Parses the very text the page sends, so the local file agrees with the server's entry in
    // time as well as in size.
    ASSERT_EQ(ParseTimeString("2020-01-02 03:04:05", stamp), 0);
    // The file clock may count from another epoch than the system clock, so the stamp is carried
    // over as its distance from now.
    const std::filesystem::file_time_type when =
        std::filesystem::file_time_type::clock::now() +
        (std::chrono::system_clock::from_time_t(stamp) - std::chrono::system_clock::now());
    std::filesystem::last_write_time(target / "current.txt", when);

    CServerFileClient client;
    Point(client, site);
    // The result is 3 although only a.txt and sub/b.txt appear as new files on disk.
    EXPECT_EQ(client.DownloadVDirTree("docs", target.string(), "library"), 3) << client.GetErrorMessage();
    EXPECT_EQ(testsupport::ReadFileBytes(target / "a.txt"), "aaaaa");
    EXPECT_EQ(testsupport::ReadFileBytes(target / "sub" / "b.txt"), "bbbb");
    EXPECT_EQ(testsupport::ReadFileBytes(target / "current.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(target / "undated.txt"));
    // The file that is already current must not cause any request, not even a HEAD.
    for (const std::string &request : sitePointer->FileRequests())
        EXPECT_EQ(request.find("current"), std::string::npos) << request;

    // The bad name stands in the list of "sub", so "../x" would land at "mirror/x". That is the
    // path checked below for having stayed absent.
    escape = true;
    EXPECT_EQ(client.DownloadVDirTree("docs", target.string(), "library"), -1);
    EXPECT_EQ(client.GetErrorMessage(), "服务器返回的文件名（../x）不能用作本地文件名");
    EXPECT_FALSE(std::filesystem::exists(target / "x"));

    // Refused are the two dot entries, names with either kind of separator, absolute and drive
    // paths, and the empty name. A name that merely begins with dots, such as "..a", is an
    // ordinary one.
    for (const char *bad : {"..", ".", "a/b", "a\\b", "/etc", "c:x", ""})
        EXPECT_FALSE(CServerFileClient::IsPlainEntryName(bad)) << bad;
    EXPECT_TRUE(CServerFileClient::IsPlainEntryName("..a"));
}

TEST_F(ServerFileClientTest, SizesInformationPathsDeletesAndIcons)
{
    FileSite site([](const PageCall &call) {
        RefPtr<CExtendDataSection> reply = Reply();
        reply->AddStringItem(DataItem::stringData, "done");
        // Returns a block written by hand, in which the size is a record holding the text
        // "123456789". With no reply section, Serve sends the tail as the whole answer, and the
        // client has to turn the text into a number.
        if (call.target.find("GetVDirFileSize2") != std::string::npos)
            return ServerPageServer::Answer{
                nullptr, httptest::WithRecord(httptest::BlockOf(reply.Get()), DataItem::fileSize, 7, "123456789")};
        // The ".aspx" in the pattern keeps this branch apart from the GetVDirFileSize2 page.
        if (call.target.find("GetVDirFileSize.aspx") != std::string::npos)
            reply->AddInt4Item(DataItem::fileSize, 123456);
        if (call.target.find("FileInfo") != std::string::npos)
        {
            reply->AddInt4Item(DataItem::fileSize, 77);
            reply->AddInt4Item(DataItem::fileAttributes, 0x20);
            reply->AddStringItem(DataItem::lastWriteTime, "2021-03-04 05:06:07");
        }
        // Answers both GetVDirPhysicalPath and GetVDirPathName further down, which differ in what
        // they send rather than in the item they read back.
        if (call.target.find("GetVDirPathName") != std::string::npos)
            reply->AddStringItem(DataItem::pathName, "/srv/files/docs");
        if (call.target.find("ExecuteScalar") != std::string::npos)
            reply->AddStringItem(DataItem::returnValue, "/icons/pdf.xml");
        // Matches the page for deleting a file but not the one for deleting a directory, so one
        // handler produces both a success and a failure.
        if (call.target.find("DeleteFile") != std::string::npos)
            reply->AddStringItem(DataItem::errorMessage, "文件正在使用");
        return ServerPageServer::Answer{reply, std::string()};
    });
    CServerFileClient client;
    Point(client, site);
    EXPECT_EQ(client.GetVDirFileSize("docs/a", "library"), 123456);
    EXPECT_EQ(client.GetVDirFileSize2("docs/a"), 123456789);

    ServerFileInfo info;
    EXPECT_EQ(client.GetFileInfo("/tmp/x", info), 0);
    EXPECT_EQ(info.sizeLow, 77u);
    EXPECT_EQ(info.attributes, 0x20u);
    // The expected time is parsed from the same text the page returns, and both sides are compared
    // as time values, not as FILETIME structures.
    FILETIME expected{};
    ParseFileTimeString("2021-03-04 05:06:07", expected);
    EXPECT_EQ(FileTimeToTimeValue(info.lastWriteTime), FileTimeToTimeValue(expected));
    EXPECT_EQ(site.Calls().back().block->GetString(DataItem::pathName), "/tmp/x");

    // Starts with a wrong value, so the check proves that the call wrote the path.
    std::string path = "stale";
    EXPECT_EQ(client.GetVDirPhysicalPath("docs", path), 0);
    EXPECT_EQ(path, "/srv/files/docs");
    RefPtr<CExtendData> first = AdoptRef(site.Calls().back().block->GetChildAt(0));
    EXPECT_EQ(first->GetID(), DataItem::VersionSection);
    EXPECT_EQ(client.GetVDirPathName("docs", path, "library"), 0);
    EXPECT_EQ(site.Calls().back().block->GetString(DataItem::systemName), "library");

    // One progress object follows both deletes: it ends as Completed after the first, then as
    // Error with the server's text after the second.
    auto progress = MakeRef<CProgressInfo>();
    client.SetProgressInfo(progress.Get());
    EXPECT_EQ(client.DeleteVDirDirectory("docs/old"), 0);
    EXPECT_EQ(progress->GetState(), CProgressInfo::Completed);
    EXPECT_EQ(client.DeleteVDirFile("docs/busy"), -1);
    EXPECT_EQ(progress->GetState(), CProgressInfo::Error);
    EXPECT_EQ(progress->GetMessage(), "文件正在使用");

    std::string url;
    // Only the extension matters. "report.x'y" gives "x'y", which is put in capitals and has its
    // quote doubled, so it stays inside the SQL string as 'ICON_X''Y'.
    EXPECT_EQ(client.GetFileIconURL("report.x'y", url), 0);
    EXPECT_EQ(site.Calls().back().block->GetString(DataItem::SQL),
              "SELECT XMLURL FROM SYSTEM_FORMAT3 WHERE RUID='ICON_X''Y'");
    EXPECT_EQ(site.Calls().back().block->GetString(DataItem::dataSourceID), "system");
    // The page returns "/icons/pdf.xml", and the client puts the site address and "/format" in
    // front of it.
    EXPECT_EQ(url, "http://" + site.Host() + "/format/icons/pdf.xml");
}

TEST_F(ServerFileClientTest, TempFileProbe)
{
    // Selects the page's answer: a number becomes the result code, "error" an error message, and
    // an empty text a reply without any result code. The probe turns these into 0 for code 100, an
    // exception, and 1.
    std::string code = "100";
    std::string probed;
    FileSite site([&](const PageCall &call) {
        RefPtr<CExtendDataSection> reply = Reply();
        // Keeps the path the client sent, so the test can check afterwards that the local file
        // behind it is gone.
        probed = call.block->GetString(DataItem::pathName);
        if (code == "error")
            reply->AddStringItem(DataItem::errorMessage, "页面出错");
        else if (!code.empty())
            reply->AddInt4Item(DataItem::resultCode, std::stoi(code));
        else
            reply->AddStringItem(DataItem::stringData, "not found");
        return ServerPageServer::Answer{reply, std::string()};
    });
    CServerClient client;
    Point(client, site);
    EXPECT_EQ(client.ProbeTempFileOnServer(), 0);
    EXPECT_EQ(probed.substr(probed.size() - 3), ".id");
    EXPECT_FALSE(std::filesystem::exists(probed));
    code = "";
    EXPECT_EQ(client.ProbeTempFileOnServer(), 1);
    code = "error";
    try
    {
        client.ProbeTempFileOnServer();
        // Reached only if the probe returns normally, which would otherwise let the test pass
        // without the exception.
        ADD_FAILURE() << "no exception";
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "页面出错");
    }
    // The temporary file has to be removed on the way out through the exception too, not only
    // after a normal answer.
    EXPECT_FALSE(std::filesystem::exists(probed));
}
} // namespace
