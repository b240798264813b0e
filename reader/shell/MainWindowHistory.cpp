// The reading-history page of the main window: showing it, requesting its pages, filling it from the
// answers, deleting history records and opening a book from a row.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"

#include <QStackedWidget>

void MainWindow::on_readed_slot()
{
    on_readed_slot(true);
}

void MainWindow::on_readed_slot(bool refresh)
{
    if (!m_onShelf && m_readWidget)
        on_backShelf_slot();
    const bool existed = m_historyPage != nullptr;
    if (!existed)
    {
        m_historyPage = new CReadedWidget(m_shelf, m_userId);
        connect(m_historyPage, &CReadedWidget::signal_getReaded, this, qOverload<int>(&MainWindow::on_getReaded_slot));
        connect(m_historyPage, &CReadedWidget::signal_click, this, &MainWindow::on_readedOPR_slot);
        connect(m_historyPage, &CReadedWidget::signal_deleteBatch, this, &MainWindow::on_deleteBatch_slot);
    }
    else
    {
        m_historyPage->setShelf(m_shelf);
    }
    if (m_stackedWidget->indexOf(m_historyPage) < 0)
        m_stackedWidget->insertWidget(1, m_historyPage);
    m_stackedWidget->setCurrentWidget(m_historyPage);
    if (existed && refresh && !m_historyStale)
    {
        m_historyPage->clearList();
        on_getReaded_slot(m_historyPage->currentPage());
        return;
    }
    m_historyStale = false;
    m_historyPage->resize(width(), m_historyPage->height());
    m_historyPage->setLineWidth(width());
    m_historyPage->clearList();
    m_historyPage->setCurrentPage(1);
    on_getReaded_slot(1);
}

void MainWindow::on_getReaded_slot(int page)
{
    if (!m_historyPage)
        return;
    m_historyPage->setCurrentPage(page);
    requestReadHistory(0, std::max(1, m_historyPage->rowsPerPage()), page, QString());
    showWait(true, QStringLiteral("加载中..."));
}

void MainWindow::requestReadHistory(int finishFlag, int pageSize, int page, const QString &word)
{
    send(ServiceRequests::ReadHistory, ShelfRequests::readHistoryBody(finishFlag, pageSize, page, word), &MainWindow::onHistoryAnswer);
}

void MainWindow::onHistoryAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    const int status = reply.status;
    const QVariantMap value = answer.value("out").toList().value(0).toMap().value("value").toMap();
    if ((status != 0 && status != 1) || value.isEmpty() || !m_historyPage)
    {
        deleteWaitBox();
        return;
    }
    const int total = value.value("rc").toInt();
    const int count = value.value("ps").toInt();
    if (total == 0 && count == 0)
    {
        m_historyPage->setTotal(0);
        m_historyPage->setEmptyText(QStringLiteral("您还未读过书，赶快去阅读吧"));
    }
    else
    {
        m_historyPage->setTotal(total);
    }
    const QVariantList records = value.value("dolist").toList();
    if (!records.isEmpty())
    {
        if (m_historyPage->containsAll(records))
        {
            m_historyPage->clearList();
            for (int index = 0; index < count && index < records.size(); ++index)
                m_historyPage->appendRecord(records[index].toMap());
        }
        else
        {
            on_readed_slot(false);
        }
    }
    deleteWaitBox();
}

void MainWindow::on_deleteBatch_slot(QStringList recordIds)
{
    send(ServiceRequests::DeleteHistory, ShelfRequests::deleteHistoryBody(recordIds), &MainWindow::onHistoryDeletedAnswer);
}

void MainWindow::onHistoryDeletedAnswer(const ServiceAnswer &reply)
{
    const int status = reply.status;
    if ((status == 0 || status == 1) && m_historyPage)
        on_getReaded_slot(m_historyPage->currentPage());
}

void MainWindow::on_readedOPR_slot(const QString &bookId, int, bool)
{
    if (m_downloading || m_operationPending)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("当前书架有书籍正在下载，请稍候再试"));
        return;
    }
    m_stackedWidget->removeWidget(m_historyPage);
    m_titleBar->setHistoryChecked(true);
    if (!m_searchText.isEmpty() && m_shelfList)
        m_shelfList->resetSearch();
    if (m_shelfPage && m_shelfPage->findTileItem(false, bookId))
    {
        on_reloadShelf_slot(QStringLiteral("全部分类"));
        m_openedFromHistory = true;
        openBook(m_shelfPage->findTileItem(false, bookId));
        return;
    }
    requestDownload(bookId);
    if (m_historyPage)
        m_historyPage->setRowActionText(bookId, QStringLiteral("阅读"));
}
