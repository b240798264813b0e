// A named event sent from an item form inside a tool bar page, through the forms host on the stand-in forms
// service: the page's rich-text box opens its tool bar page, which lists one item form per book; the
// button of a book's form sends the box the event to link the selected text, with the book's address.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/RichTextCtrl.h"
#include "forms-host/FormsHostWindow.h"
#include "forms-host/RowEditor.h"
#include "tests/FormsHost/FormsJourney.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// In NoteFormat and ToolsFormat this section is the single control itself; in BookFormat the same
// number also marks the list around its two controls.
constexpr int kControlSection = 70001;
constexpr int kEditType = 40;
constexpr int kButtonType = 45;
constexpr int kClickMessage = 51501;
constexpr int kCallStatement = 40;
constexpr int kLoadOnRequest = 50005;
constexpr int kFunctionSection = 85120;
// Value mode of an input whose value is a function call, held in a kFunctionSection;
// AddConstantInput uses 'C' for plain text.
constexpr char kFunctionValue = 'O';

// The part ids carry the control's id, rt1, which must agree with NoteFormat and with the scripts
// below. The frame has no src of its own: the tool bar page appears in it only once the box opens
// it.
const char kNotePage[] =
    "<html><head><meta charset='utf-8'><title>读书笔记</title></head>"
    "<body style=\"margin:8px;font-family:'WenQuanYi Micro Hei',sans-serif;font-size:13px\">"
    "<div id='rt1' style='width:520px'><div></div><table style='width:100%;border-collapse:collapse'>"
    "<tr><td><iframe id='_ctrlPart_rt1_Toolbar_0' frameborder='0' style='width:100%;height:150px;border:0'>"
    "</iframe></td></tr><tr><td><div id='_ctrlPart_rt1_Content_0' style='height:80px;border:1px solid #8a8a8a;"
    "padding:6px;font-size:15px'>读《红楼梦》有感</div></td></tr></table></div></body></html>";
// The tool bar page the box opens: its own format makes the list of book forms.
const char kToolbarPage[] =
    "<html><head><meta charset='utf-8'><title>工具栏</title><style>"
    "body{margin:0;background:#f0f0f0;font-family:'WenQuanYi Micro Hei',sans-serif;font-size:12px}"
    " .item{margin:0;border-bottom:1px solid #c8d3e3} input{font:inherit;width:160px}</style></head><body>"
    "<div id='fc1'><div id='_ctrlPart_fc1_FormContainer_0'></div></div>"
    "<object id='FormatLoader' style='display:none' ctrlFmtURL='../format2/F_NOTE_TOOLS.xml'></object>"
    "</body></html>";
// This markup is repeated for each book, so its ids are not unique in the tool bar page; the
// fixture finds a button by its place in the container instead.
const char kItemHtml[] = "<table class='item'><tr><td><input id='edTitle' readonly></td>"
                         "<td><button id='btLink'>链接到此书</button></td></tr></table>";
// Names under .invalid never resolve, and the address is only compared. With a path after the
// host, href gives back the same string; a bare host would gain a trailing slash.
const char kBookAddress[] = "http://books.invalid/shelf";

RefPtr<CExtendDataSection> NoteFormat()
{
    RefPtr<CExtendDataSection> format = NewJourneyFormat("F_NOTE");
    CExtendData *box = format->AddSection(kControlSection);
    box->SetString(DataItem::ctrlID, "rt1");
    box->SetInt(DataItem::ctrlType, CHtmlRichTextCtrl::kCtrlType);
    return format;
}

// Ties the tool bar page to the book form: fc1 is the div in kToolbarPage, and F_NOTE_BOOK is the
// format that BookFormat builds and the name its HTML is stored under.
RefPtr<CExtendDataSection> ToolsFormat()
{
    RefPtr<CExtendDataSection> format = NewJourneyFormat("F_NOTE_TOOLS");
    CExtendData *container = format->AddSection(kControlSection);
    container->SetString(DataItem::ctrlID, "fc1");
    container->SetInt(DataItem::ctrlType, CHtmlFormContainerCtrl::kCtrlType);
    container->AddSection(71003)->AddSection(71003)->SetString(DataItem::RUID, "F_NOTE_BOOK");
    return format;
}

