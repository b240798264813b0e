// The addresses the framework builds below the system address take the scheme of the process's system URL:
// a system given as https has its links, sub-window pages, menu pages and model classes called over https,
// and one given without a scheme stays on http.

#include "BaseLib/ClientProgram/ModelClass.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/FormatLink.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/FormControls/SubWndCtrl.h"
#include "BaseLib/HttpClient/PeerVerification.h"
#include "tests/BaseLib/Core/HttpsTestServer.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/FakeFormObjects.h"

#include <QTemporaryDir>

#include <functional>

namespace
{
using namespace ctrltest;

// Asks a link, a sub-window control and a menu control for their addresses while the process
// system URL changes, then counts the requests that model classes make to a local TLS server. The
// parser holds the system address without a scheme and SetProcessSystemURL holds it with one, so a
// wrong scheme shows which of the two was used. That second value belongs to the whole process, so
// TearDown clears it. Controls made by the helpers stay in one list until the test has detached
// their events.
const std::string kSystemURL = "sys.test/app";

class SystemAddressSchemeTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        // The two iframes are the elements that the sub-window and menu controls attach to by id.
        LoadPage("<html><body><iframe id='sub1'></iframe><iframe id='menu1'></iframe></body></html>");
        parser->systemURL = kSystemURL;
    }
    void TearDown() override
    {
        // The value outlives the fixture, so a later test in the same process would otherwise
        // build its addresses on this one.
        SetProcessSystemURL("");
        ControlPageTest::TearDown();
    }
    // The control on the page's element, with its format and the test's parser.
    template <class T> RefPtr<T> Attach(const char *id, RefPtr<CExtendDataSection> format)
    {
        RefPtr<T> control = MakeRef<T>();
        CHtmlElement element;
        EXPECT_EQ(document->GetElementByID(id, element), 0);
        EXPECT_EQ(control->AttachElement(element), 0);
        control->SetParser(parser.Get());
        control->SetCtrlFormat(format.Get());
        // Holds the control after the helper returns, so the test can still detach its events at
        // the end.
        controls.push_back(control);
        return control;
    }

    // Builds a link from a section whose item 10 is "ab12"; the test expects that text back as the
    // page name, in /format/release/format1/ab12.htm.
    std::string LinkAddress()
    {
        const RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
        section->SetID(20020);
        section->AddStringItem(10, "ab12");
        testsupport::LiteralCalculator context;
        context.SetParser(parser.Get());
        const RefPtr<CFormatLink> link = MakeRef<CFormatLink>(section.Get());
        link->SetEvaluationContext(&context);
        EXPECT_EQ(link->BuildURL(section.Get(), nullptr, nullptr, nullptr), 0);
        const std::string url = link->GetURL();
        // The context is a local of this function, so the link lets go of its address before both
        // go out of scope.
        link->SetEvaluationContext(nullptr);
        return url;
    }
    // Gives the control a page URL of its own, "/sub/child.htm", which is expected below the
    // system's /format folder. Only the address is used; the other results are there because the
    // call fills them.
    std::string SubWindowAddress()
    {
        RefPtr<CExtendDataSection> format = ControlFormat("sub1", CHtmlSubWndCtrl::kCtrlType);
        CExtendData *entry = format->AddSection(DataItem::URLSection);
        entry->AddCharItem(DataItem::charData, 'P');
        entry->AddStringItem(DataItem::URL, "/sub/child.htm");
        const RefPtr<CHtmlSubWndCtrl> control = Attach<CHtmlSubWndCtrl>("sub1", format);
        char kind = 0;
        std::string address;
        int addressChanged = 0;
        int parametersChanged = 0;
        RefPtr<CExtendData> parameters;
        EXPECT_EQ(control->BuildPageURL(kind, address, addressChanged, parameters, parametersChanged), 0);
        return address;
    }
    // The format names no page here, so the folder and the page name in the address come from the
    // control and its parser.
    std::string MenuAddress()
    {
        const RefPtr<CHtmlDropDownMenuCtrl> control =
            Attach<CHtmlDropDownMenuCtrl>("menu1", ControlFormat("menu1", CHtmlDropDownMenuCtrl::kCtrlType));
        std::string address;
        int changed = 0;
        EXPECT_EQ(control->BuildMenuPageURL(address, changed), 0);
        return address;
    }

    std::vector<RefPtr<CHtmlCtrl>> controls;
};

