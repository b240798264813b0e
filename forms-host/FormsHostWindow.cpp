#include "forms-host/FormsHostWindow.h"

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/GridRows.h"
#include "forms-host/RecordForm.h"
#include "forms-host/ServerCallWaiting.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTextCodec>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebPage>
#include <QWebView>

namespace
{
// Until the parser has made the grid (or the record form's controls) the window looks for them this often.
constexpr int kWatchMilliseconds = 20;

QString FromSystem(const std::string &gbk)
{
    return QTextCodec::codecForName("GBK")->toUnicode(gbk.data(), static_cast<int>(gbk.size()));
}
} // namespace

FormsHostWindow::FormsHostWindow(const FormsHostOptions &options, QWidget *parent)
    : QMainWindow(parent), m_options(options)
{
    KeepWindowsAliveDuringServerCalls();
    setWindowTitle(m_options.record.isEmpty() ? QStringLiteral("图书目录") : QStringLiteral("图书"));
    QToolBar *tools = addToolBar(QStringLiteral("表单"));
    tools->setMovable(false);
    tools->addAction(QStringLiteral("保存"), this, &FormsHostWindow::on_save_slot);
    tools->addAction(QStringLiteral("刷新"), this, &FormsHostWindow::on_reload_slot);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_error = new QLabel(central);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("QLabel { background: #fde2e1; color: #a4262c; border-bottom: 1px solid "
                                          "#e8a3a0; padding: 6px 10px; font-weight: bold; }"));
    m_error->hide();
    layout->addWidget(m_error);
    m_html = new CHtmlWnd(central);
    m_html->SetFormatURL(m_options.FormatURL().toStdString());
    layout->addWidget(m_html, 1);
    setCentralWidget(central);
    m_record = std::make_unique<RecordForm>(*m_html);
    resize(m_options.width, m_options.height);
    m_watch.setInterval(kWatchMilliseconds);
    connect(&m_watch, &QTimer::timeout, this, &FormsHostWindow::on_watch_slot);
}

FormsHostWindow::~FormsHostWindow()
{
    if (CHtmlDataGridCtrl *grid = Grid())
        grid->SetLoadListener(nullptr);
}

void FormsHostWindow::Open()
{
    m_status->setText(QStringLiteral("正在打开 %1").arg(m_options.PageURL()));
    ClearError();
    m_pageLoaded = false;
    m_pageFailed = false;
    m_recordShown = false;
    m_listenedGrid = nullptr;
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
            connect(page, &QWebPage::loadFinished, this, [this](bool loaded) {
                m_pageLoaded = true;
                m_pageFailed = !loaded;
            });
    }
    m_html->Navigate2(m_options.PageURL().toStdString());
    m_watch.start();
}

