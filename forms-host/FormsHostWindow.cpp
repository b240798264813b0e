#include "forms-host/FormsHostWindow.h"

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FieldEscape.h"
#include "forms-host/GridRows.h"
#include "forms-host/RecordForm.h"
#include "forms-host/ServerCallWaiting.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCodec>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebFrame>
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
    m_saveAction = tools->addAction(QStringLiteral("保存"), this, &FormsHostWindow::on_save_slot);
    m_saveAction->setToolTip(QStringLiteral("保存 (Ctrl+S)"));
    tools->addAction(QStringLiteral("刷新"), this, &FormsHostWindow::on_reload_slot);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_html = new CHtmlWnd(central);
    m_html->SetFormatURL(m_options.FormatURL().toStdString());
    // The page's parser takes the desktop from its parameters when it is made.
    if (!m_options.desktopID.isEmpty())
    {
        auto parameters = MakeRef<CExtendDataCollection>();
        RefPtr<CExtendData> desktop = NewExtendDataSection(htmlitem::kParameterSection);
        desktop->SetString(htmlitem::kParamName, "desktopID");
        desktop->SetString(htmlitem::kFieldValue, m_options.desktopID.toStdString());
        parameters->Add(desktop.Get());
        m_html->SetParameters(parameters.Get());
    }
    layout->addWidget(m_html, 1);
    // Over the page, outside the layout: showing it moves nothing the user is about to click.
    m_error = new QLabel(central);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("QLabel { background: #fde2e1; color: #a4262c; border-bottom: 1px solid "
                                          "#e8a3a0; padding: 6px 10px; font-weight: bold; }"));
    m_error->hide();
    central->installEventFilter(this);
    setCentralWidget(central);
    m_record = std::make_unique<RecordForm>(*m_html);
    resize(m_options.width, m_options.height);
    m_watch.setInterval(kWatchMilliseconds);
    connect(&m_watch, &QTimer::timeout, this, &FormsHostWindow::on_watch_slot);
}

FormsHostWindow::~FormsHostWindow()
{
    // The browser control goes with the window's children, after this: a load it ends on the way out
    // must not reach the window's handlers.
    if (QWebPage *page = m_html->GetPage())
    {
        page->mainFrame()->disconnect(this);
        page->disconnect(this);
    }
    if (CHtmlDataGridCtrl *grid = Grid())
    {
        grid->SetLoadListener(nullptr);
        grid->SetPageLeaveGuard(nullptr);
    }
}

