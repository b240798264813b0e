// Reading position, reading time and reading records: when a book is left (or the window closes or is
// minimised) the shelf record keeps the progress and position, and the service learns how long and how
// far the user read; without a connection the record waits in the offline queue. When a PDF book opens
// the position the service knows from another device is offered.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/shell/HandOffController.h"
#include "reader/data/FileLog.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/MarkSync.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ReadingRecords.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/DownWait.h"
#include "reader/view/IconCover.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QThread>
#include <QUrl>
#include <QWindowStateChangeEvent>

bool MainWindow::isPdfReading() const
{
    return m_readWidget && !m_readWidget->isQvbfBook();
}

void MainWindow::saveReadingState()
{
    if (!m_readWidget)
        return;
    const bool pdf = isPdfReading();
    // A book that never showed a page was not read: its stored position and progress stay.
    if (pdf ? pdfView()->pages().isEmpty() : !m_readWidget->document())
        return;
    int progress = m_readWidget->readProgress();
    QString position = pdf ? QString::number(pdfView()->currentPage()) : m_readWidget->position();
    readingrecords::normalise(progress, position);
    const QDateTime now = QDateTime::currentDateTime();

    readingrecords::ShelfState state;
    state.progress = progress;
    state.position = position;
    state.doublePage = m_readWidget->isDoublePage();
    state.withSideBar = isVisible();
    state.sideBarShown = m_readWidget->sideBar() && m_readWidget->sideBar()->isVisible();
    // Imported PDF files have no service behind them: only platform books are reported.
    if (!pdf || m_reading->bookPath().contains(QStringLiteral("ebk"), Qt::CaseInsensitive))
        reportReading(progress, position);
    if (!pdf)
    {
        state.fontInfo = m_readWidget->fontClass();
        state.theme = m_readWidget->theme();
    }

    const QMap<QString, QString> attributes = readingrecords::shelfAttributes(state, now);
    const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "filepath", m_currentRecord.value("filepath"));
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        m_currentRecord.insert(it.key(), it.value());
    if (record.count() > 0)
    {
        m_shelf.setAttributes(record, attributes);
        m_shelf.save();
    }
    m_handOff->clearPending();
    on_reloadShelf_slot(QString());

    IconCover *cover = m_shelfList ? m_shelfList->findCover(m_currentRecord.value("bookid"), true) : nullptr;
    if (cover)
    {
        cover->setReadProgress(progress);
        cover->setPosition(position);
        cover->refreshReadProgress();
        cover->updateFinishedBadge(m_currentRecord.value("complete") == "true" && !isGuest());
    }
}

void MainWindow::reportReading(int progress, const QString &position)
{
    if (!m_readWidget)
        return;
    const bool pdf = isPdfReading();
    readingrecords::ReadingState state;
    state.bookId = m_readWidget->bookId();
    state.openTime = m_readWidget->openTime();
    state.now = QDateTime::currentDateTime();
    state.progress = progress;
    state.qvbf = !pdf;
    if (pdf)
    {
        state.pageCount = m_currentRecord.value("totalpagecount");
        state.currentPage = QString::number(pdfView()->currentPage());
        state.readingSeconds = static_cast<qint64>(pdfView()->addReadingInterval() / 1000);
    }
    else
    {
        const QStringList paragraphs = m_readWidget->paragraphState();
        state.pageCount = paragraphs.value(0);
        state.currentPage = paragraphs.value(1);
        state.readingSeconds = static_cast<qint64>(m_readWidget->addReadingTime());
    }
    const QVariantMap record = readingrecords::readingRecord(state);
    // The book reported may no longer be the one in hand (a hand-off clears that path): its record says.
    const QString recorded =
        attributeValue(m_shelf.findBook("userid", userId(), "bookid", state.bookId), "filepath");
    const bool qvbf = marksync::isQvbfPath(recorded.isEmpty() ? m_reading->bookPath() : recorded);
    m_reading->reportReading(record, m_readWidget->marks(), qvbf,
                             qvbf ? position : QString::number(pdfView()->currentPage() + 1), readingAccount());
}

void MainWindow::onReadingBookAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    if (!m_readWidget)
        return;
    m_readWidget->setServerPosition(answer.value("startparar_charindex").toString(),
                                    answer.value("ReadingTime").toString());
    requestServerMarks();
}