void FormsHostWindow::Refresh()
{
    CHtmlDataGridCtrl *grid = Grid();
    const bool recordForm = !m_options.record.isEmpty();
    // Before the page came (or after it failed) there is nothing to keep: the page is opened again.
    if ((recordForm && !m_recordShown) || (!recordForm && (grid == nullptr || grid != m_listenedGrid)))
    {
        Open();
        return;
    }
    if (HasUnsavedEdits() &&
        QMessageBox::question(this, QStringLiteral("刷新"), QStringLiteral("有没有保存的修改，刷新会丢掉它们。仍然刷新吗？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    ClearError();
    if (recordForm)
    {
        ShowRecord();
        return;
    }
    m_status->setText(QStringLiteral("正在刷新 %1").arg(m_options.PageURL()));
    if (grid->LoadData(grid->GetPageNo(), nullptr) == -1)
        OnGridLoaded(FromSystem(grid->GetErrorMessage()));
}

bool FormsHostWindow::HasUnsavedEdits()
{
    if (!m_options.record.isEmpty())
        return m_record->HasUnsavedEdits();
    CHtmlDataGridCtrl *grid = Grid();
    return grid != nullptr && HasEditedRows(*grid);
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
    CHtmlDataGridCtrl *grid = Grid();
    CHtmlElement waiting;
    return m_pageLoaded && grid != nullptr && parser->GetRunningThreadCount() == 0 &&
           grid->GetElement().FindSubElementByID(CHtmlDataGridCtrl::kWaitingCellID, waiting) != 0;
}

bool FormsHostWindow::ErrorShown() const
{
    return !m_error->isHidden();
}

void FormsHostWindow::ShowError(const QString &message)
{
    m_error->setText(message);
    m_error->show();
}

void FormsHostWindow::ClearError()
{
    m_error->hide();
    m_error->clear();
}

bool FormsHostWindow::SaveEditedRows(QString &message)
{
    CHtmlDataGridCtrl *grid = Grid();
    if (grid == nullptr)
    {
        message = QStringLiteral("表单还没有打开");
        return false;
    }
    const EditedRowsSaved outcome = ::SaveEditedRows(*grid);
    const QString saved = outcome.saved > 0 ? QStringLiteral("已保存 %1 行").arg(outcome.saved) : QString();
    if (outcome.failedRow == 0)
    {
        message = saved.isEmpty() ? QStringLiteral("没有要保存的修改") : saved;
        return true;
    }
    const QString failure = SaveFailureText(outcome.reason);
    message = (saved.isEmpty() ? QString() : saved + QStringLiteral("，")) +
              (failure.startsWith(UnknownSaveOutcome()) ? QStringLiteral("第 %1 行%2")
                                                        : QStringLiteral("第 %1 行没有保存：%2"))
                  .arg(outcome.failedRow)
                  .arg(failure);
    return false;
}

bool FormsHostWindow::SaveRecord(QString &error)
{
    return m_record->Save(error);
}

void FormsHostWindow::on_save_slot()
{
    QString message;
    const bool saved = m_options.record.isEmpty() ? SaveEditedRows(message) : SaveRecord(message);
    if (saved && !m_options.record.isEmpty())
        message = QStringLiteral("已保存");
    if (saved)
        ClearError();
    else
        ShowError(SaveFailureHeadline(message));
    m_status->setText(saved ? message : SaveFailureHeadline(message));
    emit signal_rowSaved(saved, saved ? QString() : message);
}

void FormsHostWindow::on_reload_slot()
{
    Refresh();
}

void FormsHostWindow::OnGridLoaded(const QString &error)
{
    if (!error.isEmpty())
    {
        m_status->setText(QStringLiteral("打开失败：%1").arg(error));
        ShowError(QStringLiteral("没有取到数据：%1").arg(error));
        emit signal_gridLoadFailed(error);
        return;
    }
    ClearError();
    CHtmlDataGridCtrl *grid = Grid();
    m_status->setText(QStringLiteral("%1 的第 %2 页").arg(m_options.PageURL()).arg(grid != nullptr ? grid->GetPageNo() + 1 : 1));
    emit signal_gridPageShown();
}

void FormsHostWindow::ShowRecord()
{
    QString error;
    m_recordShown = m_record->Load(m_options.record, error);
    m_status->setText(m_recordShown ? QStringLiteral("记录 %1").arg(m_options.record) : error);
    if (!m_recordShown)
        ShowError(error);
    emit signal_recordShown(m_recordShown, error);
}

void FormsHostWindow::on_watch_slot()
{
    if (!m_options.record.isEmpty())
    {
        if (!m_pageLoaded || !m_record->Ready())
            return;
        m_watch.stop();
        ShowRecord();
        return;
    }
    if (!m_pageLoaded)
        return;
    CHtmlDataGridCtrl *grid = Grid();
    if (grid == nullptr)
    {
        // The parser makes its controls as the page completes: a page without the grid has all it will show.
        m_watch.stop();
        if (m_pageFailed)
        {
            const QString error = QStringLiteral("没有取到页面 %1").arg(m_options.PageURL());
            m_status->setText(QStringLiteral("打开失败：%1").arg(error));
            ShowError(error);
            return;
        }
        m_status->setText(QStringLiteral("已打开 %1").arg(m_options.PageURL()));
        return;
    }
    m_watch.stop();
    m_listenedGrid = grid;
    QPointer<FormsHostWindow> self(this);
    grid->SetLoadListener([self](const std::string &error) {
        if (self)
            self->OnGridLoaded(FromSystem(error));
    });
    // The first page may have come before the grid was found.
    CHtmlElement waiting;
    std::string text;
    if (grid->GetElement().FindSubElementByID(CHtmlDataGridCtrl::kWaitingCellID, waiting) != 0)
        OnGridLoaded(QString());
    else if (waiting.GetInnerText(text) == 0 && text != CHtmlDataGridCtrl::kWaitingText)
        OnGridLoaded(FromSystem(text));
}
