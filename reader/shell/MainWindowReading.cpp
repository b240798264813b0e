// A shelf entry clicked, as the window sees it: the book opened, or its download started, paused or
// continued when the book still needs it before it can be read.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/view/DownWait.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ShelfTileLook.h"

#include <QFileInfo>

void MainWindow::on_bookClicked_slot(const ShelfEntry &cover, bool fromButton)
{
    const QString bookId = cover.bookId();
    const int state = cover.state();
    if (state != 1 && fromButton)
    {
        const QDomNamedNodeMap record = m_shelf.findBook("userid", m_account->userId(), "bookid", bookId);
        if (record.namedItem("downloadURL").nodeValue().isEmpty())
        {
            m_readingSide->open(cover.book);
            return;
        }
        const QString folder = m_readingSide->bookFolder(bookId);
        if (record.namedItem("qvbfflag").nodeValue() == "false" && !folder.isEmpty() &&
            !QFile::exists(QStringLiteral("%1/%2.dat").arg(folder, bookId)))
            m_readingSide->requests().requestCatalogue(bookId);
        toggleDownload(cover);
        return;
    }
    const bool sameBook = m_book.values().value("bookid") == bookId;
    if ((m_downloadFlow->state().downloading && m_downloadFlow->state().bookId == bookId) ||
        (m_downloadFlow->state().requested && sameBook))
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书籍正在下载，请稍后再试"));
        return;
    }
    if (m_downloadFlow->state().requested && !QFile::exists(cover.filePath()))
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    m_readingSide->open(cover.book);
}

void MainWindow::closeMessageBoxes(bool all)
{
    for (QMessageBox *box : findChildren<QMessageBox *>())
        if (box->isVisible() && (all || !box->text().contains(QStringLiteral("是否跳转到上次阅读位置"))))
            box->hide();
}

void MainWindow::toggleDownload(const ShelfEntry &cover)
{
    const QString bookId = cover.bookId();
    const QString action = cover.actionText();
    const QDomNamedNodeMap record = m_shelf.findBook("userid", m_account->userId(), "bookid", bookId);
    if (action.isEmpty() || action == QStringLiteral("暂停下载"))
    {
        QMap<QString, QString> values;
        if (attributeValue(record, "qvbfflag") == "false" && m_downloadFlow->worker())
            values.insert("part", QString::number(m_downloadFlow->worker()->currentPart()));
        stopDownloader();
        if (waitBox())
        {
            waitBox()->setText(QString());
            waitBox()->setDialogMode(true);
        }
        values.insert("download", "-1");
        values.insert("downprogress", QString::number(cover.downloadProgressValue()));
        if (m_downloadFlow->state().fullDownload)
            values.insert("downloadall", "false");
        if (record.count() > 0)
        {
            m_shelf.setAttributes(record, values);
            m_shelf.save();
        }
        m_downloadFlow->state().downloading = false;
        m_downloadFlow->state().idle = true;
        m_downloadFlow->state().requested = false;
        if (m_shelfPage)
            m_shelfPage->showPaused(bookId, record);
        return;
    }
    if (action == QStringLiteral("开始阅读"))
    {
        if (!(m_downloadFlow->state().downloading && m_downloadFlow->state().bookId == bookId))
            m_readingSide->open(cover.book);
        return;
    }
    if (m_downloadFlow->state().downloading && m_downloadFlow->state().bookId != bookId)
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    if (record.count() == 0)
        return;
    if (attributeValue(record, "downloadall") == "false")
        m_downloadFlow->state().fullDownload = true;
    m_book.values().insert("bookid", bookId);
    m_shelf.setAttribute(record, "download", "-1");
    m_shelf.save();
    m_book.record() = attributeValues(record);
    startDownload();
}

void MainWindow::continueDownload(bool whole)
{
    if (m_shelfList && !m_shelfList->isListView())
        showWait(false, QStringLiteral("下载中..."));
    if (whole)
    {
        m_downloadFlow->state().fullDownload = true;
        m_book.values().insert("bookid", m_book.record().value("bookid"));
        m_readingSide->editBook(QStringLiteral("Download"));
        return;
    }
    if (m_book.record().value("downloadall") != "true")
        m_readingSide->opener().setRecordAttribute("downloadall", "true");
    m_readingSide->backToShelf();
}
