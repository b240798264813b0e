// A sub-window and a drop-down menu reach the parser component of the page they show through that page's
// host object, and answer -1 while no page has attached.

#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/FormControls/SubWndCtrl.h"
#include "tests/BaseLibHtml/ClientProgram/ScriptedHostObject.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"

using namespace formctrltest;
using automation::HRESULT;
using automation::Variant;
using parsertest::ScriptedHostObject;

namespace
{
// The frames name no page to load. They only give the controls an element to attach to, and the
// child page is played by FakeChildHost.
const char *const kPage = R"(<html><body>
<iframe id="sub1" style="width:200px;height:80px"></iframe>
<iframe id="menu1" style="width:200px;height:80px"></iframe>
</body></html>)";

// The child page's host: its parser component is the object it hands out.
class FakeChildHost
{
public:
    // Each object starts with the reference that new gives it, which the destructor releases.
    FakeChildHost() : host(new ScriptedHostObject()), component(new ScriptedHostObject())
    {
        // The component is returned through the by-reference first argument and not as the call's
        // result. The handler captures this, so a FakeChildHost must stay where it was built.
        host->Add(u"GetParserCOM", [this](std::vector<Variant> &arguments, Variant *) -> HRESULT {
            ++asked;
            *arguments[0].GetReference() = Variant::FromDispatch(component);
            return 0;
        });
        child->SetHostObject(host);
    }
    // The parser lets go of the host before the host's reference is released, so it is not left
    // with a pointer to an object that may be gone.
    ~FakeChildHost()
    {
        child->SetHostObject(nullptr);
        component->Release();
        host->Release();
    }

    ScriptedHostObject *host;
    ScriptedHostObject *component;
    RefPtr<parsertest::TestParser> child = MakeRef<parsertest::TestParser>();
    int asked = 0;
};

class ChildParserComponentTest : public FormCtrlTest
{
protected:
    void SetUp() override
    {
        LoadFormPage(kPage);
        // Only the menu needs its type registered; the sub-window test builds its control
        // directly.
        RegisterHtmlDropDownMenuCtrlType();
    }
};
} // namespace

TEST_F(ChildParserComponentTest, ASubWindowReachesItsPagesParserComponent)
{
    const RefPtr<CHtmlSubWndCtrl> control = MakeRef<CHtmlSubWndCtrl>();
    CHtmlElement element;
    ASSERT_EQ(document->GetElementByID("sub1", element), 0);
    ASSERT_EQ(control->AttachElement(element), 0);
    control->SetParser(parser.Get());
    // The element, the parser and the format are all in place before OnCreate runs.
    control->SetCtrlFormat(ctrltest::ControlFormat("sub1", CHtmlSubWndCtrl::kCtrlType).Get());
    control->OnCreate();

    CParserComDriver component;
    // No child parser is attached yet, so the call fails and the driver stays empty.
    EXPECT_EQ(control->GetSubParserCOM(component), -1);
    EXPECT_EQ(component.GetDispatch(), nullptr);

    FakeChildHost child;
    control->AttachSubParser(child.child.Get());
    EXPECT_EQ(control->GetSubParserCOM(component), 0);
    EXPECT_EQ(component.GetDispatch(), child.component);
    EXPECT_EQ(child.asked, 1);
    // The driver is declared before the child and so outlives it. Emptying it here keeps it from
    // holding the component past the child's destructor.
    component.Attach(nullptr);
    control->DetachAllEvents();
}

TEST_F(ChildParserComponentTest, AMenuReachesItsMenuPagesParserComponent)
{
    const RefPtr<CHtmlDropDownMenuCtrl> menu =
        Make<CHtmlDropDownMenuCtrl>(ctrltest::ControlFormat("menu1", CHtmlDropDownMenuCtrl::kCtrlType).Get());
    ASSERT_TRUE(menu);

    CParserComDriver component;
    EXPECT_EQ(menu->GetMenuParserCOM(component), -1);
    EXPECT_EQ(component.GetDispatch(), nullptr);

    FakeChildHost child;
    menu->AttachMenuParser(child.child.Get());
    EXPECT_EQ(menu->GetMenuParserCOM(component), 0);
    EXPECT_EQ(component.GetDispatch(), child.component);
    EXPECT_EQ(child.asked, 1);
    // As with the sub-window, the driver is emptied before the child releases its component.
    component.Attach(nullptr);
}
