/*
 * Drives CServerClient against small loopback servers and checks both sides: what the client hands
 * back and what the server recorded. The tests cover building page addresses, exchanging request
 * and reply blocks, streaming uploads, calling over TLS and turning failures into texts. Server
 * lambdas build answers, and where they capture a test's locals by reference, the test changes the
 * next answer by assigning to them between calls. Reply blocks come back as raw pointers which the
 * tests adopt before using them. The process's system URL and trusted authority file are shared
 * state, so the tests that set them also put them back.
 */
#include <gtest/gtest.h>

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/HttpClient/InternetError.h"
#include "BaseLib/HttpClient/ReplyResult.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "Platform/CodePage.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using testsupport::HttpRequest;

class ServerClientTest : public testsupport::IsolatedTest
{
protected:
    // Frees the data dictionary before building it again, so a test does not depend on what an
    // earlier one left there. The base set-up runs first.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // Static so that server lambdas which capture nothing can call it. The caller receives the
    // reference and adds the items it needs to the root section.
    static RefPtr<CExtendDataSection> Reply()
    {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        return reply;
    }
};

TEST_F(ServerClientTest, PagePathsFromTableAndRegistry)
{
    CServerClient client;
    std::string path;
    EXPECT_EQ(client.GetServerPagePath(2020, path), 0);
    EXPECT_EQ(path, "system/DataSource/SelectRecordSet.aspx");
    // Page 999 has a bare file name without a folder. ServicePages shows where it ends up: under
    // /System/DataSource/ on the server.
    EXPECT_EQ(client.GetServerPagePath(999, path), 0);
    EXPECT_EQ(path, "GenerateRUID.aspx");
    EXPECT_EQ(client.GetServerPagePath(3004, path), 0);
    EXPECT_EQ(path, "system/Form/LockForm.aspx");
    // An unknown page number fails and also clears the output, which still held the path of page
    // 3004.
    EXPECT_EQ(client.GetServerPagePath(3005, path), -1);
    EXPECT_EQ(path, "");

    const std::string site = "SOFTWARE\\TivraSoft\\WebSites\\main";
    // A site overrides the built-in table with values named after the page number under its
    // ServerPages key. Here 2020 gets another path, while 2021 gets a value that is present but
    // empty.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, site + "\\ServerPages", "2020", "custom/Select.aspx"), 0);
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, site + "\\ServerPages", "2021", ""), 0);
    client.SetWebSite(site, "http://server.example/app///");
    EXPECT_EQ(client.GetSystemURL(), "server.example/app");
    EXPECT_EQ(client.GetServerPagePath(2020, path), 0);
    EXPECT_EQ(path, "custom/Select.aspx");
    std::string url = "untouched";
    // An empty registered path counts as found. The page address is then the site's address with
    // one slash and nothing after it.
    EXPECT_EQ(client.GetPageURL(2021, url), 0);
    EXPECT_EQ(url, "http://server.example/app/");
    url = "untouched";
    // On failure GetPageURL leaves its output as it was, unlike GetServerPagePath, which empties
    // it.
    EXPECT_EQ(client.GetPageURL(3005, url), -1);
    EXPECT_EQ(url, "untouched");
}

