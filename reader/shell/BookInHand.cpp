/*
 * Writes attributes to two places, the record of the book in hand in memory and the shelf file,
 * which is saved only when setBookAttributes returns true.
 */
#include "reader/shell/BookInHand.h"

#include "reader/data/DefaultShelf.h"

BookInHand::BookInHand(DefaultShelf &shelf, std::function<QString()> userId, QObject *parent)
    : QObject(parent), m_shelf(shelf), m_userId(std::move(userId))
{
}

void BookInHand::setAttribute(const QString &bookId, const QString &name, const QString &value)
{
    // A book other than the one in hand changes in the shelf file alone.
    if (bookId == this->bookId())
        m_record.setAttribute(name, value);
    emit attributeSet(bookId, name, value);
    if (m_shelf.setBookAttributes(m_userId(), bookId, {{name, value}}))
        m_shelf.save();
}

void BookInHand::setAttributes(const QMap<QString, QString> &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        m_record.setAttribute(it.key(), it.value());
    if (m_shelf.setBookAttributes(m_userId(), bookId(), values))
        m_shelf.save();
}
