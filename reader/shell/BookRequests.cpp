/*
 * Builds the bodies of the service requests about the shelf and its books and passes them to the
 * host's functions, which do the sending. No answer is read here: what its handling will need is
 * left beforehand in the request's context, the merging flag or the list of awaited loan times.
 * Category edits and book moves go to the offline queue when the host reports no connection, while
 * a catalogue request is then refused with a warning.
 */
#include "reader/shell/BookRequests.h"

#include "reader/common/ReaderSettings.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"

BookRequests::BookRequests(Host host) : m_host(std::move(host)) {}

void BookRequests::requestBookButton(const QString &bookId)
{
    m_host.sendRouted(ServiceRequests::BookButton,
                      ShelfRequests::bookButtonBody(bookId, ReaderSettings::current().appVersion(),
                                                    connectionStateText(), QString::fromUtf8(m_host.token())),
                      QByteArray());
}

void BookRequests::requestCatalogue(const QString &bookId)
{
    if (!m_host.online())
    {
        showMessageBox(m_host.window, QMessageBox::Warning, QStringLiteral("警告"),
                       QStringLiteral("网络连接已中断，请联网后再下载"));
        return;
    }
    // The answer does not name its book: the request's context does.
    const QByteArray body = ShelfRequests::catalogueBody(bookId);
    // The context is read back out of the finished body, so it names the same book as the request
    // itself.
    m_host.sendRouted(ServiceRequests::Catalogue, body, ServiceRequest::catalogueBookId(body));
}

void BookRequests::requestRoleInfo(const QString &bookId)
{
    m_host.sendRouted(ServiceRequests::RoleInfo, ShelfRequests::roleInfoBody(bookId), QByteArray());
}

void BookRequests::requestReadRule(const QString &bookId)
{
    m_host.sendRouted(ServiceRequests::ReadRule, ShelfRequests::readRuleBody(bookId, QString::fromUtf8(m_host.token())),
                      QByteArray());
}

void BookRequests::requestBookOperation(const QString &bookId, const QString &condition)
{
    m_host.sendRouted(ServiceRequests::EditBook,
                      BorrowRequests::editBookBody(bookId, condition, ReaderSettings::current().appVersion(),
                                                   connectionStateText(), QString::fromUtf8(m_host.token())),
                      QByteArray());
}

void BookRequests::requestBookList(const QStringList &ids, bool merging)
{
    // One flag serves whichever list was asked for last, so it is set together with the request;
    // isListMerging() then tells how that answer is to be used.
    m_listMerging = merging;
    m_host.sendRouted(ServiceRequests::BookList, ShelfRequests::bookListBody(QString::fromUtf8(m_host.token()), ids),
                      QByteArray());
}

void BookRequests::requestShelfSync()
{
    // Body and context are both empty: this call supplies neither a token nor book ids.
    m_host.sendRouted(ServiceRequests::ShelfSync, QByteArray(), QByteArray());
}

void BookRequests::requestExpireTimes(const QStringList &bookIds)
{
    // Stored before sending, so that expiryList() already holds these books when their answer
    // comes; a later request replaces the list.
    m_expiryList = bookIds;
    m_host.sendRouted(ServiceRequests::ExpireTimes,
                      ShelfRequests::bookListBody(QString::fromUtf8(m_host.token()), bookIds), QByteArray());
}

// Both ways pass the same "classopr" entry, so an edit is queued in one form whether the lost
// connection was known beforehand or found while sending.
void BookRequests::sendClassifyEdit(int type, const QString &oldName, const QString &newName)
{
    // The network watch may not have seen the service go yet: what cannot reach it waits in the queue.
    if (m_host.online())
        m_host.sendOrKeep(ServiceRequests::ClassifyEdit, ShelfRequests::classifyEditBody(type, oldName, newName),
                          QStringLiteral("classopr"), ShelfRequests::classifyOperation(type, oldName, newName));
    else
        m_host.queueOffline(QStringLiteral("classopr"), ShelfRequests::classifyOperation(type, oldName, newName));
}

void BookRequests::sendBookMoves(const QString &oldName, const QString &newName, const QStringList &ids)
{
    const QVariantList moves = ShelfRequests::bookMoves(oldName, newName, ids);
    if (m_host.online())
        m_host.editBooks(moves);
    else
        m_host.queueOffline(QStringLiteral("bookmove"), moves);
}
