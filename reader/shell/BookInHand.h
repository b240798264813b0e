#pragma once

// The book the reader handles now: the shelf record of the book being downloaded, opened or read, the
// values a click or a hand-off named it by, the loan operation last asked for, what the service allows
// of it, and where it stands (being opened, shown, asked for on the history page). One is kept per
// window; the controllers that open, read, download or lend a book share it.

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
    using Record = QMap<QString, QString>;

    // userId names the shelf records the attributes are written to.
    BookInHand(DefaultShelf &shelf, std::function<QString()> userId, QObject *parent = nullptr);

    // The shelf record of the book in hand; empty when none.
    QString bookId() const { return m_record.value("bookid"); }
    Record &record() { return m_record; }
    const Record &record() const { return m_record; }
    void setRecord(const Record &record) { m_record = record; }
    // An attribute of a book, in the record when it is the book in hand and in the shelf file.
    void setAttribute(const QString &bookId, const QString &name, const QString &value);
    // Attributes of the book in hand, in its record and in the shelf file.
    void setAttributes(const Record &values);

    // What a click or a hand-off said of the book ("bookid" first), before its record is known.
    Record &values() { return m_values; }
    const Record &values() const { return m_values; }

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

signals:
    // An attribute was written (the record of the book in hand and the shelf file).
    void attributeSet(const QString &bookId, const QString &name, const QString &value);

private:
    DefaultShelf &m_shelf;
    std::function<QString()> m_userId;
    Record m_record;
    Record m_values;
    int m_editCondition = 0;
    ReadRules m_readRules;
    std::optional<QString> m_openingBookId;
    bool m_onShelf = true;
    bool m_openedFromHistory = false;
};
