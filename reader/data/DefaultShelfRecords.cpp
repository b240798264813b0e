// The shelf's records: finding a book and every write to the list of books or to a book's attributes.
#include "reader/data/DefaultShelf.h"

#include "reader/data/Json.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace
{

// Only the exact lower-case text "true" counts; a missing attribute reads as "" and makes the book
// not local.
bool isLocal(const QDomNamedNodeMap &book)
{
    return attributeValue(book, QStringLiteral("local")) == QLatin1String("true");
}

// An imported book may have no owner: it is on every user's shelf. Any other attribute matches only by
// its value, and an empty value never matches.
bool matches(const QDomNamedNodeMap &book, const QString &name, const QString &value)
{
    const QString stored = attributeValue(book, name);
    if (stored.isEmpty())
        return name == QLatin1String("userid") && isLocal(book);
    return stored == value;
}

} // namespace

// A position outside the list gives an empty map, so a caller can test isEmpty() instead of
// checking the range first.
QDomNamedNodeMap DefaultShelf::bookAt(int position) const
{
    awaitLoad();
    return position >= 0 && position < m_books.size() ? m_books[position] : QDomNamedNodeMap();
}

// Both pairs must match, and the first such book in list order wins. An empty value ends the
// search at once with an empty map. Through matches(), a search by "userid" also finds an imported
// book that has no owner.
QDomNamedNodeMap DefaultShelf::findBook(const QString &key1, const QString &value1, const QString &key2,
                                        const QString &value2) const
{
    awaitLoad();
    if (value1.isEmpty() || value2.isEmpty())
        return {};
    for (const QDomNamedNodeMap &book : m_books)
    {
        if (matches(book, key1, value1) && matches(book, key2, value2))
            return book;
    }
    return {};
}

QDomNamedNodeMap DefaultShelf::findBookById(const QString &userId, const QString &bookId) const
{
    return findBook(QStringLiteral("userid"), userId, QStringLiteral("bookid"), bookId);
}

// The map found shares its data with the entry in m_books, as Qt's DOM maps do, so writing through
// this copy changes the shelf's own book. False means no such book, and then nothing is marked as
// changed. The file is not written here.
bool DefaultShelf::setBookAttributes(const QString &userId, const QString &bookId,
                                     const QMap<QString, QString> &attributes)
{
    const QDomNamedNodeMap book = findBookById(userId, bookId);
    if (book.isEmpty())
        return false;
    setAttributes(book, attributes);
    return true;
}

// Stricter than findBookById: the owner must be equal, so an imported book without an owner is not
// found for a named user. An empty bookId finds nothing.
int DefaultShelf::indexOfBook(const QString &userId, const QString &bookId) const
{
    awaitLoad();
    // With the two lists out of step a position could not serve for both, so no position is given
    // at all.
    if (m_books.size() != m_bookKeys.size())
        return -1;
    for (int position = 0; position < m_books.size(); ++position)
    {
        if (!bookId.isEmpty() && attributeValue(m_books[position], QStringLiteral("bookid")) == bookId &&
            attributeValue(m_books[position], QStringLiteral("userid")) == userId)
            return position;
    }
    return -1;
}

// Paths are compared as plain text, case included, so two spellings of one file count as
// different. Books that are not local are passed over even when they carry the same path.
int DefaultShelf::indexOfLocalFile(const QString &path) const
{
    awaitLoad();
    for (int position = 0; position < m_books.size(); ++position)
    {
        if (isLocal(m_books[position]) && attributeValue(m_books[position], QStringLiteral("filepath")) == path)
            return position;
    }
    return -1;
}

// Puts the book and its key at the same position and saves at once. The key is the book's
// "bookid", not a number from nextLocalKey.
void DefaultShelf::insertBook(const QDomNamedNodeMap &book, int position)
{
    awaitLoad();
    // Each list is clamped to its own length, because either may be the shorter and inserting past
    // the end is not allowed. With 3 books, position 10 becomes 3, which appends, and -1 becomes
    // 0.
    const int books = std::clamp(position, 0, static_cast<int>(m_books.size()));
    const int keys = std::clamp(position, 0, static_cast<int>(m_bookKeys.size()));
    m_changed = true;
    m_books.insert(books, book);
    m_bookKeys.insert(keys, attributeValue(book, QStringLiteral("bookid")));
    save();
}

// Appends without calling save(), unlike insertBook; only m_changed records that there is
// something to write.
void DefaultShelf::addBook(const QDomNamedNodeMap &book, const QString &key)
{
    awaitLoad();
    m_changed = true;
    m_books.append(book);
    // The book is already in m_books but has no key yet. When the lists were level before,
    // nextLocalKey stops at the shorter one and so leaves the new book out.
    m_bookKeys.append(key.isEmpty() ? nextLocalKey() : key);
}

