// The site, login, toolbar-event, object and component functions by name: the system URL set and read
// back, logins through the host object (also after a login dialog), named events reaching the control that
// owns a toolbar page, XML node texts, objects made by class name and component property lists.

#include <gtest/gtest.h>

#include <QTextCodec>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "BaseLib/Xml/XmlNode.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/ClientProgram/ScriptedHostObject.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using automation::HRESULT;
using automation::Variant;
using parsertest::CallRecord;
using parsertest::Outputs;
using parsertest::ScriptedHostObject;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

// Functions are called by name with a call record, and the results are read from the record's
// outputs, the parser's error text and the recorders set up here. SiteParser notes dialogs and
// opened addresses instead of showing windows, LoginHost notes logins that reach the host object,
// and ToolbarOwner notes events. The server fixture supplies the system address, and for component
// properties also the table and the page of ancestors. Host texts arrive as UTF-16 and are
// converted to GB18030 before they are compared. The system address is process-wide and is set and
// cleared around each test.
std::string Narrow(const std::u16string &text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromStdU16String(text)).toStdString();
}

// A control that keeps the named events it was sent.
class ToolbarOwner : public CHtmlBase
{
public:
    // Keeps the event as one text, "OnBold+p" for a parameter section whose fieldValue is p, or
    // the bare name when no parameters come. Returning 0 reports the event as handled.
    std::int32_t OnNamedEvent(const std::string &eventName, CExtendData *parameters) override
    {
        events.push_back(eventName + (parameters != nullptr ? "+" + parameters->GetString(DataItem::fieldValue) : ""));
        return 0;
    }
    std::vector<std::string> events;
};

// Overrides the operations that would need a real window, so that a test chooses the outcome
// beforehand and reads afterwards what was asked for.
class SiteParser : public CWindowParser
{
public:
    int ShowWebPageDialog(const std::string &url, const std::string &features,
                          std::map<std::string, std::string> &returnValues) override
    {
        // Address and features are joined by one blank; the search for " dialogHeight" in the
        // login test counts on it.
        dialogs.push_back(url + " " + features);
        // The values are handed over only for the answer 1. After any other answer the caller's
        // map stays as it was, like a dialog closed without confirming.
        if (dialogAnswer == 1)
            returnValues = dialogValues;
        return dialogAnswer;
    }
    std::int32_t OpenURL(const std::string &url, const std::string &target, CExtendData *, CExtendData *,
                         CLink *) override
    {
        opened.push_back(target + " " + url);
        return 0;
    }
    CBase *FindControl(const std::string &id, int) override
    {
        // Looks with count first, because operator[] on an unknown id would add an empty entry.
        // The returned pointer is borrowed, as the map keeps the reference.
        return controls.count(id) != 0 ? controls[id].Get() : nullptr;
    }
    std::int32_t Call(const std::string &name, CExtendData *callRecord)
    {
        // Goes through the dispatch by name, so a test also covers finding the function and
        // unpacking its call record. The parser is its own target here.
        return InvokeMethod(this, name, callRecord, nullptr, nullptr, 0, nullptr);
    }

    // 1 stands for a confirmed dialog and 2 for one that was closed; the value is returned to the
    // calling function as it is.
    int dialogAnswer = 1;
    std::map<std::string, std::string> dialogValues;
    std::vector<std::string> dialogs;
    std::vector<std::string> opened;
    std::map<std::string, RefPtr<CBase>> controls;
};

// The parser of an item form: it answers with the host of the page holding it.
class ItemFormParser : public SiteParser
{
public:
    CParserHostDriver *GetHostDriver() override
    {
        // Without a parent that is a control parser there is no host, and null is returned. The
        // parent is asked on each call, so a host set on the page later is found too.
        ICtrlParser *page = CtrlParserOf(GetParentParser());
        return page != nullptr ? page->GetHostDriver() : nullptr;
    }
};