// The constructor looks for a site key whose desktopID value matches the given desktop. The
// registry writes come between the constructions on purpose, because each new client sees the keys
// present at that moment.
TEST_F(ServerClientTest, WebSiteSelectionByDesktop)
{
    const std::string desktops = "SOFTWARE\\TivraSoft\\Desktops";
    const std::string siteKey = desktops + "\\Org\\Unit\\WebSites\\site1";
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, siteKey, "desktopID", "DESK-1"), 0);
    // Desktop IDs match without regard to case: desk-1 finds the key that stores DESK-1.
    CServerClient plain(desktops, "desk-1");
    EXPECT_EQ(plain.GetWebSiteRegKey(), siteKey);
    CServerClient none(desktops, "other");
    EXPECT_EQ(none.GetWebSiteRegKey(), "");
    // The constructor has no result to return, so a failed search shows there as an empty key. The
    // direct call reports it as -1.
    EXPECT_EQ(none.LoadWebSiteByDesktopID("other"), -1);

    // Writing a value creates a key of the same name, site1, directly under TivraSoft\WebSites.
    // From then on the same desktop resolves to that key instead of the one found below Desktops.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TivraSoft\\WebSites\\site1", "systemURL", "h"), 0);
    CServerClient vendor(desktops, "DESK-1");
    EXPECT_EQ(vendor.GetWebSiteRegKey(), "SOFTWARE\\TivraSoft\\WebSites\\site1");
    // With a third argument of elsewhere the search gives the key below Desktops again, although
    // the WebSites\site1 key still exists.
    CServerClient named(desktops, "DESK-1", "elsewhere");
    EXPECT_EQ(named.GetWebSiteRegKey(), siteKey);
}

// A client that uploads declared extra bytes before the reply, or stops there.
class UploadingClient : public CServerClient
{
public:
    std::int32_t beforeResult = 0;
    std::string extra;
    // SendRequest calls this hook after the request block and before it reads the reply. Bytes
    // sent here belong to the same request body, so their number must have been announced with
    // SetExtraContentLength beforehand. A result of -1 makes SendRequest fail.
    std::int32_t OnBeforeReply() override
    {
        if (!extra.empty())
            SendData(extra.data(), static_cast<std::int32_t>(extra.size()));
        return beforeResult;
    }
};

TEST_F(ServerClientTest, RequestBlocksResultsAndHooks)
{
    httptest::ServerPageServer server([](const HttpRequest &request, CExtendDataSection *block) {
        RefPtr<CExtendDataSection> reply = Reply();
        std::string desktop;
        block->GetString(DataItem::desktopID, desktop);
        // Echoes the desktop ID and the body size with a bar between them. The test compares just
        // the D1| prefix and so does not depend on the encoded size of the block.
        reply->AddStringItem(DataItem::stringData, (desktop + "|" + std::to_string(request.body.size())).c_str());
        if (request.target == "/code.aspx")
            reply->AddInt4Item(DataItem::resultCode, 100);
        // A null reply makes the server send an empty block. The type is spelled out because all
        // returns of the lambda must deduce to the same type.
        if (request.target == "/empty.aspx")
            return RefPtr<CExtendDataSection>();
        return reply;
    });
    UploadingClient client;
    client.SetWebSite("", server.Host());
    auto request = Reply();
    request->AddStringItem(DataItem::desktopID, "D1");

    CExtendDataSection *reply = nullptr;
    // The call went through; the page's own code stays in the reply.
    EXPECT_EQ(client.SendRequest("http://" + server.Host() + "/code.aspx", request.Get(), reply), 0);
    // The reply arrives as a raw pointer whose reference belongs to the caller. AdoptRef takes
    // over that reference, and held then releases it.
    RefPtr<CExtendDataSection> held = AdoptRef(reply);
    ASSERT_TRUE(held);
    EXPECT_EQ(GetReplyPageCode(held.Get()), 100);
    std::string echoed;
    held->GetString(DataItem::stringData, echoed);
    EXPECT_EQ(echoed.substr(0, 3), "D1|");

    // The pointer still refers to the block from the first call, so a null afterwards proves that
    // SendRequest writes it even when the page sends no block. An empty reply is still a
    // successful call.
    EXPECT_EQ(client.SendRequest("http://" + server.Host() + "/empty.aspx", request.Get(), reply), 0);
    EXPECT_EQ(reply, nullptr);

    client.extra = std::string(1000, 'u');
    // The extra length must be set before the call, since it is part of the Content-Length header
    // that goes out ahead of the body.
    client.SetExtraContentLength(1000);
    EXPECT_EQ(client.SendRequest("http://" + server.Host() + "/upload.aspx", request.Get(), reply), 0);
    held = AdoptRef(reply);
    // The declared length must equal the body received, which is the request block plus 1000
    // bytes. Comparing the last 1000 bytes then shows that the extra data follows the block.
    const HttpRequest last = server.Requests().back();
    EXPECT_EQ(last.body.size(), std::stoul(last.headers.at("content-length")));
    EXPECT_EQ(last.body.substr(last.body.size() - 1000), client.extra);

    // Clears both the extra bytes and their declared length, so that the hook's result is the one
    // thing that makes the next call fail.
    client.extra.clear();
    client.SetExtraContentLength(0);
    client.beforeResult = -1;
    EXPECT_EQ(client.SendRequest("http://" + server.Host() + "/x.aspx", request.Get(), reply), -1);
    // The pointer still held the upload reply, so this shows that a failed call resets it too.
    EXPECT_EQ(reply, nullptr);
}