void FormsHostWindow::Open()
{
    m_status->setText(QStringLiteral("正在打开表单…"));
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
            new FieldEscape(*view);
        }
        if (QWebPage *page = m_html->GetPage())
        {
            // After the browser control's own handler of the same signal, which makes the page's controls
            // (it may wait on the server meanwhile, so the watch must not look at the page before it is done).
            connect(page->mainFrame(), &QWebFrame::loadFinished, this, [this](bool loaded) {
                m_pageLoaded = true;
                m_pageFailed = !loaded;
            });
            connect(page->mainFrame(), &QWebFrame::titleChanged, this, [this](const QString &title) {
                if (!title.trimmed().isEmpty())
                    setWindowTitle(title.trimmed());
            });
        }
    }
    else
    {
        // The format did not come the first time (the server was down): it is asked for again.
        m_html->RetryParserFromFormat();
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
        QMessageBox::question(this, QStringLiteral("刷新"), QStringLiteral("有未保存的修改，刷新会丢掉它们。仍然刷新吗？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    ClearError();
    if (recordForm)
    {
        ShowRecord();
        return;
    }
    m_status->setText(QStringLiteral("正在刷新 %1…").arg(PageTitle()));
    if (grid->LoadData(grid->GetPageNo(), nullptr) == -1)
        OnGridLoaded(FromSystem(grid->GetErrorMessage()));
}

QString FormsHostWindow::PageTitle() const
{
    QWebPage *page = m_html->GetPage();
    const QString title = page != nullptr ? page->mainFrame()->title().trimmed() : QString();
    return title.isEmpty() ? m_options.page.section('/', -1) : title;
}

FormsHostWindow::UnsavedChoice FormsHostWindow::AskAboutUnsavedEdits(const QString &action)
{
    QMessageBox box(QMessageBox::Question, action, QStringLiteral("有未保存的修改。%1前要保存它们吗？").arg(action),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.button(QMessageBox::Save)->setText(QStringLiteral("保存"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("不保存"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec())
    {
    case QMessageBox::Save: return UnsavedChoice::Save;
    case QMessageBox::Discard: return UnsavedChoice::Discard;
    default: return UnsavedChoice::Cancel;
    }
}

bool FormsHostWindow::SettleUnsavedEdits(const QString &action)
{
    if (!HasUnsavedEdits())
        return true;
    switch (AskAboutUnsavedEdits(action))
    {
    case UnsavedChoice::Save: return SaveShown();
    case UnsavedChoice::Discard: return true;
    case UnsavedChoice::Cancel: break;
    }
    return false;
}

void FormsHostWindow::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+S reaches the window when the page did not take it for its own saving.
    if (event->matches(QKeySequence::Save))
    {
        event->accept();
        on_save_slot();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void FormsHostWindow::closeEvent(QCloseEvent *event)
{
    if (SettleUnsavedEdits(QStringLiteral("关闭")))
        event->accept();
    else
        event->ignore();
}

bool FormsHostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        PlaceErrorBar();
    return QMainWindow::eventFilter(watched, event);
}

void FormsHostWindow::PlaceErrorBar()
{
    const int width = centralWidget()->width();
    m_error->setGeometry(0, 0, width, m_error->heightForWidth(width));
    m_error->raise();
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
    PlaceErrorBar();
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
    if (outcome.refused.empty())
    {
        message = saved.isEmpty() ? QStringLiteral("没有要保存的修改") : saved;
        return true;
    }
    QStringList refused;
    for (const RefusedRow &row : outcome.refused)
    {
        const QString failure = SaveFailureText(row.reason);
        refused.append((failure.startsWith(UnknownSaveOutcome()) ? QStringLiteral("第 %1 行%2")
                                                                 : QStringLiteral("第 %1 行没有保存：%2"))
                           .arg(row.number)
                           .arg(failure));
    }
    message = (saved.isEmpty() ? QString() : saved + QStringLiteral("，")) + refused.join(QStringLiteral("；"));
    return false;
}

bool FormsHostWindow::SaveRecord(QString &error)
{
    return m_record->Save(error);
}

void FormsHostWindow::on_save_slot()
{
    SaveShown();
}

bool FormsHostWindow::SaveShown()
{
    QString message;
    const bool recordForm = !m_options.record.isEmpty();
    // A field that had a value and is empty now is cleared on the server only when the user says so.
    const QStringList emptied = recordForm ? m_record->EmptiedFields() : QStringList();
    if (!emptied.isEmpty() &&
        QMessageBox::question(this, QStringLiteral("保存"),
                              QStringLiteral("%1已被清空，保存后它将没有值。仍然保存吗？").arg(emptied.join(QStringLiteral("、"))),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    {
        message = QStringLiteral("没有保存：%1已被清空").arg(emptied.join(QStringLiteral("、")));
        m_status->setText(message);
        emit signal_rowSaved(false, message);
        return false;
    }
    bool saved = false;
    {
        // The save may wait on the server: the window says so, and says why a click or key meanwhile does
        // nothing.
        const QString running = QStringLiteral("正在保存，请稍候…");
        m_status->setText(running);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QPointer<QLabel> status(m_status);
        const auto previous = SetDroppedInputNotice([status, running] {
            if (status)
                status->setText(running + QStringLiteral("保存完成前，点击和按键不起作用"));
        });
        saved = recordForm ? SaveRecord(message) : SaveEditedRows(message);
        SetDroppedInputNotice(previous);
        QApplication::restoreOverrideCursor();
    }
    if (saved && recordForm)
        message = emptied.isEmpty() ? QStringLiteral("已保存")
                                    : QStringLiteral("已保存，%1已清空").arg(emptied.join(QStringLiteral("、")));
    if (saved)
        ClearError();
    else
        ShowError(SaveFailureHeadline(message));
    m_status->setText(saved ? message : SaveFailureHeadline(message));
    emit signal_rowSaved(saved, saved ? QString() : message);
    return saved;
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
    const int pages = grid != nullptr ? grid->GetPageCount() : 0;
    m_status->setText(pages > 0 ? QStringLiteral("%1：第 %2 页，共 %3 页").arg(PageTitle()).arg(grid->GetPageNo() + 1).arg(pages)
                                : QStringLiteral("%1：没有记录").arg(PageTitle()));
    emit signal_gridPageShown();
}

void FormsHostWindow::ShowRecord()
{
    QString error;
    m_recordShown = m_record->Load(m_options.record, error);
    m_status->setText(m_recordShown ? QStringLiteral("%1：记录 %2").arg(PageTitle(), m_options.record) : error);
    if (!m_recordShown)
        ShowError(error);
    emit signal_recordShown(m_recordShown, error);
}

void FormsHostWindow::ShowOpeningFailed()
{
    m_watch.stop();
    const QString error =
        QStringLiteral("没有打开表单（%1）：没有连上服务器，或服务器没有给出表单。请稍后点“刷新”再试。")
            .arg(m_options.page.section('/', -1));
    m_status->setText(QStringLiteral("打开失败：%1").arg(error));
    ShowError(error);
    if (!m_options.record.isEmpty())
        emit signal_recordShown(false, error);
    else
        emit signal_gridLoadFailed(error);
}

void FormsHostWindow::on_watch_slot()
{
    // A page that did not come, or came without the form its format makes, shows no form to wait for.
    if (m_pageLoaded && (m_pageFailed || m_html->GetParser() == nullptr))
        return ShowOpeningFailed();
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
        m_status->setText(QStringLiteral("已打开 %1").arg(PageTitle()));
        return;
    }
    m_watch.stop();
    m_listenedGrid = grid;
    QPointer<FormsHostWindow> self(this);
    grid->SetPageLeaveGuard(
        [self](const std::string &action) { return !self || self->SettleUnsavedEdits(FromSystem(action)); });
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
