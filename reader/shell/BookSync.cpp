/*
 * Asks the service about a book once and turns the answer into shelf attributes, a deletion or a
 * download. sync() remembers the book as asked and as awaited, and answered() applies the reply to
 * the awaited book and ends the wait.
 */
#include "reader/shell/BookSync.h"

#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShellDialogs.h"

#include <QFile>
#include <QVariantMap>

BookSync::BookSync(Host host) : m_host(std::move(host)) {}

void BookSync::sync(const QString &bookId)
{
    if (m_synced.contains(bookId))
        return;
    // Recorded when asked, not when answered: opening the book again sends nothing until forget()
    // or forgetAll() drops the id.
    m_synced.append(bookId);
    m_host.send(ShelfRequests::syncBookBody(bookId));
    m_bookId = bookId;
}

void BookSync::forget(const QStringList &bookIds)
{
    for (const QString &id : bookIds)
        m_synced.removeAll(id);
}

void BookSync::answered(const ServiceAnswer &reply)
{
    // Any status but 0 and 1 leaves the book's attributes untouched and just ends the wait.
    if (reply.status != 0 && reply.status != 1)
    {
        m_bookId.clear();
        return;
    }
    const QVariantMap value = reply.values.value("out").toList().value(0).toMap().value("value").toMap();
    const bool onSale = value.value("sjflag").toBool();
    const bool bought = value.value("ifbuy").toBool();
    // With no awaited book, as after dropPending(), the answer is applied to the current one.
    const QString bookId = m_bookId.isEmpty() ? m_host.currentBookId() : m_bookId;
    // The user has already been told, so the book is marked unreadable without a second question
    // or an offer to delete it.
    if (!onSale && !bought && m_host.isWithdrawnBoxOpen())
    {
        m_host.setAttribute(bookId, "readenable", "false");
        m_host.endOpening();
    }
    else if (!onSale && !bought)
    {
        bool answeredBox = false;
        const bool remove = askQuestion(m_host.window, QMessageBox::Information, QStringLiteral("下架"),
                                        QStringLiteral("该图书已下架，不可再阅读，是否进行本地删除？"),
                                        QStringLiteral("是"), QStringLiteral("否"), &answeredBox);
        const std::optional<QString> path = m_host.shelfPath(bookId);
        // Deleting needs both a yes and a path on the user's shelf; otherwise the book stays,
        // marked unreadable.
        if (remove && path)
        {
            m_host.deleteBook(*path, bookId);
        }
        else
        {
            m_host.setAttribute(bookId, "readenable", "false");
            m_host.reloadShelf();
        }
        m_host.endOpening();
    }
    else
    {
        m_host.setAttribute(bookId, "complete", value.value("iffinish").toBool() ? "true" : "false");
        m_host.setAttribute(bookId, "readenable", "true");
        const std::optional<QString> path = m_host.shelfPath(bookId);
        if (!m_host.openRequested() && path && !QFile::exists(*path))
            m_host.startDownload();
    }
    m_bookId.clear();
}