TEST_F(ServerClientTest, UnreachableServerFailsWithAText)
{
    CServerClient client;
    CExtendDataSection *reply = nullptr;
    // The address has no host between the slashes and the request block is null. The test asks for
    // some error text and does not fix its wording.
    EXPECT_EQ(client.SendRequest("http:///page.aspx", nullptr, reply), -1);
    EXPECT_FALSE(client.GetErrorMessage().empty());
}

TEST_F(ServerClientTest, ServicePages)
{
    // Captured by reference, so assigning to it later changes what the time page answers.
    std::string timeText = "2020-02-13 10:20:30.123";
    httptest::ServerPageServer server([&](const HttpRequest &request, CExtendDataSection *block) {
        RefPtr<CExtendDataSection> reply = Reply();
        // Pages are told apart by a part of their path. Matching on RUID covers both
        // GenerateRUID.aspx and the OtherRUID.aspx registered later, and echoing the target shows
        // which of them was called.
        if (request.target.find("GetSystemTime") != std::string::npos)
            reply->AddStringItem(DataItem::stringData, timeText.c_str());
        else if (request.target.find("RUID") != std::string::npos)
            reply->AddStringItem(DataItem::RUID, request.target.c_str());
        else if (request.target.find("GetAppSetting") != std::string::npos)
        {
            std::string name;
            block->GetString(DataItem::attributeName, name);
            reply->AddStringItem(DataItem::attributeValue, ("value of " + name).c_str());
        }
        else if (request.target.find("sendrti") != std::string::npos)
        {
            reply->AddStringItem(DataItem::errorMessage, "没有这个岗位");
        }
        return reply;
    });
    CServerClient client;
    client.SetWebSite("SOFTWARE\\TivraSoft\\WebSites\\svc", server.Host());
    SYSTEMTIME time{};
    ASSERT_EQ(client.GetServerTime(time), 0);
    EXPECT_EQ(time.wYear, 2020);
    EXPECT_EQ(time.wMonth, 2);
    EXPECT_EQ(time.wDay, 13);
    EXPECT_EQ(time.wHour, 10);
    EXPECT_EQ(time.wMinute, 20);
    EXPECT_EQ(time.wSecond, 30);
    EXPECT_EQ(time.wMilliseconds, 123);
    timeText = "2020-02-13 10:20:30";
    // The milliseconds are required: the same time without .123 is refused rather than read as
    // zero milliseconds.
    EXPECT_EQ(client.GetServerTime(time), -1);

    std::string ruid;
    ASSERT_EQ(client.GenerateRUID(ruid), 0);
    EXPECT_EQ(ruid, "/System/DataSource/GenerateRUID.aspx");
    // The override is written after SetWebSite, and the same client uses it on its next call. Page
    // paths are therefore looked up again per call and not fixed when the site is set.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TivraSoft\\WebSites\\svc\\ServerPages", "999",
                                  "OtherRUID.aspx"),
              0);
    ASSERT_EQ(client.GenerateRUID(ruid), 0);
    EXPECT_EQ(ruid, "/System/DataSource/OtherRUID.aspx");

    std::string value;
    ASSERT_EQ(client.GetAppSetting("theme", value), 0);
    EXPECT_EQ(value, "value of theme");

    // The page answers normally but puts an errorMessage item in its block. That item alone turns
    // the call into -1, and its text becomes the client's error message.
    EXPECT_EQ(client.SendInstantMessage("P1", "F1", "你好", "v"), -1);
    EXPECT_EQ(client.GetErrorMessage(), "没有这个岗位");

}