void MainWindow::on_endReading_slot()
{
    if (m_endReported || !isOnline())
        return;
    m_endReported = true;
    if (m_currentRecord.value("complete") == "true" || isGuest())
        return;
    sendReadingFinished();
}

void MainWindow::sendReadingFinished()
{
    const QString bookId = m_readWidget ? m_readWidget->bookId() : m_currentRecord.value("bookid");
    m_reading->requestReadingState(bookId, readingAccount());
}

void MainWindow::showReadingFinished()
{
    if (!m_readWidget)
        return;
    qint64 seconds = 0;
    bool atEnd = false;
    if (isPdfReading())
    {
        seconds = static_cast<qint64>(pdfView()->addReadingInterval() / 1000);
        atEnd = isLastPageOfBook(pdfView()->currentPage());
    }
    else
    {
        seconds = static_cast<qint64>(m_readWidget->addReadingTime());
    }
    const QString message = readingrecords::finishedMessage(seconds + m_earlierReadingSeconds);
    if (!message.isEmpty() && atEnd &&
        askQuestion(this, QMessageBox::Information, QStringLiteral("提示"), message, QStringLiteral("确定"),
                    QStringLiteral("取消")))
    {
        // The answer to the mark-as-read request clears the end-reported flag.
        m_reading->markBookRead(m_readWidget->bookId(), readingAccount());
        return;
    }
    m_endReported = false;
}

void MainWindow::on_syncProgress_slot()
{
    if (isPdfReading() && (!waitBox() || !waitBox()->isVisible()))
        syncProgress();
}

void MainWindow::syncProgress()
{
    if (!m_readWidget || pdfView()->isProgressSynced())
        return;
    pdfView()->setProgressSynced(true);
    m_readWidget->setMarksSynced(false);
    MyScrollArea *area = pdfView()->scrollArea();
    if (area)
        area->setSyncActive(false);
    const int page = m_readWidget->position().toInt();
    QString target;
    if (!offerServerPosition(page, target))
    {
        m_readWidget->setPosition(m_readWidget->position());
        return;
    }
    if (target.isEmpty())
    {
        // The service's position has not arrived yet: try again at the next scroll-area event.
        pdfView()->setProgressSynced(false);
        m_readWidget->setMarksSynced(true);
        if (area)
            area->setSyncActive(true);
        return;
    }
    m_readWidget->setPosition(target);
    pdfView()->scrollToOffset(pdfView()->pageOffset(target.toInt()));
}

bool MainWindow::offerServerPosition(int page, QString &target)
{
    if (!m_readWidget)
        return false;
    if (!m_readWidget->hasServerPosition() || m_onShelf)
        return true;
    bool isNumber = false;
    const int served = m_readWidget->serverPosition().toInt(&isNumber);
    const int serverPage = isNumber ? served - 1 : page;
    const int recorded = m_currentRecord.value("position").toInt();
    if (page == 0 && recorded != 0)
        return false;
    if (page == serverPage)
        return false;
    const QString question = QStringLiteral("您的帐号在") + m_readWidget->serverPlace() +
                             QStringLiteral("进行过阅读，是否跳转到上次阅读位置？");
    if (!m_readWidget->messageBox(QMessageBox::Information, QStringLiteral("提示"), question, true))
        return false;
    if (serverPage >= 1 && pdfView()->pageOffset(serverPage) == -1)
        return false;
    target = QString::number(serverPage);
    return true;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
    {
        if (m_onShelf && m_shelfList)
            m_shelfList->hideSearchHistory();
        else if (!m_onShelf && m_toolBar)
            m_toolBar->hideSearch(true);
    }
    if (watched == this && m_readWidget && !m_onShelf)
    {
        if (event->type() == QEvent::Close)
        {
            hide();
            saveReadingState();
            // The record and the position must leave before the program ends; their answers no longer matter.
            m_client->finishQuietly();
        }
        else if (event->type() == QEvent::WindowStateChange)
        {
            if (windowState() & Qt::WindowMinimized)
            {
                saveReadingState();
            }
            else
            {
                m_readWidget->resetOpenTime();
                if (isPdfReading())
                    pdfView()->readingTimer().start();
                else
                    m_readWidget->loadPageView();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