TEST_F(SystemAddressSchemeTest, AddressesBelowTheSystemTakeTheSchemeOfTheProcessSystemURL)
{
    // The address is built by a function and not stored as text, because it has to be made anew
    // after each change of the process system URL.
    struct Builder
    {
        const char *name;
        std::function<std::string()> build;
        const char *path; // what follows "<scheme>://<system URL>"
    };
    const Builder builders[] = {
        {"link", [this] { return LinkAddress(); }, "/format/release/format1/ab12.htm"},
        {"sub-window page", [this] { return SubWindowAddress(); }, "/format/sub/child.htm"},
        {"menu page", [this] { return MenuAddress(); }, "/format/release/format1/dropdownmenu.htm?wndType=M"},
    };
    const std::pair<const char *, const char *> schemes[] = {
        {"", "http://"}, {"http://", "http://"}, {"https://", "https://"}, {"HTTPS://", "https://"}};
    for (const auto &[given, expected] : schemes)
    {
        // Has to come before the builders run, since they read the process URL while they build.
        SetProcessSystemURL(given + kSystemURL);
        for (const Builder &builder : builders)
        {
            const std::string prefix = expected + kSystemURL + builder.path;
            const std::string address = builder.build();
            // Only the start is compared, so anything a builder adds after the path is accepted.
            // An address shorter than the prefix, even an empty one, still compares as different.
            EXPECT_EQ(address.substr(0, prefix.size()), prefix) << builder.name << " with \"" << given << "\"";
        }
    }
    // Four schemes with two controls each leave eight controls here; the link is not a control and
    // is not in the list.
    for (const RefPtr<CHtmlCtrl> &control : controls)
        control->DetachAllEvents();
}

TEST_F(SystemAddressSchemeTest, AModelClassOfAnHttpsSystemIsLoadedOverTls)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    coretest::HttpsTestServer server(folder.path().toStdString(), "not a model class");
    if (!server.Started())
        GTEST_SKIP() << "no openssl program to make the test authority";
    // The client has to know the test's own authority, or the TLS connection to this server would
    // be refused before a request is counted.
    SetTrustedAuthorityFile(server.AuthorityFile());
    const std::string system = "127.0.0.1:" + std::to_string(server.Port()) + "/app";
    parser->systemURL = system;
    const RefPtr<CModelClass> model = MakeRef<CModelClass>(parser.Get());
    SetProcessSystemURL("https://" + system);
    model->LoadByClassRUID("CLASS-0001");
    model->LoadByTemplet("TEMPLET-0001", "FORMAT-0001");
    // Each of the two loads makes one request. Their results are not looked at, because the
    // server's reply is no model class; the count alone shows that they came over TLS.
    EXPECT_EQ(server.RequestCount(), 2);
    // A class named by its whole address on the system is fetched as given first, then asked of the
    // system's class page by its RUID.
    model->LoadByClassRUID("https://" + system + "/format/system/form/CLASS-0001.xml");
    SetTrustedAuthorityFile("");
    // The two requests from before plus two for the last load: the whole address first, then the
    // class page.
    EXPECT_EQ(server.RequestCount(), 4);
}

TEST(SystemAddressTest, WebAddressesAreKnownByTheirScheme)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://h/p", "http"}, {"HTTP://h", "http"},  {"https://h/p", "https"}, {"HttpS://h", "https"},
        {"ftp://h", ""},        {"/format/x.htm", ""}, {"http:/h", ""},          {"", ""}};
    for (const auto &[text, scheme] : cases)
    {
        EXPECT_EQ(WebAddressScheme(text), scheme) << text;
        // The expected answer follows from the scheme column: an empty text begins with its
        // terminating zero, which means it is no web address.
        EXPECT_EQ(IsWebAddress(text), *scheme != '\0') << text;
    }
}
} // namespace