TEST_F(ServerClientTest, CallServerPageParametersAndReturnValues)
{
    // Answers each parameter section with one return section, marking the name with re- and the
    // value with got. Input a = 1 comes back as re-a = got 1.
    httptest::ServerPageServer server([](const HttpRequest &, CExtendDataSection *block) {
        RefPtr<CExtendDataSection> reply = Reply();
        CExtendDataArray parameters;
        block->CollectChildren(DataItem::CallParameterSection, parameters);
        for (const RefPtr<CExtendData> &parameter : parameters)
        {
            std::string name, value;
            parameter->GetString(DataItem::paramName, name);
            parameter->GetString(DataItem::fieldValue, value);
            CExtendDataSection *out = reply->AddSection(DataItem::ReturnValueSection);
            out->AddStringItem(DataItem::paramName, ("re-" + name).c_str());
            out->AddStringItem(DataItem::fieldValue, ("got " + value).c_str());
        }
        return reply;
    });
    CServerClient client;
    client.SetWebSite("", server.Host());
    CNameValueList inputs;
    inputs.Add("a", "1");
    inputs.Add("b", "二");
    CNameValueList outputs;
    // An entry left from earlier use. The count of 2 after the call shows that the outputs are
    // emptied before they are filled, since otherwise there would be 3.
    outputs.Add("stale", "x");
    ASSERT_EQ(client.CallServerPage("pages/Echo.aspx", &inputs, &outputs), 0) << client.GetErrorMessage();
    ASSERT_EQ(outputs.GetCount(), 2);
    EXPECT_EQ(outputs.GetValue("re-a"), "got 1");
    EXPECT_EQ(outputs.GetValue("re-b"), "got 二");
    EXPECT_EQ(server.Requests().back().target, "/pages/Echo.aspx");
    // A page that begins with a scheme, in either case, is used as a full address. The relative
    // page above was put behind the site's address instead.
    ASSERT_EQ(client.CallServerPage("HTTP://" + server.Host() + "/Full.aspx", &inputs, &outputs), 0);
    EXPECT_EQ(server.Requests().back().target, "/Full.aspx");
}

