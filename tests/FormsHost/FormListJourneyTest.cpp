// What a user sees of a list of item forms through the forms host on the stand-in forms service: one
// form per book, ten to a page; leaving an edited form by clicking into another saves it, Ctrl+S in a form
// saves it through its "SaveForm" flow, and a double click on "next" shows the next page once.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "forms-host/FormsHostWindow.h"
#include "forms-host/RowEditor.h"
#include "service/forms/FormsDatabase.h"
#include "tests/FormsHost/FormsJourney.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWebView>

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int kControlSection = 70001;
constexpr int kEditType = 40;
constexpr int kHotKeySection = 23003;
constexpr int kLeavingSaves = 65020;
constexpr int kNavigatorKind = 52404;
constexpr int kLoadOnRequest = 50005;

const char kShelfPage[] =
    "<html><head><meta charset='utf-8'><title>书架</title><style>"
    "body{font-family:'WenQuanYi Micro Hei',sans-serif;font-size:13px;margin:8px}"
    " .item{border:1px solid #9ab;margin:2px;padding:1px} input{font:inherit}</style></head><body>"
    "<div id='fc1'><table><tr id='_ctrlPart_fc1_Operate_0'><td>"
    "<button id='_fc1_nav_first'>首页</button><button id='_fc1_nav_prev'>上一页</button>"
    "<button id='_fc1_nav_next'>下一页</button><button id='_fc1_nav_last'>末页</button>"
    " 共<span id='_fc1_nav_total'></span>本，第<span id='_fc1_nav_page'></span>/<span id='_fc1_nav_pages'></span>页"
    "</td></tr></table><div id='_ctrlPart_fc1_FormContainer_0'></div></div></body></html>";
const char kItemHtml[] = "<table class='item'><tr><td>书名</td><td><input id='edTitle' size='18'></td>"
                         "<td>作者</td><td><input id='edAuthor' size='8'></td></tr></table>";

// The shelf page's format: the form container, whose items are book forms, and its page navigator (above
// the forms, so that it stays under the mouse while a page is loading).
RefPtr<CExtendDataSection> ShelfFormat()
{
    RefPtr<CExtendDataSection> format = NewJourneyFormat("F_SHELF");
    CExtendData *container = format->AddSection(kControlSection);
    container->SetString(DataItem::ctrlID, "fc1");
    container->SetInt(DataItem::ctrlType, CHtmlFormContainerCtrl::kCtrlType);
    container->AddSection(71003)->AddSection(71003)->SetString(DataItem::RUID, "F_BOOK_ITEM");
    CExtendData *area = container->AddSection(DataItem::AreaSection);
    area->SetString(DataItem::RUID, "OPERATE");
    CExtendData *navigators = area->AddSection(kControlSection);
    for (const auto &[id, kind] :
         {std::pair{"_fc1_nav_first", 1}, std::pair{"_fc1_nav_prev", 2}, std::pair{"_fc1_nav_next", 3},
          std::pair{"_fc1_nav_last", 4}, std::pair{"_fc1_nav_total", 5}, std::pair{"_fc1_nav_page", 7},
          std::pair{"_fc1_nav_pages", 8}})
    {
        CExtendData *navigator = navigators->AddSection(kControlSection);
        navigator->SetString(DataItem::ctrlID, id);
        navigator->SetInt(kNavigatorKind, kind);
    }
    return format;
}

// The item form of one book: its title and author, saved when the user leaves it changed, and by Ctrl+S.
RefPtr<CExtendDataSection> BookItemFormat()
{
    RefPtr<CExtendDataSection> format = NewJourneyFormat("F_BOOK_ITEM");
    CExtendData *dictionary = format->AddSection(DataItem::DataDictionarySection);
    dictionary->AddSection(DataItem::MasterTableSection)->SetString(DataItem::formatID, "DD_BOOKS");
    dictionary->SetChar(kLeavingSaves, 'A');
    // A form shows the record its list gives it, and asks for none of its own.
    dictionary->SetChar(kLoadOnRequest, 'C');
    CExtendData *values = format->AddSection(DataItem::FieldValueSection);
    for (const char *field : {"RUID", "TITLE", "AUTHOR"})
        values->AddSection(DataItem::FieldValueSection)->SetString(DataItem::fieldName, field);
    CExtendData *controls = format->AddSection(kControlSection);
    for (const auto &[id, field] : {std::pair{"edTitle", "TITLE"}, std::pair{"edAuthor", "AUTHOR"}})
    {
        CExtendData *control = controls->AddSection(kControlSection);
        control->SetString(DataItem::ctrlID, id);
        control->SetInt(DataItem::ctrlType, kEditType);
        control->SetString(DataItem::fieldName, field);
    }
    CExtendData *key = format->AddSection(kHotKeySection)->AddSection(kHotKeySection);
    key->SetString(DataItem::stringData, "17+83");
    CExtendData *save = key->AddSection(DataItem::ProgramFlowSection)->AddSection(25210);
    save->AddInt4Item(5350, 40);
    save->AddStringItem(65001, "SaveForm");
    return format;
}