// A constant input of a call, named.
void AddConstantInput(CExtendData *inputs, const char *name, const char *text)
{
    // Adds one parameter to the given input section. The text itself lies two sections deeper, in
    // the field property of an expression.
    CExtendData *input = inputs->AddSection(callparam::kParameterSection);
    input->SetString(callparam::kParamName, name);
    input->SetChar(callparam::kValueMode, 'C');
    CExtendData *constant = input->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    constant->SetChar(DataItem::parameterType, '0');
    constant->SetString(DataItem::fieldValue, text);
}

// One book's form: its title, and a button whose click sends the page's box the named event with the
// book's address.
RefPtr<CExtendDataSection> BookFormat()
{
    // The button's click comes to FireEvent(event = OnCreateLink(url = kBookAddress)): a call
    // whose one input is itself a call with an input of its own.
    RefPtr<CExtendDataSection> format = NewJourneyFormat("F_NOTE_BOOK");
    CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
    dictionary->AddSection(DataItem::MasterTableSection)->SetString(DataItem::formatID, "DD_BOOKS");
    dictionary->SetChar(kLoadOnRequest, 'C');
    // The outer section is the list and each inner one of the same number a field. TITLE has to be
    // among them, as the edTitle control below names it as its field.
    CExtendData *values = format->AddSection(DataItem::FieldValueSection);
    for (const char *field : {"RUID", "TITLE"})
        values->AddSection(DataItem::FieldValueSection)->SetString(DataItem::fieldName, field);
    CExtendData *controls = format->AddSection(kControlSection);
    CExtendData *title = controls->AddSection(kControlSection);
    title->SetString(DataItem::ctrlID, "edTitle");
    title->SetInt(DataItem::ctrlType, kEditType);
    title->SetString(DataItem::fieldName, "TITLE");
    CExtendData *button = controls->AddSection(kControlSection);
    button->SetString(DataItem::ctrlID, "btLink");
    button->SetInt(DataItem::ctrlType, kButtonType);
    // The outer message map is the list, the inner one the entry for the click; the statement to
    // run hangs below that entry.
    CExtendData *click = button->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
    click->AddInt4Item(DataItem::messageType, kClickMessage);
    CExtendData *call = click->AddSection(DataItem::ProgramFlowSection)->AddSection(25210);
    call->AddInt4Item(5350, kCallStatement);
    call->AddStringItem(65001, "FireEvent");
    // Parameters of a call nest as parameter section, input section, then one parameter section
    // for each input; the url of OnCreateLink further down follows the same pattern.
    CExtendData *event = call->AddSection(callparam::kParameterSection)
                             ->AddSection(callparam::kInputSection)
                             ->AddSection(callparam::kParameterSection);
    event->SetString(callparam::kParamName, "event");
    event->SetChar(callparam::kValueMode, kFunctionValue);
    CExtendData *function = event->AddSection(kFunctionSection);
    function->AddStringItem(65001, "OnCreateLink");
    AddConstantInput(function->AddSection(callparam::kParameterSection)->AddSection(callparam::kInputSection), "url",
                     kBookAddress);
    return format;
}

class ItemFormToolbarJourneyTest : public FormsJourneyTest
{
protected:
    // Pages and formats are written and the options filled in before the window is built from
    // them. A failed assertion here keeps the test body from running, so the test can count on the
    // book forms being there.
    void SetUp() override
    {
        FormsJourneyTest::SetUp();
        Write("format/release/format1/note.htm", kNotePage);
        // This application's own tool bar page for its rich-text boxes.
        Write("format/release/format1/ctrlToolbar_richtext.htm", kToolbarPage);
        // The item form's HTML is stored in GBK, while the two full pages are UTF-8 and say so in
        // their meta tag.
        Write("format/release/format1/F_NOTE_BOOK.htm", QByteArray::fromStdString(JourneyGbk(QString::fromUtf8(kItemHtml))));
        WriteFormat(NoteFormat().Get());
        WriteFormat(ToolsFormat().Get());
        WriteFormat(BookFormat().Get());
        hostOptions.page = "format/release/format1/note.htm";
        hostOptions.format = "F_NOTE";
        hostOptions.width = 560;
        hostOptions.height = 360;
        window = std::make_unique<FormsHostWindow>(hostOptions);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Open();
        // The forms arrive after several loads in a row (note page, tool bar page, formats, book
        // rows), hence a condition to poll and a long limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ToolbarFormsShown(); }, 30000))
            << "the tool bar's book forms did not come: " << Toolbar("d.body.innerHTML").toStdString();
    }
    void TearDown() override
    {
        // The window has to go before the base fixture takes down what it talks to; left to the
        // member's destructor, it would outlive that. After a SetUp that failed early the pointer
        // is null and the reset does nothing.
        window.reset();
        FormsJourneyTest::TearDown();
    }

