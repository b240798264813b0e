#pragma once

#include <QDomNamedNodeMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The order of the shelf's books in each sort mode: 0 newest reading first, 1 oldest reading first (by
// "readtime"), 2 newest addition first, 3 oldest addition first (by "addtime"); any other mode keeps the
// stored order. Books of equal time are ordered by the book itself, never by where it was stored, so
// the tiles of unread books keep their places however often the file is written and read again.

// Sort key of a time text "yyyy-MM-dd hh:mm:ss" ("/" between the date parts also reads): later times give
// larger keys; a text that is not a time comes before every time.
qint64 shelfTimeKey(const QString &text);

bool sortsByTime(int mode);

// The positions of the books in the mode's order; attribute(position, name) gives a book's attribute
// and key(position) its key (its book id, or the number of an imported book).
std::vector<int> shelfOrder(int count, int mode, const std::function<QString(int, const QString &)> &attribute,
                            const std::function<QString(int)> &key);

// Sorts the books and their keys (parallel lists) for the mode.
void sortShelfBooks(QList<QDomNamedNodeMap> &books, QStringList &keys, int mode);