// Server methods answer in plain XML instead of reply blocks, so this test uses the general
// loopback server and checks the exact request text.
TEST_F(ServerClientTest, ServerMethodCallerGetPostAndErrors)
{
    // The second N25010 has an empty name in A5071, so its value is dropped and one output
    // remains.
    std::string answer = "<Root><N25010><A5071>out</A5071><A3015>结果</A3015></N25010>"
                         "<N25010><A5071></A5071><A3015>dropped</A3015></N25010></Root>";
    testsupport::LoopbackHttpServer server([&](const HttpRequest &) {
        std::string utf8;
        // The text is converted as each request arrives, so the answer assigned further down goes
        // through the same step.
        platform::AnsiToUtf8(answer, utf8);
        return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: text/xml\r\n", utf8);
    });
    CServerClient client;
    client.SetWebSite("", "127.0.0.1:" + std::to_string(server.Port()));
    CNameValueList inputs;
    inputs.Add("name", "张 三");
    CNameValueList outputs;
    ASSERT_EQ(client.CallServerMethod("Lib.dll", "Cls", "Run", &inputs, &outputs), 0) << client.GetErrorMessage();
    EXPECT_EQ(outputs.GetCount(), 1);
    EXPECT_EQ(outputs.GetValue("out"), "结果");
    HttpRequest request = server.Requests().back();
    EXPECT_EQ(request.method, "GET");
    // Inputs follow the fixed parameters in the query as percent-encoded UTF-8 with lower-case hex
    // digits: 张 gives %e5%bc%a0, the space gives %20 rather than a plus sign, and 三 gives
    // %e4%b8%89.
    EXPECT_EQ(request.target, "/format/release/aspx/ServerMethodCaller.ashx?m=Run&dll=Lib.dll&cls=Cls&fmt=xml&"
                              "name=%e5%bc%a0%20%e4%b8%89");

    auto document = MakeRef<CXmlDocument>();
    ASSERT_EQ(document->LoadXml("<doc><item k=\"1\"/><item k=\"2\"/></doc>"), 0);
    // An object among the inputs changes the call from GET to POST. Plain inputs stay in the
    // query, and the object goes into the body.
    inputs.AddObject("xml", document.Get());
    ASSERT_EQ(client.CallServerMethod("Lib.dll", "Run", &inputs, &outputs), 0) << client.GetErrorMessage();
    request = server.Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_NE(request.target.find("&name=%e5%bc%a0"), std::string::npos);
    // The children of the document's root are placed in N25024 and the doc element itself is left
    // out, so the two item elements stand directly inside it.
    EXPECT_EQ(request.body, "<?xml version=\"1.0\"?><Root><N25009><A5071>xml</A5071><A101 valueType=\"4\">60</A101>"
                            "<N25024><item k=\"1\"/><item k=\"2\"/></N25024></N25009></Root>");

    answer = "<Root><A40>方法失败</A40><N25010><A5071>out</A5071><A3015>v</A3015></N25010></Root>";
    // The A40 text makes the call fail and becomes the error message. The outputs end up empty
    // even though the same answer carries a named value. Null inputs are accepted.
    EXPECT_EQ(client.CallServerMethod("Lib.dll", "Run", nullptr, &outputs), -1);
    EXPECT_EQ(client.GetErrorMessage(), "方法失败");
    EXPECT_EQ(outputs.GetCount(), 0);
}

TEST(InternetErrorTest, Texts)
{
    // The last case is a number without a text. It must give an empty string and not leave the old
    // content in place.
    const std::pair<int, const char *> cases[] = {
        {12002, "请求超时"}, {12006, "URL不正确"}, {12029, "不能连接到服务器"}, {12152, "不能解析服务器的响应"}, {1, ""}};
    for (const auto &[number, text] : cases)
    {
        std::string out = "old";
        GetInternetErrorText(number, out);
        EXPECT_EQ(out, text) << number;
    }
}
} // namespace

