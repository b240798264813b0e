// The login dialog of a form page on a real desktop: a button of the page runs a flow that asks for the
// account in the site's login dialog; the dialog comes up as a window of its own over the page's window
// with the cursor in the user name, and what the user types there reaches the host object's login, or,
// cancelled, nothing does. The page host of this program has no login of its own: the journey gives the
// page's parser a host object that notes the login and hands everything else to the real one.

#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/PlainDispatch.h"
#include "BaseLib/Core/Variant.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlButtonCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlEditCtrl.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "Platform/CodePage.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/FormsJourney.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"
#include "tests/support/XDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTest>
#include <QWebView>

#include <string>
#include <vector>

namespace
{
using journey::DesktopJourney;
using testsupport::XDesktop;

using formctrl::kControlSection;
// The item of a field expression that names which value of its control it sets.
constexpr int kControlDataID = 50202;

const char kLoansPage[] = "<html><head><meta charset='utf-8'><title>借阅服务</title></head>"
                          "<body style='font-family:\"WenQuanYi Micro Hei\",sans-serif;margin:16px'>"
                          "<h3>借阅服务</h3><p><button id='btnLogin'>登录服务器</button></p>"
                          "<p>结果：<input id='edResult' style='width:200px'></p></body></html>";

// The page's format: a click on the button logs in through the dialog, then notes that it went on.
RefPtr<CExtendDataSection> LoansFormat()
{
    RefPtr<CExtendDataSection> format = NewJourneyFormat("F_LOANS");

    CExtendData *result = format->AddSection(kControlSection);
    result->SetString(DataItem::ctrlID, "edResult");
    result->SetInt(DataItem::ctrlType, CHtmlEditCtrl::kCtrlType);
    CExtendData *button = format->AddSection(kControlSection);
    button->SetString(DataItem::ctrlID, "btnLogin");
    button->SetInt(DataItem::ctrlType, CHtmlButtonCtrl::kCtrlType);
    CExtendData *click = button->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
    click->AddStringItem(65006, "onclick");
    CExtendData *flow = click->AddSection(DataItem::ProgramFlowSection);
    CExtendData *login = flow->AddSection(25210);
    login->AddInt4Item(5350, 40);
    login->AddStringItem(65001, "LoginByDialog");
    CExtendData *note = flow->AddSection(25210);
    note->AddInt4Item(5350, 2);
    CExtendData *target = note->AddSection(DataItem::FieldProperty);
    target->AddCharItem(DataItem::fieldType, 'Q');
    target->AddStringItem(DataItem::ctrlID, "edResult");
    target->AddInt4Item(kControlDataID, CHtmlCtrl::kBindingValueKind);
    CExtendData *value = note->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    value->SetChar(DataItem::parameterType, '0');
    value->SetString(DataItem::fieldValue, JourneyGbk(QStringLiteral("已登录")));
    return format;
}

// The page's host object as the page host outside this program would be: its login is noted and
// accepted, every other call goes to the forms host's own.
class LoginNotingHost : public CPlainDispatch
{
public:
    static constexpr automation::DispatchId kPageLogin = 0x7F00;

    explicit LoginNotingHost(automation::IDispatch *real) : m_real(real) { m_real->AddRef(); }
    ~LoginNotingHost() override { m_real->Release(); }

    automation::HRESULT GetIDsOfNames(const automation::Guid &iid, const char16_t *const *names, unsigned count,
                                      automation::LocaleId locale, automation::DispatchId *ids) override
    {
        if (count == 1 && names[0] == std::u16string(u"PageLogin"))
        {
            ids[0] = kPageLogin;
            return automation::S_OK;
        }
        return m_real->GetIDsOfNames(iid, names, count, locale, ids);
    }
    automation::HRESULT Invoke(automation::DispatchId member, const automation::Guid &iid, automation::LocaleId locale,
                               std::uint16_t flags, automation::DispatchParameters *parameters,
                               automation::Variant *result, automation::ExceptionInfo *exception,
                               unsigned *argumentError) override
    {
        if (member != kPageLogin)
            return m_real->Invoke(member, iid, locale, flags, parameters, result, exception, argumentError);
        // The arguments come last first.
        std::string call;
        for (auto argument = parameters->arguments.rbegin(); argument != parameters->arguments.rend(); ++argument)
        {
            std::string text;
            platform::Utf16ToAnsi(argument->GetText().c_str(), text);
            call += (call.empty() ? "" : "|") + text;
        }
        logins.push_back(call);
        return automation::S_OK;
    }

