// What a user sees of a form page's life through the forms host on the stand-in forms service: a key
// combination the page's format defines runs its flow when pressed in the window, and closing the window
// runs the page's closing flow, whose statement reaches the service.

#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "forms-host/FormsHostWindow.h"
#include "forms-host/RowEditor.h"
#include "tests/FormsHost/FormsJourney.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebView>

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int kEditType = 40;
constexpr int kControlSection = 70001;
constexpr int kHotKeySection = 23003;
constexpr int kControlDataID = 50202;
constexpr int kBindingValueKind = 50001;

const char kNotePage[] = "<html><head><meta charset='utf-8'><title>借阅单</title></head>"
                         "<body style='font-family:\"WenQuanYi Micro Hei\",sans-serif;margin:16px'>"
                         "<h3>借阅单</h3><p>备注：<input id='edNote' style='width:240px'></p>"
                         "<p>借阅日期：<input id='edDate' style='width:200px'></p>"
                         "<p style='color:#666'>按 Ctrl+S 记下保存</p></body></html>";

// An expression of one item of that kind whose value is the text: '0' a constant, 'A' a system value.
void AddItem(CExtendData *owner, char kind, const std::string &text)
{
    CExtendData *item = owner->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
    item->SetChar(DataItem::parameterType, kind);
    item->SetString(DataItem::fieldValue, text);
}

void AddConstant(CExtendData *owner, const std::string &text)
{
    AddItem(owner, '0', text);
}

// The flow statement that sets the control's binding value to the item.
void SetControlValue(CExtendData *flow, const char *control, const std::string &text, char kind = '0')
{
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 2);
    CExtendData *target = statement->AddSection(DataItem::FieldProperty);
    target->AddCharItem(DataItem::fieldType, 'Q');
    target->AddStringItem(DataItem::ctrlID, control);
    target->AddInt4Item(kControlDataID, kBindingValueKind);
    AddItem(statement, kind, text);
}

// The flow statement that runs the SQL through the page's system function.
void ExecuteNonQuery(CExtendData *flow, const std::string &sql)
{
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 40);
    statement->AddStringItem(65001, "ExecuteNonQuery");
    CExtendData *inputs = statement->AddSection(callparam::kParameterSection)->AddSection(callparam::kInputSection);
    for (const std::string &value : {std::string("system"), sql})
        AddConstant(inputs->AddSection(callparam::kParameterSection), value);
}

// The note page's format: its edit controls, with the flows a test adds.
RefPtr<CExtendDataSection> NoteFormat()
{
    RefPtr<CExtendDataSection> format = NewJourneyFormat("F_NOTE");
    for (const char *id : {"edNote", "edDate"})
    {
        CExtendData *edit = format->AddSection(kControlSection);
        edit->SetString(DataItem::ctrlID, id);
        edit->SetInt(DataItem::ctrlType, kEditType);
    }
    return format;
}

class PageLifeJourneyTest : public FormsJourneyTest
{
protected:
    // The note page in a shown host window, once its parser made the edit control.
    std::unique_ptr<FormsHostWindow> OpenNotePage(CExtendDataSection *format)
    {
        Write("format/release/format1/note.htm", kNotePage);
        WriteFormat(format);
        hostOptions.page = "format/release/format1/note.htm";
        hostOptions.format = "F_NOTE";
        hostOptions.width = 640;
        hostOptions.height = 260;
        auto window = std::make_unique<FormsHostWindow>(hostOptions);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->Open();
        const bool started = QTest::qWaitFor(
            [&] { return window->Parser() != nullptr && window->Parser()->FindHtmlCtrl("edNote", 1) != nullptr; },
            30000);
        EXPECT_TRUE(started) << "the note page's parser did not start";
        // Neither the grid nor a record: the status line says the page is open once it is.
        const QString opened = QStringLiteral("已打开 借阅单");
        const auto status = [&] { return window->statusBar()->findChildren<QLabel *>().value(0)->text(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return status() == opened; }, 10000)) << status().toStdString();
        return started ? std::move(window) : nullptr;
    }
};