namespace
{
// The upload channel is used in a fixed order: BeginHttpFilePost sends the request block,
// WriteHttpFile adds file bytes, and ReadHttpFileReply ends the request and reads the answer. One
// client repeats this for each answer mode.
TEST_F(ServerClientTest, UploadChannelKeepsPageResultsAndTrailingBytes)
{
    std::string mode = "code";
    testsupport::LoopbackHttpServer server([&](const HttpRequest &request) {
        if (mode == "html")
            return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: text/html; charset=UTF-8\r\n",
                                                           "<html>\xE5\x87\xBA\xE9\x94\x99</html>");
        if (mode == "missing")
            return testsupport::LoopbackHttpServer::Answer(404, "", "no");
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        reply->AddInt4Item(DataItem::resultCode, 7);
        // Reports how many body bytes arrived, so the test can compare the server's count with the
        // recorded request.
        reply->AddStringItem(DataItem::stringData, std::to_string(request.body.size()).c_str());
        const std::string block = mode == "empty" ? httptest::EmptyBlock() : httptest::BlockOf(reply.Get());
        // The eight bytes of TRAILING follow the block in the same response. Reading the reply
        // must stop exactly at the end of the block so that they can still be fetched.
        return testsupport::LoopbackHttpServer::Answer(200, "", block + "TRAILING");
    });
    const std::string url = server.Url("/system/File/UploadVDirFile.aspx");
    CServerClient client;
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, "D");
    ASSERT_EQ(client.BeginHttpFilePost(url, request.Get()), 0) << client.GetErrorMessage();
    // The temporary string lives until the end of the full statement, so its data pointer is valid
    // throughout the call.
    ASSERT_EQ(client.WriteHttpFile(std::string(3000, 'f').data(), 3000), 0);
    CExtendDataSection *reply = nullptr;
    // Here the page's resultCode is the return value. SendRequest differs: it returns 0 and leaves
    // the code in the reply block.
    EXPECT_EQ(client.ReadHttpFileReply(reply), 7);
    RefPtr<CExtendDataSection> held = AdoptRef(reply);
    ASSERT_TRUE(held);
    std::string size;
    held->GetString(DataItem::stringData, size);
    EXPECT_EQ(server.Requests().back().body.size(), std::stoul(size));
    EXPECT_GT(std::stoul(size), 3000u);
    CHttpFileDataProvider provider;
    // The provider reads on from the client's open response, so it can be used once the reply
    // block has been taken off. The buffer is larger than the data and zero-filled, which ends the
    // eight bytes as a string.
    provider.Attach(&client);
    char trailing[16] = {};
    EXPECT_EQ(provider.Read(trailing, sizeof trailing), 8);
    EXPECT_EQ(std::string(trailing), "TRAILING");
    EXPECT_EQ(provider.HasMoreData(), 0);

    mode = "empty";
    ASSERT_EQ(client.BeginHttpFilePost(url, request.Get()), 0);
    // An empty block gives 1 with a null reply, which sets it apart from a page result of 0 and
    // from the failure value -1.
    EXPECT_EQ(client.ReadHttpFileReply(reply), 1);
    EXPECT_EQ(reply, nullptr);

    mode = "html";
    ASSERT_EQ(client.BeginHttpFilePost(url, request.Get()), 0);
    EXPECT_EQ(client.ReadHttpFileReply(reply), -1);
    // The bytes of the page are UTF-8, and the client puts the decoded page text into its error
    // message.
    EXPECT_NE(client.GetErrorMessage().find("<html>出错</html>"), std::string::npos);
    // A page instead of a reply block is a reply that cannot be read; a missing page is not.
    EXPECT_TRUE(client.LastReplyUnreadable());

    mode = "missing";
    ASSERT_EQ(client.BeginHttpFilePost(url, request.Get()), 0);
    EXPECT_EQ(client.ReadHttpFileReply(reply), -1);
    // For a 404 the message names the address that was asked for.
    EXPECT_NE(client.GetErrorMessage().find(url), std::string::npos);
    EXPECT_FALSE(client.LastReplyUnreadable());

    client.Close();
    // After Close there is no request left to write to or read from, so both calls fail instead of
    // opening one.
    EXPECT_EQ(client.WriteHttpFile("x", 1), -1);
    EXPECT_EQ(client.ReadHttpFileReply(reply), -1);
    EXPECT_EQ(client.BeginHttpFilePost("nonsense", request.Get()), -1);
}
} // namespace

#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/HttpClient/PeerVerification.h"
#include "tests/BaseLib/Core/HttpsTestServer.h"

