#pragma once

// The book the reader handles now: the shelf record of the book being downloaded, opened or read, the
// book a click or a hand-off named, the loan operation last asked for, what the service allows
// of it, and where it stands (being opened, shown, asked for on the history page). One is kept per
// window; the controllers that open, read, download or lend a book share it.

#include "reader/data/ShelfBook.h"
#include "reader/shell/ReadRules.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DefaultShelf;

class BookInHand : public QObject
{
    Q_OBJECT

public:
    // userId names the shelf records the attributes are written to.
    BookInHand(DefaultShelf &shelf, std::function<QString()> userId, QObject *parent = nullptr);

    // The shelf record of the book in hand; empty when none.
    QString bookId() const { return m_record.bookId; }
    ShelfBook &record() { return m_record; }
    const ShelfBook &record() const { return m_record; }
    void setRecord(const ShelfBook &record) { m_record = record; }
    // An attribute of a book by its name in the shelf file, in the record when it is the book in hand
    // and in the shelf file.
    void setAttribute(const QString &bookId, const QString &name, const QString &value);
    // Attributes of the book in hand by name, in its record and in the shelf file.
    void setAttributes(const QMap<QString, QString> &values);

    // The book a click or a hand-off named, before its record is known; empty when none.
    QString wantedBookId() const { return m_wantedBookId; }
    void setWantedBookId(const QString &bookId) { m_wantedBookId = bookId; }

    // The loan operation last asked for (BorrowRequests' numbers).
    int editCondition() const { return m_editCondition; }
    void setEditCondition(int condition) { m_editCondition = condition; }
    ReadRules &readRules() { return m_readRules; }
    const ReadRules &readRules() const { return m_readRules; }

    // The book being opened (empty for an imported file), from the click until it opens or fails.
    const std::optional<QString> &openingBookId() const { return m_openingBookId; }
    bool isOpening() const { return m_openingBookId.has_value(); }
    void setOpening(std::optional<QString> bookId) { m_openingBookId = std::move(bookId); }
    void endOpening() { m_openingBookId.reset(); }
    // The shelf (or a page over it) shows, not an open book.
    bool isOnShelf() const { return m_onShelf; }
    void setOnShelf(bool onShelf) { m_onShelf = onShelf; }
    // The book was asked for on the reading-history page: it opens once downloaded.
    bool isOpenedFromHistory() const { return m_openedFromHistory; }
    void setOpenedFromHistory(bool fromHistory) { m_openedFromHistory = fromHistory; }
    // An opening handed the book on to the sync with the service or to the reading view; an error page
    // from the service takes that back, so that the sync's answer downloads a missing file itself.
    bool isOpenRequested() const { return m_openRequested; }
    void setOpenRequested(bool requested) { m_openRequested = requested; }

signals:
    // An attribute was written (the record of the book in hand and the shelf file).
    void attributeSet(const QString &bookId, const QString &name, const QString &value);

private:
    DefaultShelf &m_shelf;
    std::function<QString()> m_userId;
    ShelfBook m_record;
    QString m_wantedBookId;
    int m_editCondition = 0;
    ReadRules m_readRules;
    std::optional<QString> m_openingBookId;
    bool m_onShelf = true;
    bool m_openedFromHistory = false;
    bool m_openRequested = false;
};
