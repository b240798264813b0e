#pragma once

// The sync of one book with the service when it is opened: asked once per book and account, its answer
// marks the book readable or withdrawn; a withdrawn book the user did not buy is offered for deletion, and
// a readable one whose opening was not handed on and whose file is missing is downloaded.

#include "reader/shell/ServiceAnswer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

class BookSync
{
public:
    struct Host
    {
        std::function<void(const QByteArray &body)> send; // its answer comes back to answered()
        std::function<QString()> currentBookId;
        std::function<bool()> isWithdrawnBoxOpen; // the opener already told the user
        std::function<void()> endOpening;
        std::function<void(const QString &bookId, const QString &name, const QString &value)> setAttribute;
        std::function<std::optional<QString>(const QString &bookId)> shelfPath; // none: not on the user's shelf
        std::function<void(const QString &path, const QString &bookId)> deleteBook;
        std::function<void()> reloadShelf;
        // The opening handed the book on to the sync or to the reading view: it downloads nothing itself.
        std::function<bool()> openRequested;
        std::function<void()> startDownload; // of the book in hand
        QWidget *window = nullptr;
    };

    explicit BookSync(Host host);

    void sync(const QString &bookId); // sent only for a book not synced yet
    void answered(const ServiceAnswer &reply);

    // The book whose sync is awaited; empty when none.
    const QString &bookId() const { return m_bookId; }
    void dropPending() { m_bookId.clear(); }
    // Books synced again at their next opening.
    void forget(const QStringList &bookIds);
    void forgetAll() { m_synced.clear(); }

private:
    Host m_host;
    QStringList m_synced;
    QString m_bookId;
};
