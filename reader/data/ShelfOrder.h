#pragma once

#include <QDomNamedNodeMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The order of the shelf's books in each sort mode: 0 newest reading first, 1 oldest reading first (by
// "readtime"), 2 newest addition first, 3 oldest addition first (by "addtime"); any other mode keeps the
// stored order. Books of equal time keep their stored order in the newest-first modes and come in the
// reverse of it in the oldest-first ones; the file holds the books in the order last shown.
// storedReversed says the books are given with equal times in the reverse of their stored order, as an
// oldest-first sort left them: sorting such a list again does not turn them round once more.

// Sort key of a time text "yyyy-MM-dd hh:mm:ss" ("/" between the date parts also reads): later times give
// larger keys; a text that is not a time comes before every time.
qint64 shelfTimeKey(const QString &text);

bool sortsByTime(int mode);

// The positions of the books in the mode's order; attribute(position, name) gives a book's attribute.
std::vector<int> shelfOrder(int count, int mode, const std::function<QString(int, const QString &)> &attribute,
                            bool storedReversed = false);

// Sorts the books and their keys (parallel lists) for the mode.
void sortShelfBooks(QList<QDomNamedNodeMap> &books, QStringList &keys, int mode, bool storedReversed = false);
