/*
 * Takes each service answer from raw bytes to the handler for its request code. An answer first
 * passes a common frame that parses it, shows tips or errors and resets download state; what
 * survives is dispatched by code, and the handlers write to the current record, the shelf or the
 * reading view. The offline batch named by the answer's context is confirmed or kept before any
 * handler runs. Marks and reading positions need an open reading view, while book attributes are
 * also kept on the saved shelf.
 */
#include "reader/shell/MainWindow.h"

#include "reader/data/Json.h"
#include "reader/data/ServerMarkMerge.h"
#include "reader/data/FileLog.h"
#include "reader/shell/ResponseRules.h"
#include "reader/view/ReadWidget.h"

#include <QStackedWidget>

void MainWindow::on_response_slot(QByteArray data, int code, QByteArray extra)
{
    // Empty data ends here, before parsing, so no handler runs and no error box is shown by this
    // path. The book values are cleared because the request they belonged to got no answer.
    if (data.isEmpty())
    {
        // Not sent: an offline batch stays queued for the next time.
        confirmOffline(extra, false);
        m_currentBookValues.clear();
        deleteWaitBox();
        return;
    }
    onResponse(data, code, extra);
}

// Returns true when the handler for the code should run, which is not the same as success: codes
// that handle their own failure pass too. The parsed map is left in answer, except for an HTML
// page, which is turned away before parsing and only ends the pending operation and the open
// request.
bool MainWindow::passesCommonFrame(const QByteArray &data, int code, QVariantMap &answer)
{
    if (ResponseRules::isHtmlAnswer(data))
    {
        m_operationPending = false;
        m_openRequested = false;
        return false;
    }
    answer = parseJsonBytes(data).toMap();
    const int status = ResponseRules::statusOf(code, answer);
    const QString message = ResponseRules::messageOf(code, answer);
    if (status == 1)
    {
        const QString tip = ResponseRules::successTip(code, answer, message);
        if (!tip.isEmpty())
            showTip(this, tip);
        return true;
    }
    // Such an answer passes with a status other than 1 and without a box, so its handler has to
    // look at the status itself.
    if (ResponseRules::handlesOwnFailure(code))
        return true;
    showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"),
                   message.isEmpty() ? QStringLiteral("未获得内容") : message);
    // A refused request ends the download it was part of; the flags and the book values are reset
    // together so that the next request does not start from the old ones.
    m_fullDownload = false;
    m_downloadRequested = false;
    deleteWaitBox();
    m_currentBookValues.clear();
    return false;
}

void MainWindow::onResponse(const QByteArray &data, int code, const QByteArray &context)
{
    QVariantMap answer;
    if (!passesCommonFrame(data, code, answer))
    {
        // The context is confirmed once on either path: false here when the frame stops the
        // answer, below with the real status when it passes.
        confirmOffline(context, false);
        return;
    }
    const int status = ResponseRules::statusOf(code, answer);
    // Only status 1 confirms the batch. A code that handles its own failure reaches this line too,
    // and then false is passed.
    confirmOffline(context, status == 1);
    const QString message = ResponseRules::messageOf(code, answer);
    switch (code)
    {
    case 4:
        onEditBookAnswer(answer, status, message);
        break;
    case 11:
        onCatalogueAnswer(answer);
        break;
    case 14:
        onRecommendAnswer(answer);
        break;
    case 15:
        onPdaTipsAnswer(answer);
        break;
    case 16:
        onNonBorrowAnswer(answer, status, message);
        break;
    case 17:
        onBookListAnswer(answer);
        break;
    case 18:
        onRoleInfoAnswer(answer);
        break;
    case 19:
        onExpireTimes(answer);
        break;
    case 20:
        onOnlineBorrowAnswer(answer, status, message);
        break;
    case 22:
        onReadingBookAnswer(answer);
        break;
    case 24:
        onServerMarks(answer);
        break;
    case 25:
        onMarksUploaded(answer);
        break;
    case 26:
        onOfflineReadingAdded(answer);
        break;
    case 29:
        onReadRule(answer);
        break;
    case 30:
        onReadingPosition(answer);
        break;
    case 32:
        onReadingState(answer);
        break;
    case 33:
        onReadingFinishedAnswer(answer);
        break;
    case 34:
        onBookButtonAnswer(answer);
        break;
    case 35:
        onShelfSyncAnswer(answer, status);
        break;
    case 36:
        onBookSyncAnswer(answer, status);
        break;
    case 38:
        onBookMovedAnswer(answer, status);
        break;
    case 40:
        onHistoryAnswer(answer, status);
        break;
    case 41:
        onHistoryDeletedAnswer(answer, status);
        break;
    default:
        break; // 21, 23, 27, 31, 37, 39: the common frame is all
    }
}