namespace
{
TEST_F(ServerClientTest, HttpsSitesAreCalledOverVerifiedTls)
{
    auto answer = MakeRef<CExtendDataSection>();
    answer->SetID(DataItem::RootSection);
    answer->AddStringItem(DataItem::attributeValue, "secure value");
    // This server is given its complete answer bytes at the start, so the reply block has to be
    // built first.
    coretest::HttpsTestServer server(WorkFolder() / "tls", httptest::BlockOf(answer.Get()));
    if (!server.Started())
        GTEST_SKIP() << "no openssl program to make the test authority";
    CServerClient client;
    client.SetWebSite("", "https://127.0.0.1:" + std::to_string(server.Port()) + "/");
    std::string url;
    ASSERT_EQ(client.GetPageURL(997, url), 0);
    EXPECT_EQ(url.rfind("https://", 0), 0u);

    std::string value;
    // Without the test authority the server's certificate cannot be verified. The request count of
    // 0 shows that the client gives up before any request is sent.
    SetTrustedAuthorityFile("");
    EXPECT_EQ(client.GetAppSetting("x", value), -1);
    EXPECT_EQ(server.RequestCount(), 0);

    SetTrustedAuthorityFile(server.AuthorityFile());
    // The result is kept and the authority setting put back before the check, because a failing
    // ASSERT leaves the test at once and would pass the setting on to later tests.
    const std::int32_t result = client.GetAppSetting("x", value);
    SetTrustedAuthorityFile("");
    ASSERT_EQ(result, 0) << client.GetErrorMessage();
    EXPECT_EQ(value, "secure value");

    CExtendDataRef request;
    CExtendDataRef reply;
    // Unlike the calls that return -1, SendRequestByRef reports a failed connection by throwing
    // CThrow.
    EXPECT_THROW(client.SendRequestByRef("http://127.0.0.1:1/none.aspx", request, reply), CThrow);
}
} // namespace

namespace
{
TEST(ProcessSystemURLTest, TheSchemeGivenWithTheProcessSystemURLIsKeptApartAndTakenByClientsWithoutOne)
{
    struct Case
    {
        const char *process;
        const char *site;        // the client's own site; null for none
        const char *systemURL;   // the process's system URL as read back
        const char *pageURL;     // the client's address of page 997
    };
    const Case cases[] = {
        {"127.0.0.1:80/app", nullptr, "127.0.0.1:80/app", "http://127.0.0.1:80/app/"},
        {"http://127.0.0.1:80/app", nullptr, "127.0.0.1:80/app", "http://127.0.0.1:80/app/"},
        {"https://127.0.0.1:443/app", nullptr, "127.0.0.1:443/app", "https://127.0.0.1:443/app/"},
        {"HTTPS://127.0.0.1:443/app", "127.0.0.1:9/other", "127.0.0.1:443/app", "https://127.0.0.1:9/other/"},
        {"https://127.0.0.1:443/app", "http://127.0.0.1:9/other", "127.0.0.1:443/app", "http://127.0.0.1:9/other/"},
        {"127.0.0.1:80/app", "https://127.0.0.1:9/other", "127.0.0.1:80/app", "https://127.0.0.1:9/other/"},
    };
    for (const Case &c : cases)
    {
        SetProcessSystemURL(c.process);
        EXPECT_EQ(GetProcessSystemURL(), c.systemURL) << c.process;
        CServerClient client;
        // Without a site of its own the client falls back to the process's system URL.
        if (c.site != nullptr)
            client.SetWebSite("", c.site);
        std::string url;
        ASSERT_EQ(client.GetPageURL(997, url), 0);
        // Compares just the beginning, because the path of page 997 follows the site's address.
        EXPECT_EQ(url.substr(0, std::string(c.pageURL).size()), c.pageURL) << c.process << " " << (c.site ? c.site : "");
    }
    SetProcessSystemURL("https://127.0.0.1:443/app");
    EXPECT_EQ(SystemAddress("127.0.0.1:443/app"), "https://127.0.0.1:443/app");
    // Clears the process-wide URL for later tests. The scheme must go back to http with it, and
    // not stay at the https set just before.
    SetProcessSystemURL("");
    EXPECT_EQ(GetProcessSystemScheme(), "http");
}
} // namespace