// A host object whose logins are recorded and answered with a chosen code and last error.
struct LoginHost
{
    // The methods capture this struct by address, so it must stay in place, and no login may be
    // made through the object once the struct is gone.
    LoginHost() : object(new ScriptedHostObject())
    {
        // Arguments arrive last one first, as automation calls pass them, so index 3 is the first
        // argument. The recorded text is turned back into call order: key path, server, account,
        // password.
        object->Add(u"PageLogin", [this](std::vector<Variant> &arguments, Variant *) -> HRESULT {
            calls.push_back(Narrow(arguments[3].GetText()) + "|" + Narrow(arguments[2].GetText()) + "|" +
                            Narrow(arguments[1].GetText()) + "|" + Narrow(arguments[0].GetText()));
            // The code is read when the call is made, so a test can let one login succeed and then
            // set answer to -1 for the next.
            return answer;
        });
        // Takes three arguments and no key path, so an entry of this method has three parts where
        // PageLogin has four.
        object->Add(u"Login", [this](std::vector<Variant> &arguments, Variant *) -> HRESULT {
            calls.push_back(Narrow(arguments[2].GetText()) + "|" + Narrow(arguments[1].GetText()) + "|" +
                            Narrow(arguments[0].GetText()));
            return answer;
        });
        // Supplies the reason for a refused login; the parser is expected to fetch it and make it
        // its own error text.
        object->Add(u"GetLastError", [](std::vector<Variant> &, Variant *result) -> HRESULT {
            *result = Variant::FromText(u"账号或密码错误");
            return 0;
        });
    }
    // Gives back the reference from construction. A parser that was given the object holds its
    // own.
    ~LoginHost() { object->Release(); }

    ScriptedHostObject *object;
    HRESULT answer = 0;
    std::vector<std::string> calls;
};

// Unlike the dialogs and windows, the address is real: the parser gets none of its own here, so
// its functions work with the process-wide one set in SetUp.
class ParserSiteFunctionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        SetProcessSystemURL(m_server.SystemURL());
        m_parser = MakeRef<SiteParser>();
    }
    void TearDown() override
    {
        // Also undoes what a test changed itself, as SetWebSite replaces the process-wide address.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    FormsServerFixture m_server;
    RefPtr<SiteParser> m_parser;
};