// Picks a key that no local book holds, looking only at local books whose keys are numbers. Keys
// below the lowest one in use are not handed out: 1003 and 1004 give 1005.
QString DefaultShelf::nextLocalKey() const
{
    std::vector<long long> numbers;
    for (int position = 0; position < m_books.size() && position < m_bookKeys.size(); ++position)
    {
        bool isNumber = false;
        const long long number = m_bookKeys[position].toLongLong(&isNumber);
        if (isLocal(m_books[position]) && isNumber)
            numbers.push_back(number);
    }
    if (numbers.empty())
        return QStringLiteral("1001");
    // The gap search compares each number with its rank, which works only in ascending order. For
    // 1001, 1002, 1004 the test at index 2 is 1004 - 2 = 1002 > 1001, so the result is 1001 + 2 =
    // 1003.
    std::sort(numbers.begin(), numbers.end());
    for (size_t index = 1; index < numbers.size(); ++index)
    {
        // The first gap: every number before it is at most numbers[0] + index - 1, and numbers[index]
        // lies above numbers[0] + index, so that number is free.
        if (numbers[index] - static_cast<long long>(index) > numbers[0])
            return QString::number(numbers[0] + static_cast<long long>(index));
    }
    return QString::number(numbers.back() + 1);
}

void DefaultShelf::removeBookAt(int position)
{
    awaitLoad();
    if (position < 0 || position >= m_books.size())
        return;
    m_changed = true;
    m_books.removeAt(position);
    // The key list may be shorter than the book list, so the key has its own range check.
    if (position < m_bookKeys.size())
        m_bookKeys.removeAt(position);
    for (auto classify = m_classifyIndex.begin(); classify != m_classifyIndex.end(); ++classify)
    {
        const int found = classify->indexOf(position);
        if (found >= 0)
        {
            classify->remove(found);
            break;
        }
    }
    save();
}

void DefaultShelf::removeBook(const QString &key1, const QString &value1, const QString &key2, const QString &value2)
{
    awaitLoad();
    const QDomNamedNodeMap found = findBook(key1, value1, key2, value2);
    if (found.isEmpty())
        return;
    // Maps compare equal only when they share the same data, so indexOf gives the position of this
    // very book, not of another with the same attributes.
    removeBookAt(m_books.indexOf(found));
}

// Collects the "bookId" of each JSON text and hands the set to the other overload. The map's keys
// play no part. A text that does not parse adds an empty id.
void DefaultShelf::removeMissingBooks(const QMap<QString, QStringList> &listed, const QString &userId)
{
    awaitLoad();
    QSet<QString> listedIds;
    for (const QStringList &texts : listed)
    {
        for (const QString &text : texts)
            listedIds.insert(parseJson(text).toMap().value(QStringLiteral("bookId")).toString());
    }
    removeMissingBooks(listedIds, userId);
}

// Removes the user's books that are not in the set. Imported books and those of other users stay,
// whatever the set holds; an empty set therefore removes every other book of this user.
void DefaultShelf::removeMissingBooks(const QSet<QString> &listedIds, const QString &userId)
{
    awaitLoad();
    for (int position = 0; position < m_books.size();)
    {
        const QDomNamedNodeMap &book = m_books[position];
        const QString bookId = attributeValue(book, QStringLiteral("bookid"));
        if (isLocal(book) || attributeValue(book, QStringLiteral("userid")) != userId || listedIds.contains(bookId))
        {
            // The position moves on only when a book stays. After a removal the next book has slid
            // into the same position and must be looked at there.
            ++position;
            continue;
        }
        m_changed = true;
        m_books.removeAt(position);
        // The book's own key goes, not merely the first equal one, which could be another user's copy
        // of the book: keys and books stay in step.
        if (position < m_bookKeys.size())
            m_bookKeys.removeAt(position);
    }
    // Written while the shelf is shown: the merge that calls this runs as the window waits.
    saveInBackground();
}

void DefaultShelf::setAttributes(const QDomNamedNodeMap &book, const QMap<QString, QString> &attributes)
{
    awaitLoad();
    // Set even when the new values equal the old ones or the map of attributes is empty.
    m_changed = true;
    for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute)
        replaceAttribute(book, attribute.key(), attribute.value());
}

void DefaultShelf::setAttribute(const QDomNamedNodeMap &book, const QString &name, const QString &value)
{
    setAttributes(book, {{name, value}});
}

// Rebuilds m_visibleBooks as well as counting: it then holds the positions in m_books of the books
// counted, so a later insertion or removal makes them stale. Local books count whatever the key
// and value.
int DefaultShelf::countBooks(const QString &key, const QString &value)
{
    awaitLoad();
    m_visibleBooks.clear();
    for (int position = 0; position < m_bookKeys.size() && position < m_books.size(); ++position)
    {
        if (isLocal(m_books[position]) || attributeValue(m_books[position], key) == value)
            m_visibleBooks.append(position);
    }
    return m_visibleBooks.size();
}

// Includes every imported book, also one that names another user as its owner.
int DefaultShelf::countUserBooks(const QString &userId)
{
    return countBooks(QStringLiteral("userid"), userId);
}

int DefaultShelf::countLocalBooks()
{
    return countBooks(QStringLiteral("local"), QStringLiteral("true"));
}