    QString Page(const QString &script) { return Js(window->HtmlWindow(), script); }
    // An expression over the tool bar page's document d, evaluated from the page holding it.
    QString Toolbar(const QString &expression)
    {
        // Gives an empty string while the frame has no document and also when the expression
        // throws, such as reading .value of an input not there yet. Pollers therefore see "not
        // yet", and toInt() makes it 0.
        return Page(QStringLiteral("(function(){var d=document.getElementById('_ctrlPart_rt1_Toolbar_0')"
                                   ".contentDocument;try{return d?String(%1):'';}catch(e){return '';}})()")
                        .arg(expression));
    }
    bool ToolbarFormsShown()
    {
        // More than one button is needed because the test clicks the second form. The first form's
        // title shows that the row's data has come too, not just the HTML.
        return Toolbar("d.querySelectorAll('#_ctrlPart_fc1_FormContainer_0 button').length").toInt() > 1 &&
               Toolbar("d.querySelector('#_ctrlPart_fc1_FormContainer_0 input').value") == QStringLiteral("红楼梦");
    }
    // The centre of the button of the book form at that place (from 0), in the page's view.
    QPoint BookButton(int form)
    {
        // The button's rectangle is relative to the frame, so the frame's own corner is added: a
        // frame at left 10 with a button at left 170, 80 wide, gives x = 10 + 170 + 40 = 220. The
        // frame has no border to allow for. If the script fails the list is empty and the point is
        // (0, 0).
        const QVariantList box =
            window->HtmlWindow()
                ->GetPage()
                ->mainFrame()
                ->evaluateJavaScript(
                    QStringLiteral("(function(){var f=document.getElementById('_ctrlPart_rt1_Toolbar_0');"
                                   "var b=f.contentDocument.querySelectorAll('#_ctrlPart_fc1_FormContainer_0 button')"
                                   "[%1];var o=f.getBoundingClientRect(),r=b.getBoundingClientRect();"
                                   "return [o.left+r.left+r.width/2,o.top+r.top+r.height/2];})()")
                        .arg(form))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }
    void Shoot(const QString &name)
    {
        // Leaves the event loop time to repaint before the picture is taken.
        QTest::qWait(100);
        EXPECT_TRUE(window->grab().save(QCoreApplication::applicationDirPath() + "/" + name + ".png"));
    }

    std::unique_ptr<FormsHostWindow> window;
};

TEST_F(ItemFormToolbarJourneyTest, AnItemFormsButtonSendsItsEventToTheBoxThatOpenedTheToolbar)
{
    // The user selects the note's words and clicks the button of the second book's form.
    Page("(function(){var c=document.getElementById('_ctrlPart_rt1_Content_0');var r=document.createRange();"
         "r.selectNodeContents(c);var s=window.getSelection();s.removeAllRanges();s.addRange(r);})()");
    RowEditor editor(*window);
    // The selection has to stand before this click, since the event links what is selected. Place
    // 1 is the second book's form.
    QTest::mouseClick(editor.PageView(), Qt::LeftButton, Qt::NoModifier, BookButton(1));
    // The selected words became a link to the book's address.
    const QString link = QStringLiteral("document.querySelector('#_ctrlPart_rt1_Content_0 a')");
    // The click is handled over later turns of the event loop, so the link is waited for; on
    // failure the box's HTML shows what it did instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Page(link + "!==null") == QLatin1String("true"); }, 5000))
        << Page("document.getElementById('_ctrlPart_rt1_Content_0').innerHTML").toStdString();
    EXPECT_EQ(Page(link + ".href"), QString::fromLatin1(kBookAddress));
    // The link holds the whole note, so it covers the full selection and the words are unchanged.
    EXPECT_EQ(Page(link + ".textContent"), QStringLiteral("读《红楼梦》有感"));
    Shoot("forms-item-form-toolbar-event");
}
} // namespace