// The virtual directory is what follows the first slash of the address: "host/a/b" gives "a/b",
// written to both outputs. The record is made with no inputs and two outputs for this.
TEST_F(ParserSiteFunctionsTest, SetWebSiteThenTheVirtualDirectory)
{
    ASSERT_EQ(m_parser->Call("SetWebSite", CallRecord({"host/a/b"}).Get()), 0);
    const RefPtr<CExtendDataSection> call = CallRecord({}, 2);
    ASSERT_EQ(m_parser->Call("GetSysSiteVirtualDir", call.Get()), 0);
    EXPECT_EQ(Outputs(call.Get()), (std::vector<std::string>{"a/b", "a/b"}));

    // An empty parameter and a missing one are refused with different texts, and neither touches
    // the address that was set before.
    EXPECT_EQ(m_parser->Call("SetWebSite", CallRecord({""}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "设置系统站点必须提供的站点路径参数不能为空");
    EXPECT_EQ(GetProcessSystemURL(), "host/a/b");
    EXPECT_EQ(m_parser->Call("SetWebSite", CallRecord({}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "设置系统站点必须提供站点的路径参数");

    ASSERT_EQ(m_parser->Call("SetWebSite", CallRecord({"hostonly"}).Get()), 0);
    // Clears the text of the earlier refusal. Otherwise the empty message below could not show
    // that a site without a directory fails silently.
    m_parser->SetErrorMessage("");
    EXPECT_EQ(m_parser->Call("GetSysSiteVirtualDir", CallRecord({}, 1).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "");
}

// The inputs are the starting path, its kind, the target path and its kind. A kind of "0" means a
// file, while "1" or an empty text is used for a folder.
TEST_F(ParserSiteFunctionsTest, RelativePathsFromFoldersAndFiles)
{
    struct Case
    {
        std::vector<std::string> inputs;
        const char *expected; // null: refused
    };
    // From the file /a/x.txt the way starts in its folder /a, which gives b/c.txt. From the folder
    // /a/d to /a/b it goes up one level, giving ../b. The separator follows the input, and two
    // different drives have no relative path.
    const Case cases[] = {
        {{"/a", "", "/a/b/c.txt", "0"}, "b/c.txt"},
        {{"c:\\a", "1", "c:\\a\\b\\c.txt"}, "b\\c.txt"},
        {{"/a/x.txt", "0", "/a/b/c.txt", "0"}, "b/c.txt"},
        {{"/a/d", "", "/a/b", "1"}, "../b"},
        {{"c:\\a", "", "d:\\b.txt"}, nullptr},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.inputs[0] + " -> " + test.inputs[2]);
        const RefPtr<CExtendDataSection> call = CallRecord(test.inputs, 1);
        if (test.expected == nullptr)
        {
            EXPECT_EQ(m_parser->Call("PathRelativePathTo", call.Get()), -1);
            EXPECT_EQ(m_parser->GetErrorMessage(), "计算" + test.inputs[2] + "相对" + test.inputs[0] + "的路径错误");
            continue;
        }
        ASSERT_EQ(m_parser->Call("PathRelativePathTo", call.Get()), 0) << m_parser->GetErrorMessage();
        // With at(), a call that left no output stops the test with an exception instead of
        // reading past the end of the vector.
        EXPECT_EQ(Outputs(call.Get()).at(0), test.expected);
    }
    // An empty starting path is caught before any calculation and has a message of its own,
    // different from that for two paths without a common root.
    EXPECT_EQ(m_parser->Call("PathRelativePathTo", CallRecord({"", "", "/a"}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "计算相对路径必须提供参照路径名称");
}

// The function builds the address of the login form, shows it, and passes the returned account to
// the host's PageLogin. The test goes through a confirmed dialog, a closed one and a login the
// host refuses.
TEST_F(ParserSiteFunctionsTest, LoginByDialogPassesTheDialogsAccountToTheHost)
{
    LoginHost host;
    m_parser->SetHostObject(host.object);
    m_parser->dialogValues = {{"serverName", "srv"}, {"UserID", "reader"}, {"Password", "secret"}};

    ASSERT_EQ(m_parser->Call("LoginByDialog", CallRecord({}).Get()), 0) << m_parser->GetErrorMessage();

    ASSERT_EQ(m_parser->dialogs.size(), 1u);
    // rfind with position 0 tests for a prefix. The value after desktopID= is left open, and only
    // the size of the dialog is looked for behind it.
    EXPECT_EQ(m_parser->dialogs[0].rfind("http://" + m_server.SystemURL() +
                                             "/format/release/format1/SYSTEM_LOGIN_DLG.htm?wndType=D&desktopID=",
                                         0),
              0u)
        << m_parser->dialogs[0];
    EXPECT_NE(m_parser->dialogs[0].find(" dialogHeight:150;dialogWidth:350"), std::string::npos);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SOFTWARE\\Quor3\\Desktops|srv|reader|secret"}));

    // Closed without confirming: 2 and no login.
    m_parser->dialogAnswer = 2;
    // The dialog's answer becomes the function's result, so a caller can tell a cancelled login
    // (2) from a refused one (-1).
    EXPECT_EQ(m_parser->Call("LoginByDialog", CallRecord({}).Get()), 2);
    EXPECT_EQ(host.calls.size(), 1u);

    // A refused login brings the host's reason.
    m_parser->dialogAnswer = 1;
    // The dialog is confirmed again, so the failure now comes from the host, and the text from its
    // GetLastError must end up in the parser.
    host.answer = -1;
    EXPECT_EQ(m_parser->Call("LoginByDialog", CallRecord({}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "账号或密码错误");
}

TEST_F(ParserSiteFunctionsTest, LoginsCheckTheirParametersAndNeedAHost)
{
    // No host object is set yet, so even a complete call fails, and it has to leave some message.
    EXPECT_EQ(m_parser->Call("Login", CallRecord({"srv", "u"}).Get()), -1);
    EXPECT_FALSE(m_parser->GetErrorMessage().empty());

    LoginHost host;
    m_parser->SetHostObject(host.object);
    // With a host present, the parameters are checked before it is called: Login needs a server
    // name and PageLogin an account as its third parameter. The empty call list confirms that
    // neither refusal got that far.
    EXPECT_EQ(m_parser->Call("Login", CallRecord({"", "u"}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "登录服务器必须提供要登陆的服务器名称");
    EXPECT_EQ(m_parser->Call("PageLogin", CallRecord({"", "srv", ""}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "登录服务器必须提供要账号");
    EXPECT_TRUE(host.calls.empty());

    EXPECT_EQ(m_parser->Call("Login", CallRecord({"srv", "u", "pw"}).Get()), 0);
    // An empty key path is replaced by a default one, and the missing password is passed on as an
    // empty text, hence the closing bar in the expected entry.
    EXPECT_EQ(m_parser->Call("PageLogin", CallRecord({"", "srv", "u"}).Get()), 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"srv|u|pw", "Software\\Ambrel\\Desktops|srv|u|"}));
}

TEST_F(ParserSiteFunctionsTest, ReportPageOpensInANewWindowWithEncodedParameters)
{
    ASSERT_EQ(m_parser->Call("Print20Report", CallRecord({"F1", "A = 1", "B", "ds 1"}).Get()), 0);
    ASSERT_EQ(m_parser->opened.size(), 1u);
    // The filter "A = 1" becomes A%20%3d%201, with lower-case hex digits. Its own equals sign
    // would otherwise read as part of the address's parameters.
    EXPECT_EQ(m_parser->opened[0], "_blank_ http://" + m_server.SystemURL() +
                                       "/report2.htm?formatID=F1&filter=A%20%3d%201&order=B&dsID=ds 1");
}

TEST_F(ParserSiteFunctionsTest, LinksAndPopUpFormsOpenTheirAddressInTheirTarget)
{
    // A plain link to the address a page parameter holds, in a named target.
    m_parser->SetParameterValue("a", "http://books.test/a.htm");
    m_parser->SetParameterValue("b", "http://books.test/b.htm");
    // Fills the first call parameter with a link description. The target is stored as text, while
    // the address is an expression item of kind 'D' that names the page parameter holding it.
    const auto linkCall = [](const std::string &parameter, const std::string &target) {
        RefPtr<CExtendDataSection> record = CallRecord({""});
        CExtendData *link = GetCallParameter(0, record.Get());
        link->AddInt4Item(102, 1002);
        link->AddCharItem(3027, 'K');
        CExtendData *description = link->AddSection(20020);
        description->AddCharItem(DataItem::charData, 'O');
        description->AddStringItem(65501, target.c_str());
        parsertest::AddItem(description->AddSection(20020)->AddSection(DataItem::ExpressionSection), 'D', parameter);
        return record;
    };
    // Both functions end in OpenURL, so their results land in the same list, in call order, with
    // the target each description names.
    EXPECT_EQ(m_parser->Call("OpenLink", linkCall("a", "detail").Get()), 0)
        << m_parser->GetErrorMessage();
    EXPECT_EQ(m_parser->Call("PopupFormDialog", linkCall("b", "_blank_").Get()), 0)
        << m_parser->GetErrorMessage();
    EXPECT_EQ(m_parser->opened,
              (std::vector<std::string>{"detail http://books.test/a.htm", "_blank_ http://books.test/b.htm"}));

    EXPECT_EQ(m_parser->Call("OpenLink", CallRecord({}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "打开链接必须提供链接的参数");
    // The refused call has opened nothing; the two entries are those from before.
    EXPECT_EQ(m_parser->opened.size(), 2u);
}

// The toolbar page has the owning page as its parent, and its host knows the id of the control it
// serves. The event goes from the function to the host for window type and control id, then to the
// parent's FindControl, and at last to the control's OnNamedEvent.
TEST_F(ParserSiteFunctionsTest, FireEventReachesTheControlThatOwnsTheToolbar)
{
    const RefPtr<SiteParser> owner = MakeRef<SiteParser>();
    const RefPtr<ToolbarOwner> control = MakeRef<ToolbarOwner>();
    owner->controls["rich1"] = control;
    auto *toolbarHost = new ScriptedHostObject();
    char windowType = 'T';
    // The window type is captured by reference, so the assignment of 'S' further down changes the
    // host's answer without setting up a new one.
    toolbarHost->Add(u"GetWndType", [&windowType](std::vector<Variant> &, Variant *result) -> HRESULT {
        *result = Variant::FromShort(windowType);
        return 0;
    });
    // With the arguments in reverse order, index 1 is the parameter's name and index 0 the
    // reference that receives its value. The result carries the return code, here 0.
    toolbarHost->Add(u"GetParameterValue", [](std::vector<Variant> &arguments, Variant *result) -> HRESULT {
        *arguments[0].GetReference() = Variant::FromText(arguments[1].GetText() == u"SubWndID" ? u"rich1" : u"");
        *result = Variant::FromShort(0);
        return 0;
    });
    m_parser->SetParentParser(owner.Get());
    m_parser->SetHostObject(toolbarHost);
    // The parser has taken its own reference in SetHostObject, so the one from new can be given
    // back at once.
    toolbarHost->Release();

    // The event is stored as a function inside the first call parameter: its name, and a parameter
    // section that reaches the control as it is, which accounts for the "+p" in the record.
    auto eventCall = [](const char *name) {
        RefPtr<CExtendDataSection> call = CallRecord({""});
        CExtendData *function = GetCallParameter(0, call.Get())->AddSection(85120);
        function->AddStringItem(parseritem::methodName, name);
        function->AddSection(parseritem::ParameterSection)->AddStringItem(DataItem::fieldValue, "p");
        return call;
    };
    EXPECT_EQ(m_parser->Call("FireEvent", eventCall("OnBold").Get()), 0);
    EXPECT_EQ(control->events, (std::vector<std::string>{"OnBold+p"}));
    // An item form on the toolbar page shares the page's host; its event goes to the page's owner as well.
    const RefPtr<ItemFormParser> item = MakeRef<ItemFormParser>();
    // The item form is one level further down. Its parent is the toolbar page and not the owner,
    // yet the event must arrive at the control of the page above that.
    item->SetParentParser(m_parser.Get());
    EXPECT_EQ(item->Call("FireEvent", eventCall("OnUnderline").Get()), 0);
    EXPECT_EQ(control->events, (std::vector<std::string>{"OnBold+p", "OnUnderline+p"}));

    // Another window type, or a call without a function, reaches nobody.
    EXPECT_EQ(m_parser->Call("FireEvent", CallRecord({"x"}).Get()), 0);
    // For a window that is not of type 'T' the call still returns 0: having no receiver is not an
    // error, and the list stays at two events.
    windowType = 'S';
    EXPECT_EQ(m_parser->Call("FireEvent", eventCall("OnItalic").Get()), 0);
    EXPECT_EQ(control->events.size(), 2u);
    // m_parser belongs to the fixture and outlives the parsers made in this test, so the links are
    // removed while both ends still exist.
    item->SetParentParser(nullptr);
    m_parser->SetParentParser(nullptr);
}

// The path is optional. An empty path, or one that matches nothing, falls back to the text of the
// node itself, and that includes its descendants: "t" plus the title gives "t红楼梦".
TEST_F(ParserSiteFunctionsTest, XmlNodeTextOfTheNodeOrOfAPathBelowIt)
{
    const RefPtr<CXmlDocument> document = MakeRef<CXmlDocument>();
    ASSERT_EQ(document->LoadXml("<book>t<title>红楼梦</title></book>"), 0);
    const RefPtr<CXmlElement> root = MakeRef<CXmlElement>();
    ASSERT_EQ(document->GetDocumentElement(*root), 0);

    struct Case
    {
        const char *path;
        const char *expected;
    };
    for (const Case &test : {Case{"title", "红楼梦"}, Case{"", "t红楼梦"}, Case{"missing", "t红楼梦"}})
    {
        SCOPED_TRACE(test.path);
        const RefPtr<CExtendDataSection> call = CallRecord({"", test.path}, 1);
        // CallRecord can only place texts, so the node is put in afterwards as an object, in the
        // same item that would hold the text.
        GetCallParameter(0, call.Get())->SetObject(DataItem::fieldValue, root.Get());
        ASSERT_EQ(m_parser->Call("GetXMLNodeText", call.Get()), 0) << m_parser->GetErrorMessage();
        EXPECT_EQ(Outputs(call.Get()).at(0), test.expected);
    }
    // Here the first parameter is still an empty text and no object, which is refused instead of
    // giving an empty result.
    EXPECT_EQ(m_parser->Call("GetXMLNodeText", CallRecord({"", "title"}, 1).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "获取XML节点文本必须提供存在的XML节点");
}

// The class name is the third input. With the first two empty the object comes from the registry
// of this process; with "1" the page's component would have to make it.
TEST_F(ParserSiteFunctionsTest, ObjectsByClassNameAndRefusedSystemCalls)
{
    RegisterBaseClass("recordsTestList", [] { return static_cast<CBase *>(new CNameValueList); });
    const RefPtr<CExtendDataSection> call = CallRecord({"", "", "recordsTestList"}, 1);
    ASSERT_EQ(m_parser->Call("CreateBaseObject", call.Get()), 0) << m_parser->GetErrorMessage();
    const RefPtr<CExtendData> outputs = AdoptRef(call->FindChild(parseritem::OutputSection));
    CBase *made = nullptr;
    // The object lies in the fieldValue of the first output. The record held by call keeps it, so
    // call must live until the cast below.
    AdoptRef(outputs->GetChildAt(0))->GetObject(DataItem::fieldValue, made, nullptr);
    EXPECT_NE(dynamic_cast<CNameValueList *>(made), nullptr);

    EXPECT_EQ(m_parser->Call("CreateBaseObject", CallRecord({"", "", "NoSuchClass"}, 1).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "创建数据对象（NoSuchClass）错误");
    // Through the page's component, which a page without a host object cannot ask.
    EXPECT_EQ(m_parser->Call("CreateBaseObject", CallRecord({"1", "1", "recordsTestList"}, 1).Get()), -1);

    // A marker text shows that the two system functions refuse with -1 and leave the parser's
    // message untouched.
    m_parser->SetErrorMessage("before");
    EXPECT_EQ(m_parser->Call("ResetSystem", CallRecord({}).Get()), -1);
    EXPECT_EQ(m_parser->Call("ShutdownSystem", CallRecord({}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "before");
}

// The ancestors' ids come from a page and the properties from a query over the component and those
// ids. Rows p1 and p2 belong to C1 and its ancestor a, while p3 belongs to z and must be left out.
TEST_F(ParserSiteFunctionsTest, ComponentPropertiesOfTheComponentAndItsAncestors)
{
    ASSERT_EQ(m_server.Exec("CREATE TABLE SYSTEM_PROPERTY3 (RUID TEXT, OBJECTRUID TEXT, PROPERTYNAME TEXT, "
                            "EXTERNALNAME TEXT, VALUETYPE TEXT)"),
              0);
    ASSERT_EQ(m_server.Exec("INSERT INTO SYSTEM_PROPERTY3 VALUES ('p1', 'C1', 'width', '宽度', 'I'), "
                            "('p2', 'a', 'height', '高度', 'I'), ('p3', 'z', 'color', '颜色', 'C')"),
              3);
    // The page joins the ids with quotes between them but none at the ends. Set between quotes in
    // the query, a','b becomes 'a','b'.
    m_server.SetReturnValues("system/datasource/getallsups.aspx", {{"supRUIDs", "a','b"}});
    const RefPtr<CExtendDataSection> call = CallRecord({"C1"}, 1);

    ASSERT_EQ(m_parser->Call("GetCOMAllProperty", call.Get()), 0) << m_parser->GetErrorMessage();

    const RefPtr<CExtendData> outputs = AdoptRef(call->FindChild(parseritem::OutputSection));
    CBase *object = nullptr;
    AdoptRef(outputs->GetChildAt(0))->GetObject(DataItem::fieldValue, object, nullptr);
    // The output is an object and not a text: a section with one child for each property found.
    auto *properties = dynamic_cast<CExtendData *>(object);
    ASSERT_NE(properties, nullptr);
    std::vector<std::string> names;
    for (int index = 0; index < properties->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> entry = AdoptRef(properties->GetChildAt(index));
        names.push_back(entry->GetString(DataItem::RUID) + ":" + entry->GetString(parseritem::propertyName) + ":" +
                        entry->GetString(DataItem::externalName));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"p1:width:宽度", "p2:height:高度"}));
    // The log is searched for the exact statement, because the names alone would not show that
    // ancestor b, which has no properties, was asked for as well.
    bool queried = false;
    // Requests without a block are passed over, since the log also holds calls that need not carry
    // one.
    for (const FormsRequest &request : m_server.Log())
        if (request.block && request.block->GetString(DataItem::SQL) ==
                                 "SELECT RUID,PROPERTYNAME,EXTERNALNAME,VALUETYPE FROM SYSTEM_PROPERTY3 WHERE "
                                 "OBJECTRUID IN('C1','a','b')")
            queried = true;
    EXPECT_TRUE(queried);
}
} // namespace
