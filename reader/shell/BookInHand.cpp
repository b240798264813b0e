#include "reader/shell/BookInHand.h"

#include "reader/data/DefaultShelf.h"

BookInHand::BookInHand(DefaultShelf &shelf, std::function<QString()> userId, QObject *parent)
    : QObject(parent), m_shelf(shelf), m_userId(std::move(userId))
{
}

void BookInHand::setAttribute(const QString &bookId, const QString &name, const QString &value)
{
    if (bookId == this->bookId())
        m_record.setAttribute(name, value);
    emit attributeSet(bookId, name, value);
    const QDomNamedNodeMap book = m_shelf.findBook("bookid", bookId, "userid", m_userId());
    if (book.count() == 0)
        return;
    m_shelf.setAttribute(book, name, value);
    m_shelf.save();
}

void BookInHand::setAttributes(const QMap<QString, QString> &values)
{
    const QDomNamedNodeMap book = m_shelf.findBook("userid", m_userId(), "bookid", bookId());
    for (auto it = values.begin(); it != values.end(); ++it)
        m_record.setAttribute(it.key(), it.value());
    if (book.isEmpty())
        return;
    m_shelf.setAttributes(book, values);
    m_shelf.save();
}