TEST_F(PageLifeJourneyTest, CtrlSInTheWindowRunsTheFormatsKeyFlowAndTheEditsShowItsValues)
{
    RefPtr<CExtendDataSection> format = NoteFormat();
    CExtendData *key = format->AddSection(kHotKeySection)->AddSection(kHotKeySection);
    key->SetString(DataItem::stringData, "17+83");
    CExtendData *keyFlow = key->AddSection(DataItem::ProgramFlowSection);
    SetControlValue(keyFlow, "edNote", JourneyGbk(QStringLiteral("已按键保存")));
    // Today's date, a system value.
    SetControlValue(keyFlow, "edDate", "10", 'A');
    std::unique_ptr<FormsHostWindow> window = OpenNotePage(format.Get());
    ASSERT_TRUE(window);

    RowEditor editor(*window);
    QTest::mouseClick(editor.PageView(), Qt::LeftButton, Qt::NoModifier,
                      editor.CenterOf(QStringLiteral("document.getElementById('edNote')")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Js(window->HtmlWindow(), "document.activeElement.id") == QStringLiteral("edNote"); }, 10000));
    const QString dayBefore = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::keyClick(editor.PageView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Js(window->HtmlWindow(), "document.getElementById('edNote').value") == QStringLiteral("已按键保存");
        },
        10000))
        << Js(window->HtmlWindow(), "document.getElementById('edNote').value").toStdString();
    const QString shownDate = Js(window->HtmlWindow(), "document.getElementById('edDate').value");
    EXPECT_TRUE(shownDate == dayBefore ||
                shownDate == QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
        << shownDate.toStdString();
    QTest::qWait(100);
    EXPECT_TRUE(window->grab().save(QCoreApplication::applicationDirPath() + "/forms-hot-key.png"));
}

TEST_F(PageLifeJourneyTest, APageThatCannotBeReachedSaysOpeningFailedInTheStatusLine)
{
    // A port nothing listens on any more.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    hostOptions.systemURL = QStringLiteral("127.0.0.1:%1/app").arg(gone.serverPort());
    gone.close();
    hostOptions.page = "format/release/format1/note.htm";
    hostOptions.format = "F_NOTE";
    FormsHostWindow window(hostOptions);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Open();
    const auto status = [&] { return window.statusBar()->findChildren<QLabel *>().value(0)->text(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return status().startsWith(QStringLiteral("打开失败：")); }, 30000))
        << status().toStdString();
    EXPECT_TRUE(window.ErrorShown());
    EXPECT_TRUE(window.grab().save(QCoreApplication::applicationDirPath() + "/forms-page-unreachable.png"));
}

TEST_F(PageLifeJourneyTest, ClosingTheWindowRunsThePagesOnDestroyFlowAndTheServiceRunsItsStatement)
{
    RefPtr<CExtendDataSection> format = NoteFormat();
    CExtendData *onDestroy = format->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
    onDestroy->AddStringItem(parseritem::eventName, "OnDestroy");
    ExecuteNonQuery(onDestroy->AddSection(DataItem::ProgramFlowSection),
                    "UPDATE BOOKS SET AVAILABLE=0 WHERE RUID='B01'");
    std::unique_ptr<FormsHostWindow> window = OpenNotePage(format.Get());
    ASSERT_TRUE(window);
    EXPECT_FALSE(RequestLog().contains("executenonquery", Qt::CaseInsensitive));

    // The user closes the window: the service changes the book.
    window->close();
    window.reset();
    const QRegularExpression ran(QStringLiteral("executenonquery.*1 rows changed"),
                                 QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(RequestLog().contains(ran)) << RequestLog().toStdString();
}

TEST_F(PageLifeJourneyTest, AClosingFlowTheServiceRefusesShowsNoBoxAndTheWindowStillCloses)
{
    RefPtr<CExtendDataSection> format = NoteFormat();
    CExtendData *onDestroy = format->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
    onDestroy->AddStringItem(parseritem::eventName, "OnDestroy");
    ExecuteNonQuery(onDestroy->AddSection(DataItem::ProgramFlowSection), "UPDATE NO_SUCH_TABLE SET AVAILABLE=0");
    std::unique_ptr<FormsHostWindow> window = OpenNotePage(format.Get());
    ASSERT_TRUE(window);

    // A box that comes up while the window closes is noted and answered, as a user would.
    QStringList boxes;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        {
            boxes << box->text();
            box->reject();
        }
    });
    watcher.start(50);
    window->close();
    window.reset();
    watcher.stop();
    EXPECT_TRUE(RequestLog().contains("executenonquery", Qt::CaseInsensitive)) << RequestLog().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}
} // namespace
