#include "forms-host/FormsHostWindow.h"

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlDOM/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataGridItem.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/RecordForm.h"

#include <QLabel>
#include <QStatusBar>
#include <QTextCodec>
#include <QToolBar>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace
{
constexpr int kWatchMilliseconds = 20;

QString FromSystem(const std::string &gbk)
{
    return QTextCodec::codecForName("GBK")->toUnicode(gbk.data(), static_cast<int>(gbk.size()));
}
} // namespace

FormsHostWindow::FormsHostWindow(const FormsHostOptions &options, QWidget *parent)
    : QMainWindow(parent), m_options(options)
{
    setWindowTitle(m_options.record.isEmpty() ? QStringLiteral("图书目录") : QStringLiteral("图书"));
    QToolBar *tools = addToolBar(QStringLiteral("表单"));
    tools->setMovable(false);
    tools->addAction(QStringLiteral("保存"), this, &FormsHostWindow::on_save_slot);
    tools->addAction(QStringLiteral("刷新"), this, &FormsHostWindow::on_reload_slot);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    m_html = new CHtmlWnd(this);
    m_html->SetFormatURL(m_options.FormatURL().toStdString());
    setCentralWidget(m_html);
    m_record = std::make_unique<RecordForm>(*m_html);
    resize(m_options.width, m_options.height);
    m_watch.setInterval(kWatchMilliseconds);
    connect(&m_watch, &QTimer::timeout, this, &FormsHostWindow::on_watch_slot);
}

FormsHostWindow::~FormsHostWindow() = default;

void FormsHostWindow::Open()
{
    m_status->setText(QStringLiteral("正在打开 %1").arg(m_options.PageURL()));
    m_announced = false;
    m_pageLoaded = false;
    // The browser control and the parser its format names are made on the first opening, when the
    // server is there to give the format.
    if (m_html->GetPage() == nullptr)
    {
        m_html->Create(m_html->geometry());
        // Made after the window was shown, the browser control needs showing itself.
        if (QWebView *view = m_html->findChild<QWebView *>())
        {
            view->setGeometry(m_html->rect());
            view->show();
        }
        if (QWebPage *page = m_html->GetPage())
            connect(page, &QWebPage::loadFinished, this, [this] { m_pageLoaded = true; });
    }
    m_html->Navigate2(m_options.PageURL().toStdString());
    m_watch.start();
}

CWindowParser *FormsHostWindow::Parser() const
{
    return dynamic_cast<CWindowParser *>(m_html->GetParser());
}

CHtmlDataGridCtrl *FormsHostWindow::Grid() const
{
    CWindowParser *parser = Parser();
    if (parser == nullptr)
        return nullptr;
    CHtmlCtrl *found = parser->FindHtmlCtrl("grid1", 1);
    return dynamic_cast<CHtmlDataGridCtrl *>(found);
}

bool FormsHostWindow::GridPageShown() const
{
    CWindowParser *parser = Parser();
    if (!m_pageLoaded || parser == nullptr || Grid() == nullptr || parser->GetRunningThreadCount() != 0 || m_html->GetPage() == nullptr)
        return false;
    return m_html->GetPage()
        ->mainFrame()
        ->evaluateJavaScript(QStringLiteral("document.getElementById('_ctrlPart_waitingMsg_')===null && "
                                            "document.getElementById('details')!==null && "
                                            "document.getElementById('details').rows.length>1"))
        .toBool();
}

bool FormsHostWindow::SaveSelectedRow(QString &error)
{
    CHtmlDataGridCtrl *grid = Grid();
    if (grid == nullptr)
    {
        error = QStringLiteral("表单还没有打开");
        return false;
    }
    grid->CommitSelectedItem();
    if (grid->InvokeMethod(grid, "SaveSelectedItem", nullptr, nullptr, nullptr, 0, nullptr) != 0)
    {
        error = FromSystem(grid->GetErrorMessage());
        return false;
    }
    return true;
}

bool FormsHostWindow::SaveRecord(QString &error)
{
    return m_record->Save(error);
}

void FormsHostWindow::on_save_slot()
{
    QString error;
    const bool saved = m_options.record.isEmpty() ? SaveSelectedRow(error) : SaveRecord(error);
    m_status->setText(saved ? QStringLiteral("已保存") : QStringLiteral("保存失败：%1").arg(error));
    emit signal_rowSaved(saved, saved ? QString() : error);
}

void FormsHostWindow::on_reload_slot()
{
    Open();
}

void FormsHostWindow::on_watch_slot()
{
    if (!m_options.record.isEmpty())
    {
        if (m_announced || !m_pageLoaded || !m_record->Ready())
            return;
        m_announced = true;
        m_watch.stop();
        QString error;
        const bool shown = m_record->Load(m_options.record, error);
        m_status->setText(shown ? QStringLiteral("记录 %1").arg(m_options.record) : error);
        emit signal_recordShown(shown, error);
        return;
    }
    if (m_announced || !GridPageShown())
        return;
    m_announced = true;
    m_watch.stop();
    m_status->setText(QStringLiteral("%1 的第一页").arg(m_options.PageURL()));
    emit signal_gridPageShown();
}
