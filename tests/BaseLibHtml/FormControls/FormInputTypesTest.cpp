// The types of the form input controls, the image button's looks and picture, and one form holding the
// controls with Chinese labels as a user sees it.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/FormControls/CheckBoxCtrl.h"
#include "BaseLib/FormControls/DateInputCtrl.h"
#include "BaseLib/FormControls/ImageButtonCtrl.h"
#include "BaseLib/FormControls/RadioGroupCtrl.h"
#include "BaseLib/FormControls/ResizeBarCtrl.h"
#include "BaseLib/FormControls/StepProgressCtrl.h"
#include "BaseLib/FormControls/TextAreaCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlButtonCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWebView>

using namespace formctrltest;

namespace
{
// This number is used twice in a row by AddPicture, once for the outer section and once for the
// entry inside it.
constexpr int kImgSection = 71004;

// The parts of a control are found by ids of the form _ctrlPart_<control id>_<part>_0, so renaming
// a control here means renaming its parts too. The two image buttons differ on purpose: "save" has
// an empty picture part and no border of its own, while "framed" already holds a picture and has
// an inline left border. The tests rely on both differences.
const char *const kPage = R"(<html><head><style>
body { margin: 16px; font-size: 14px; font-family: sans-serif; }
td { padding: 3px 6px; }
.ImageButton { border: 1px solid white; }
.ImageButton_MouseOver { border: 1px solid #888; }
.ImageButton_MouseDown { border: 1px solid #333; }
</style></head><body>
<table id="form" cellspacing="0" style="border:1px solid #999">
<tr><td>借阅日期：</td><td><table id="lendDate" cellspacing="0" cellpadding="0"><tr>
  <td><input type="text" style="width:110px"></td><td><button style="width:24px">&#8230;</button></td></tr></table></td></tr>
<tr><td>续借：</td><td><input type="checkbox" id="renew"> 允许续借</td></tr>
<tr><td>读者类型：</td><td><input type="radio" id="reader" name="reader"> 学生
  <input type="radio" name="reader"> 教师 <input type="radio" name="reader"> 校外读者</td></tr>
<tr><td>备注：</td><td><textarea id="remark" rows="2" cols="28">中文备注</textarea></td></tr>
<tr><td colspan="2"><div id="barRow" style="height:5px;background:#ccc"></div></td></tr>
<tr><td>进度：</td><td><div id="steps"><div id="_ctrlPart_steps_StepMessage_0"></div>
  <div style="width:200px;border:1px solid #999"><div id="_ctrlPart_steps_DoneCol_0" style="background:#3875d7;height:8px"></div></div></div></td></tr>
<tr><td></td><td><span id="save" tabindex="0" style="display:inline-block;padding:2px">
  <span id="_ctrlPart_save_Img_0"></span> 保存</span>
  <span id="framed" tabindex="0" style="display:inline-block;padding:2px;border-left:1px solid white">
  <span id="_ctrlPart_framed_Img_0"><img src="HTTP://example.invalid/A.PNG"></span> 取消</span>
  <button id="plainButton">按钮</button> <span id="plain">普通</span></td></tr>
</table>
<table id="combo"><tr><td><input type="text"></td><td><button>v</button></td></tr></table>
</body></html>)";

class FormInputTypesTest : public FormCtrlTest
{
protected:
    // The calendar page and the system URL are in place before the form page is loaded and before
    // a test makes a control. The page is shown in a real window because the mouse tests send
    // events to window coordinates.
    void SetUp() override
    {
        pages.AddPage(kCalendarPath, kCalendarPage);
        parser->systemURL = pages.Host();
        LoadFormPage(kPage);
        ShowPage(QRect(100, 100, 520, 420));
    }
    // Builds the picture entry of a control's format as an expression holding one constant:
    // parameter type '0' with the address as its value. It has to run before the control is made
    // from the format.
    static void AddPicture(CExtendData *format, const std::string &address)
    {
        CExtendData *picture = format->AddSection(kImgSection)->AddSection(kImgSection);
        CExtendData *constant = picture->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
        constant->AddCharItem(DataItem::parameterType, '0');
        constant->AddStringItem(DataItem::fieldValue, address.c_str());
    }
    // The address of a small square picture of one colour.
    std::string Icon(const char *name, Qt::GlobalColor colour)
    {
        // The side of 14 pixels is what the last test looks for in naturalWidth; change both
        // together.
        QImage image(14, 14, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const std::string path = std::string("/") + name + ".png";
        page.AddBytes(QString::fromStdString(path), bytes);
        return "http://sys.test" + path;
    }
    // The second argument is pasted after the element's expression, so it may be a plain property
    // or a chain such as firstChild.getAttribute('src'). An empty property compares equal to
    // QString(), which is how the tests check that something is not set.
    QString Attribute(const char *id, const char *script)
    {
        return Run(QStringLiteral("document.getElementById('%1').%2").arg(QLatin1String(id), QLatin1String(script)))
            .toString();
    }

    htmlwndtest::LoopbackPages pages;
};
} // namespace

TEST_F(FormInputTypesTest, EachTypeMakesItsClassWithItsParent)
{
    // One control to make: the element's id, the type asked for, the type the made control
    // reports, and the parent its type record names. Asked for and reported differ in one case,
    // where type 46 on "plainButton" reports 45.
    struct Case
    {
        const char *id;
        int type;
        int reported;
        int parent;
    };
    for (const Case &c : {Case{"lendDate", 50, 50, 5}, Case{"renew", 80, 80, -1}, Case{"reader", 75, 75, -1},
                          Case{"remark", 55, 55, -1}, Case{"barRow", 240, 240, -1}, Case{"barRow", 241, 241, -1},
                          Case{"steps", 1000, 1000, -1}, Case{"save", 47, 47, 45}, Case{"plainButton", 46, 45, 45},
                          Case{"combo", 66, 66, 65}, Case{"plain", 20, 20, -1}})
    {
        // The record is asserted before it is read, since a type that was not registered gives
        // null here.
        const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(c.type);
        ASSERT_NE(record, nullptr) << c.type;
        EXPECT_EQ(record->parent, c.parent) << c.type;
        RefPtr<CHtmlCtrl> control = Make(ctrltest::ControlFormat(c.id, c.type).Get());
        ASSERT_TRUE(control) << c.type;
        EXPECT_EQ(control->GetCtrlType(), c.reported) << c.type;
        // The parent check runs just where the parent's number has a record itself; CheckCtrlType
        // answers 0 when the control counts as that type. A parent of 45 for the image button, for
        // instance, means it must also pass as a button.
        if (FindCtrlTypeRecord(c.parent) != nullptr)
        {
            EXPECT_EQ(control->CheckCtrlType(c.parent), 0) << c.type;
        }
    }
    // The loop compares type numbers, while these two lines ask for the C++ class behind types 46
    // and 66.
    EXPECT_TRUE(Make<CHtmlButtonCtrl>(ctrltest::ControlFormat("plainButton", 46).Get()));
    EXPECT_TRUE(Make<CHtmlComboBoxCtrl>(ctrltest::ControlFormat("combo", 66).Get()));
    // Registering again keeps one record.
    const CHtmlCtrlTypeRecord *before = FindCtrlTypeRecord(47);
    RegisterFormInputCtrlTypes();
    // The pointer itself is compared, so a second registration may neither replace the record nor
    // move it.
    EXPECT_EQ(FindCtrlTypeRecord(47), before);
}

TEST_F(FormInputTypesTest, ImageButtonChangesItsClassOrItsOwnBorders)
{
    RefPtr<CExtendDataSection> saveFormat = ctrltest::ControlFormat("save", 47);
    // Picture and event go into the format first, because the control is made from the format as
    // it stands at that moment.
    AddPicture(saveFormat.Get(), "http://example.invalid/save.png");
    ctrltest::OnEvent(saveFormat.Get(), "onclick", 0);
    RefPtr<CHtmlImageButtonCtrl> save = Make<CHtmlImageButtonCtrl>(saveFormat.Get());
    RefPtr<CExtendDataSection> framedFormat = ctrltest::ControlFormat("framed", 47);
    AddPicture(framedFormat.Get(), "http://example.invalid/a.png");
    RefPtr<CHtmlImageButtonCtrl> framed = Make<CHtmlImageButtonCtrl>(framedFormat.Get());
    ASSERT_TRUE(save && framed);

    // A part without a picture receives one; one whose address differs only in case is left alone.
    EXPECT_EQ(Attribute("_ctrlPart_save_Img_0", "firstChild.getAttribute('src')"),
              QStringLiteral("http://example.invalid/save.png"));
    // The format asks for the lower-case address, yet the page's own upper-case spelling is still
    // there, which shows that the picture was not written again.
    EXPECT_EQ(Attribute("_ctrlPart_framed_Img_0", "firstChild.getAttribute('src')"),
              QStringLiteral("HTTP://example.invalid/A.PNG"));

    QTest::mouseMove(view->windowHandle(), Center(QStringLiteral("#save")));
    EXPECT_EQ(Attribute("save", "className"), QStringLiteral("ImageButton_MouseOver"));
    // The pointer already rests on the button from the move before. Releasing there returns to the
    // hover look and not to the normal one, and press and release together count as one click.
    QTest::mousePress(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, Center(QStringLiteral("#save")));
    EXPECT_EQ(Attribute("save", "className"), QStringLiteral("ImageButton_MouseDown"));
    QTest::mouseRelease(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, Center(QStringLiteral("#save")));
    EXPECT_EQ(Attribute("save", "className"), QStringLiteral("ImageButton_MouseOver"));
    EXPECT_EQ(ctrltest::Count("onclick"), 1);
    // This button shows its state through the class alone, so no inline border may appear on it.
    EXPECT_EQ(Attribute("save", "style.borderLeft"), QString());

    // Moving onto the second button is also what takes the pointer off the first, so one move
    // checks both the normal look coming back and the new hover.
    QTest::mouseMove(view->windowHandle(), Center(QStringLiteral("#framed")));
    EXPECT_EQ(Attribute("save", "className"), QStringLiteral("ImageButton"));
    EXPECT_EQ(Attribute("framed", "className"), QString()) << "a button with its own border keeps its class";
    // The page gives "framed" a left border only, so a top and a bottom border must come from the
    // control. The lighter top and darker bottom make the button look raised.
    EXPECT_EQ(Attribute("framed", "style.borderTop"), QStringLiteral("1px solid rgb(206, 207, 206)"));
    EXPECT_EQ(Attribute("framed", "style.borderBottom"), QStringLiteral("1px solid rgb(99, 101, 99)"));
}

TEST_F(FormInputTypesTest, TheSpaceBarClicksAFocusedImageButtonAndEnterDoesNot)
{
    RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("save", 47);
    ctrltest::OnEvent(format.Get(), "onclick", 0);
    RefPtr<CHtmlImageButtonCtrl> save = Make<CHtmlImageButtonCtrl>(format.Get());
    ASSERT_TRUE(save);
    // Keys go to the focused element, so the button needs the focus first. Taking it gives the
    // same look as the pointer over it.
    ASSERT_EQ(save->SetFocus(1), 0);
    EXPECT_EQ(Attribute("save", "className"), QStringLiteral("ImageButton_MouseOver"));
    // Enter is tried before Space because the click count adds up: it has to be 0 after the first
    // key and 1 after the second.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(ctrltest::Count("onclick"), 0);
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_EQ(ctrltest::Count("onclick"), 1);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(Attribute("save", "className"), QStringLiteral("ImageButton")) << "leaving it gives the normal look";
}

TEST_F(FormInputTypesTest, AFormWithTheseControlsAsTheUserSeesIt)
{
    RefPtr<CHtmlDateCtrl> date = Make<CHtmlDateCtrl>(ctrltest::ControlFormat("lendDate", 50).Get());
    RefPtr<CHtmlCheckBoxCtrl> renew = Make<CHtmlCheckBoxCtrl>(ctrltest::ControlFormat("renew", 80).Get());
    RefPtr<CHtmlRadioGroupCtrl> reader = Make<CHtmlRadioGroupCtrl>(ctrltest::ControlFormat("reader", 75).Get());
    RefPtr<CHtmlTextAreaCtrl> remark = Make<CHtmlTextAreaCtrl>(ctrltest::ControlFormat("remark", 55).Get());
    RefPtr<CHtmlStepProgressCtrl> steps = Make<CHtmlStepProgressCtrl>(ctrltest::ControlFormat("steps", 1000).Get());
    RefPtr<CExtendDataSection> saveFormat = ctrltest::ControlFormat("save", 47);
    AddPicture(saveFormat.Get(), Icon("save", Qt::darkGreen));
    RefPtr<CHtmlImageButtonCtrl> save = Make<CHtmlImageButtonCtrl>(saveFormat.Get());
    RefPtr<CExtendDataSection> cancelFormat = ctrltest::ControlFormat("framed", 47);
    AddPicture(cancelFormat.Get(), Icon("cancel", Qt::darkRed));
    RefPtr<CHtmlImageButtonCtrl> cancel = Make<CHtmlImageButtonCtrl>(cancelFormat.Get());
    ASSERT_TRUE(date && renew && reader && remark && steps && save && cancel);
    // Values are set after all seven controls were made, since each call below goes through its
    // pointer.
    date->SetBindingText("2026-12-14");
    renew->SetBindingText("1");
    reader->SetBindingText("1");
    steps->GetProgressInfo()->SetDoneSize(5);
    steps->SetStepMessage("第二步：保存借阅记录");
    steps->SetDoneWidth("60%");
    // Binding text "1" selects the second radio button, as the group counts from 0.
    EXPECT_EQ(Run(QStringLiteral("document.querySelectorAll('input[name=reader]')[1].checked")).toBool(), true);
    // An image also reports complete when its loading failed, so the width of 14 is checked as
    // well to prove that the picture was decoded.
    EXPECT_TRUE(htmlwndtest::WaitFor([&] {
        return Run(QStringLiteral("document.querySelector('#save img').complete && "
                                  "document.querySelector('#save img').naturalWidth == 14"))
            .toBool();
    })) << "the pictures are part of what the user sees";
    // Gives the view time to paint the last changes before it is grabbed. The picture is kept for
    // a person to look at; the test checks just that it could be saved.
    QTest::qWait(50);
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("form-input-controls.png")));
}
