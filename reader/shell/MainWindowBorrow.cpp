// Loans of the main window: book operations (download, borrow, reservation, renewal, return), returning
// and releasing books that leave the shelf.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/DownloadsController.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/SystemHelpers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

void MainWindow::editBook(const QString &condition)
{
    const int number = BorrowRequests::conditionOf(condition);
    if (number >= 0)
        m_editCondition = number;
    send(ServiceRequests::EditBook, BorrowRequests::editBookBody(
                    currentBookId().isEmpty() ? m_currentBookValues.value("bookid") : currentBookId(), condition,
                    ReaderSettings::current().appVersion(), connectionStateText(), QString::fromUtf8(m_token)), &MainWindow::onEditBookAnswer);
}

void MainWindow::returnBooks(const QStringList &paths)
{
    QVariantList entries;
    for (const QString &path : paths)
    {
        const QDomNamedNodeMap record = m_shelf.findBook("userid", m_userId, "filepath", path);
        if (record.isEmpty())
            entries.append(BorrowRequests::returnEntry(QFileInfo(path).baseName(), QString()));
        else
            entries.append(
                BorrowRequests::returnEntry(attributeValue(record, "bookid"), attributeValue(record, "readprogress")));
    }
    if (entries.isEmpty())
        return;
    if (!isOnline())
    {
        queueOffline(QStringLiteral("bookdel"), entries);
        return;
    }
    send(ServiceRequests::ReturnBooks, BorrowRequests::returnBody(QString::fromUtf8(m_token), ReaderSettings::current().appVersion(),
                                           connectionStateText(), entries));
}

void MainWindow::releaseBooks(const QStringList &paths)
{
    QVariantList entries;
    for (const QString &path : paths)
        entries.append(QVariantMap{{"bookid", QFileInfo(path).baseName()}});
    if (entries.isEmpty())
        return;
    if (!isOnline())
    {
        queueOffline(QStringLiteral("bookdel"), entries);
        return;
    }
    send(ServiceRequests::ReleaseBooks, BorrowRequests::releaseBody(QString::fromUtf8(m_token), QDateTime::currentDateTime(), entries));
}

namespace
{

// The loan's reading hours as the shelf keeps them; the service says "NUL" for none.
QString loanHours(const BookOffer &offer)
{
    const QString hours = offer.readHour.trimmed();
    return hours == QLatin1String("NUL") ? QString() : hours;
}

} // namespace

void MainWindow::onEditBookAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    const int status = reply.status;
    const QString &message = reply.message;
    if (m_editCondition == 2)
    {
        showTip(this, message);
        m_offerBoxArmed = true;
        return;
    }
    if (m_editCondition == 3)
    {
        onRenewReply(message, answer);
        return;
    }
    m_bookOps->takeOperation(answer);
    const BookOffer &offer = m_bookOperation.offer;
    if (status == -1)
    {
        deleteWaitBox();
        if (!offer.borrowSuccess && (offer.purchase || offer.reserve || offer.freePda))
        {
            offerAction(message, QString(), 6);
            return;
        }
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("提示"), message);
        m_fullDownload = false;
        m_downloadRequested = false;
        m_operationPending = false;
        return;
    }
    const bool borrowed = offer.borrowSuccess;
    if (m_fullDownload)
    {
        QMap<QString, QString> values{{"returned", "false"}, {"download", "-1"}};
        if (m_editCondition == 1 && borrowed)
            values.insert("readEnableHour", loanHours(offer));
        setCurrentBookAttributes(values);
        m_downloadRequested = true;
        startOperationDownload();
        on_backShelf_slot();
        m_requestForOpenBook = true;
        if (m_editCondition == 1)
            requestBookInfo(true);
        return;
    }
    if (m_editCondition == 0)
    {
        if (m_bookOperation.download.downloadUrl().isEmpty())
        {
            showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"),
                           QStringLiteral("无法获得下载地址，下载失败。"));
            deleteWaitBox();
            return;
        }
        if (!downloads().isRunning())
            leaveReading(true);
        requestBookInfo(false);
        return;
    }
    if (borrowed)
    {
        on_backShelf_slot();
        setCurrentBookAttributes({{"readEnableHour", loanHours(offer)},
                                  {"renewEnable", offer.renew ? "true" : "false"}});
        m_fullDownload = true;
        editBook(QStringLiteral("Download"));
        return;
    }
    offerAction(QString(), QString(), 4);
}

void MainWindow::setCurrentBookAttributes(const QMap<QString, QString> &values)
{
    const QDomNamedNodeMap record = m_shelf.findBook("userid", m_userId, "bookid", currentBookId());
    for (auto it = values.begin(); it != values.end(); ++it)
        m_currentRecord.insert(it.key(), it.value());
    if (record.isEmpty())
        return;
    m_shelf.setAttributes(record, values);
    m_shelf.save();
}

void MainWindow::requestBookInfo(bool refresh)
{
    m_fullShelfSync = refresh;
    const QString bookId = refresh ? currentBookId() : m_currentBookValues.value("bookid");
    requestBookList({bookId});
}

void MainWindow::onRenewReply(const QString &message, const QVariantMap &answer)
{
    if (!message.contains(QStringLiteral("续借成功")))
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), message);
        return;
    }
    const QDomNamedNodeMap record = m_shelf.findBook("userid", m_userId, "bookid", currentBookId());
    if (!record.isEmpty())
    {
        m_shelf.setAttributes(
            record, {{"readEnableHour", answer.value("renewtime").toString().trimmed()}, {"renewenable", "false"}});
        m_shelf.save();
        if (m_shelfPage)
            m_shelfPage->refreshTile(true, attributeValue(record, "filepath"), record);
    }
    showTip(this, message);
}