class FormListJourneyTest : public FormsJourneyTest
{
protected:
    void SetUp() override
    {
        FormsJourneyTest::SetUp();
        std::string reason;
        database = formsservice::OpenSqliteDatabase((folder.path() + "/data/forms.sqlite").toStdString(), reason);
        ASSERT_TRUE(database) << reason;
        Write("format/release/format1/shelf.htm", kShelfPage);
        Write("format/release/format1/F_BOOK_ITEM.htm", QByteArray::fromStdString(JourneyGbk(QString::fromUtf8(kItemHtml))));
        WriteFormat(ShelfFormat().Get());
        WriteFormat(BookItemFormat().Get());
        hostOptions.page = "format/release/format1/shelf.htm";
        hostOptions.format = "F_SHELF";
        hostOptions.width = 560;
        hostOptions.height = 520;
        window = std::make_unique<FormsHostWindow>(hostOptions);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->Open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return PageShown(10); }, 30000)) << "the first page of forms did not come";
    }
    void TearDown() override
    {
        window.reset();
        FormsJourneyTest::TearDown();
    }

    CHtmlFormListCtrl *List()
    {
        CWindowParser *parser = window->Parser();
        auto *container =
            parser != nullptr ? dynamic_cast<CHtmlFormContainerCtrl *>(parser->FindHtmlCtrl("fc1", 1)) : nullptr;
        return container != nullptr ? container->GetFormList(0) : nullptr;
    }
    // The list shows that many forms and waits for no page.
    bool PageShown(std::size_t forms)
    {
        return List() != nullptr && List()->GetFormCount() == forms && window->Parser()->GetRunningThreadCount() == 0;
    }
    QString Page(const QString &script) { return Js(window->HtmlWindow(), script); }
    // The title input of the form shown at that place (from 0), as the page's script names it.
    static QString TitleInput(int form)
    {
        return QStringLiteral("document.getElementById('_ctrlPart_fc1_FormContainer_0').querySelectorAll('input')[%1]")
            .arg(form * 2);
    }
    QWidget *View() { return window->HtmlWindow()->findChild<QWebView *>(); }
    void ClickInto(const QString &element)
    {
        RowEditor editor(*window);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, editor.CenterOf(element));
    }
    // Selects what the focused input holds and types the text over it, key by key.
    void TypeOver(const QString &text)
    {
        QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, View(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    std::string Title(const std::string &ruid)
    {
        return database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID=?", {ruid}).value_or("<none>");
    }
    void Shoot(const QString &name)
    {
        QTest::qWait(100);
        EXPECT_TRUE(window->grab().save(QCoreApplication::applicationDirPath() + "/" + name + ".png"));
    }

    std::unique_ptr<formsservice::FormsDatabase> database;
    std::unique_ptr<FormsHostWindow> window;
};

TEST_F(FormListJourneyTest, ClickingIntoAnotherItemFormSavesTheEditedOne)
{
    ASSERT_EQ(Page(TitleInput(0) + ".value"), QStringLiteral("红楼梦"));
    ClickInto(TitleInput(0));
    TypeOver(QStringLiteral("红楼梦（脂评本）"));
    EXPECT_EQ(Title("B01"), "红楼梦");
    ClickInto(TitleInput(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Title("B01") == "红楼梦（脂评本）"; }, 10000)) << Title("B01");
    EXPECT_EQ(Title("B02"), "西游记");
    EXPECT_TRUE(RequestLog().contains(QStringLiteral("updated BOOKS")));
    Shoot("forms-item-forms-saved");
}

TEST_F(FormListJourneyTest, CtrlSInAnItemFormSavesItsRecord)
{
    ClickInto(TitleInput(2));
    TypeOver(QStringLiteral("水浒全传"));
    QTest::keyClick(View(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Title("B03") == "水浒全传"; }, 10000)) << Title("B03");
    EXPECT_EQ(Title("B01"), "红楼梦");
}

TEST_F(FormListJourneyTest, ADoubleClickOnNextShowsTheNextPageOnce)
{
    RowEditor editor(*window);
    // What the window system sends for a double click: press, release, the second press as a double
    // click, release.
    const QPoint at = editor.CenterOf(QStringLiteral("document.getElementById('_fc1_nav_next')"));
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, View()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(View(), &second);
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, at);
    // Both clicks asked for the page; once both replies are in, books 11 to 20 show, each once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return RequestLog().count(QStringLiteral("page 1 of 24 records")) == 2 &&
                   window->Parser()->GetRunningThreadCount() == 0 && List()->GetFormCount() > 0;
        },
        30000))
        << RequestLog().toStdString();
    // The finished requests' replies are handed to the page.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(List()->GetFormCount(), 10u);
    EXPECT_EQ(Page("document.getElementById('_ctrlPart_fc1_FormContainer_0').querySelectorAll('input').length"),
              QStringLiteral("20"));
    EXPECT_EQ(Page(TitleInput(0) + ".value"), QStringLiteral("骆驼祥子"));
    EXPECT_EQ(Page(TitleInput(9) + ".value"), QStringLiteral("红烛"));
    EXPECT_EQ(Page("document.getElementById('_fc1_nav_page').innerHTML"), QStringLiteral("2"));
    Shoot("forms-item-forms-page2");
}
} // namespace