// Applies the loan times to the shelf, logs the expired books, saves and reloads the shelf view.
// The save comes before the reload and is skipped when the answer held no entries.
void MainWindow::onExpireTimes(const QVariantMap &answer)
{
    const QVariantList entries = answer.value("expiredatalist").toList();
    const QStringList expired =
        ResponseRules::applyExpireTimes(m_shelf, m_expiryList, m_userId, entries, !isNotBorrowMode());
    for (const QString &bookId : expired)
    {
        // Entries are matched to books by position in m_expiryList, so the answer must keep the
        // order of that list: the third book, index 2, reads entries.value(2). An id that is not
        // in the list gives -1, for which value() returns an empty variant, and the log line then
        // has no time.
        const int index = m_expiryList.indexOf(bookId);
        const QVariantMap entry = entries.value(index).toMap();
        FileLog::write("10028", QString("%1剩余时间: %2").arg(bookId, entry.value("ExpireTime").toString()).toUtf8());
    }
    if (!entries.isEmpty())
        m_shelf.save();
    hideWaitUnlessDownloading();
    FileLog::write("10021", QStringLiteral("同步时间结束").toUtf8());
    on_reloadShelf_slot(QString());
}

void MainWindow::onServerMarks(const QVariantMap &answer)
{
    // The open view knows the book's kind best; the record's flag is the fallback when no view
    // exists.
    const bool qvbf = m_readWidget ? m_readWidget->isQvbfBook() : m_currentRecord.value("qvbfflag") == "true";
    const int totalPages = m_currentRecord.value("totalpagecount").toInt();
    QList<MarkRecord> records;
    for (const QVariant &entry : answer.value("bookmark").toList())
        records.append(ResponseRules::serverMark(entry.toMap(), qvbf, totalPages));
    if (!m_readWidget)
    {
        // Without a reading view the records have nowhere to go.
        FileLog::write("10038", QString("server marks %1, no reading view").arg(records.size()).toUtf8());
        return;
    }
    // The records are merged before the marks count as synced and before positions are offered, so
    // the offers are made with the service's records already in place.
    servermarks::applyServerRecords(m_readWidget->marks(), records);
    m_readWidget->setMarksSynced(true);
    m_readWidget->offerLastPosition();
    offerPdfServerPage();
}

void MainWindow::onMarksUploaded(const QVariantMap &answer)
{
    setBookAttribute(currentBookId(), "bookmarktime", answer.value("createtime").toString());
}

void MainWindow::onOfflineReadingAdded(const QVariantMap &)
{
    // Only the reading-history page, once it exists, is made stale by a new reading record.
    if (m_stackedWidget->count() > 1 && m_onShelf)
        m_historyStale = true;
}

void MainWindow::onReadRule(const QVariantMap &answer)
{
    // A missing key reads as false, so a rule the service leaves out denies that action. The rules
    // are stored before startReading, which continues the opening that syncBook began.
    const QVariantMap buttons = answer.value("buttondata").toMap();
    m_readRules.message = answer.value("mess").toString();
    m_readRules.canRead = buttons.value("read").toBool();
    m_readRules.canBorrow = buttons.value("borrow").toBool();
    m_readRules.canReserve = buttons.value("reserve").toBool();
    m_readRules.canPurchase = buttons.value("purchase").toBool();
    m_readRules.canPda = buttons.value("pda").toBool();
    startReading();
}

void MainWindow::onReadingPosition(const QVariantMap &answer)
{
    // The answer can arrive after the view has been closed; the position belongs to the view, so
    // it is dropped then.
    if (!m_readWidget)
        return;
    m_readWidget->setServerPosition(answer.value("pageno").toString(), answer.value("ReadingTime").toString());
    m_readWidget->setMarksSynced(true);
    requestServerMarks();
}

void MainWindow::onReadingState(const QVariantMap &answer)
{
    m_endReported = true;
    // The attribute is only ever moved to true here. Testing the record first avoids writing the
    // shelf again for a book already marked complete.
    if (answer.value("isfinish").toBool() && m_currentRecord.value("complete") != "true")
        setBookAttribute(currentBookId(), "complete", "true");
    m_earlierReadingSeconds = answer.value("readinglen").toLongLong();
    showReadingFinished();
}

void MainWindow::setBookAttribute(const QString &bookId, const QString &name, const QString &value)
{
    // The record in memory changes even if the shelf has no entry for the book; the shelf is saved
    // only when an entry was found. Each call writes the shelf once.
    if (m_currentRecord.value("bookid") == bookId)
        m_currentRecord.insert(name, value);
    const QDomNamedNodeMap book = m_shelf.findBook("bookid", bookId, "userid", m_userId);
    if (book.count() == 0)
        return;
    m_shelf.setAttribute(book, name, value);
    m_shelf.save();
}