    std::vector<std::string> logins;

private:
    automation::IDispatch *m_real;
};

class LoginDialogDesktopJourneyTest : public DesktopJourney
{
protected:
    QString ServedRoot() const { return folder.path() + "/data/app/"; }
    // Clicks the element of the dialog's page with the X pointer.
    void ClickInDialog(CHtmlWnd &dialog, const QString &element)
    {
        const QVariantList box = RunIn(dialog, QStringLiteral("(function(){var r=%1.getBoundingClientRect();"
                                                              "return [r.left+r.width/2,r.top+r.height/2];})()")
                                                   .arg(element))
                                     .toList();
        ASSERT_EQ(box.size(), 2) << element.toStdString();
        ClickOnScreen(dialog.findChild<QWebView *>(), QPoint(box[0].toInt(), box[1].toInt()));
    }
    static std::string ActiveWindowName()
    {
        std::string name;
        XDesktop::Xdotool({"getactivewindow", "getwindowname"}, &name);
        return name;
    }
};

TEST_F(LoginDialogDesktopJourneyTest, TheDialogsAccountReachesTheHostsLoginAndCancellingCallsNothing)
{
    WriteServedFile(ServedRoot(), QStringLiteral("format/release/format1/loans.htm"), kLoansPage);
    WriteServedFormat(ServedRoot(), LoansFormat().Get());
    hostOptions.page = QStringLiteral("format/release/format1/loans.htm");
    hostOptions.format = QStringLiteral("F_LOANS");
    hostOptions.width = 640;
    hostOptions.height = 420;

    struct Case
    {
        const char *name;
        bool confirm;
        std::vector<std::string> logins;
        QString result;
    };
    const Case cases[] = {
        {"cancelled", false, {}, QString()},
        {"confirmed", true, {"SOFTWARE\\Quor3\\Desktops|db1.example|zhang|s3cret"}, QStringLiteral("已登录")},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        FormsHostWindow window(hostOptions);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.Open();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.Parser() != nullptr && window.Parser()->FindHtmlCtrl("btnLogin", 1) != nullptr; },
            30000))
            << "the page's parser did not start";
        CWindowParser *parser = window.Parser();
        ASSERT_NE(parser->GetHostDriver(), nullptr);
        auto *host = new LoginNotingHost(parser->GetHostDriver()->GetDispatch());
        parser->SetHostObject(host);

        // What the user meets in the dialog, read while it is open (the page waits in its loop).
        int step = 0;
        bool placedOverOwner = false;
        std::string placement;
        std::string dialogTitle;
        std::string focused;
        std::string activeWindow;
        QString passwordShown;
        Every20ms([&] {
            CHtmlWnd *dialog = ShownPage(QStringLiteral("SYSTEM_LOGIN_DLG.htm"), true);
            if (dialog == nullptr || RunIn(*dialog, QStringLiteral("document.readyState")).toString() != "complete")
                return false;
            switch (step++)
            {
            case 0: {
                // The window manager has placed and focused it.
                QTest::qWait(300);
                dialogTitle = dialog->windowTitle().toStdString();
                int x = 0, y = 0, width = 0, height = 0;
                int ownerX = 0, ownerY = 0, ownerWidth = 0, ownerHeight = 0;
                placedOverOwner = XDesktop::WindowGeometry(dialogTitle, &x, &y, &width, &height) &&
                                  XDesktop::WindowGeometry("借阅服务", &ownerX, &ownerY, &ownerWidth, &ownerHeight) &&
                                  x >= ownerX && y >= ownerY && x + width <= ownerX + ownerWidth &&
                                  y + height <= ownerY + ownerHeight;
                placement = "dialog " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
                            "x" + std::to_string(height) + " over " + std::to_string(ownerX) + "," +
                            std::to_string(ownerY) + " " + std::to_string(ownerWidth) + "x" +
                            std::to_string(ownerHeight);
                focused = RunIn(*dialog, QStringLiteral("document.activeElement.id")).toString().toStdString();
                activeWindow = ActiveWindowName();
                return false;
            }
            case 1:
                if (!c.confirm)
                {
                    ClickInDialog(*dialog, QStringLiteral("document.querySelector('button[type=button]')"));
                    return true;
                }
                TypeText("zhang");
                ClickInDialog(*dialog, QStringLiteral("document.getElementById('serverName')"));
                TypeText("db1.example");
                ClickInDialog(*dialog, QStringLiteral("document.getElementById('Password')"));
                TypeText("s3cret");
                return false;
            default:
                passwordShown = RunIn(*dialog, QStringLiteral("document.getElementById('Password').value")).toString();
                QTest::qWait(100);
                EXPECT_TRUE(dialog->grab().save(QCoreApplication::applicationDirPath() + "/desktop-login-dialog.png"));
                ShootScreen(QStringLiteral("desktop-login-dialog-screen"));
                ClickInDialog(*dialog, QStringLiteral("document.getElementById('btnOK')"));
                return true;
            }
        });
        ClickElementOnScreen(window, QStringLiteral("document.getElementById('btnLogin')"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return step > 1 && ShownPage(QStringLiteral("SYSTEM_LOGIN_DLG.htm"), true) == nullptr; }, 30000))
            << "the dialog did not come and go";
        EXPECT_TRUE(placedOverOwner) << placement;
        // The dialog's window is named after its page, and it has the keyboard.
        EXPECT_NE(dialogTitle.find("登录"), std::string::npos) << dialogTitle;
        EXPECT_EQ(activeWindow, dialogTitle);
        EXPECT_EQ(focused, "UserID");
        if (c.confirm)
        {
            EXPECT_EQ(passwordShown, QStringLiteral("s3cret"));
        }
        EXPECT_EQ(host->logins, c.logins);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Js(window, QStringLiteral("document.getElementById('edResult').value")) == c.result; },
            c.result.isEmpty() ? 500 : 10000))
            << Js(window, QStringLiteral("document.getElementById('edResult').value")).toStdString();
    }
}
} // namespace
