#include "reader/data/DefaultShelf.h"

#include "reader/data/Json.h"
#include "reader/data/ShelfFileWriter.h"
#include "reader/data/ShelfReadAhead.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <numeric>

const QString DefaultShelf::kUnclassified = QStringLiteral("未分类");

namespace
{

// Sort key of a time text "yyyy-MM-dd hh:mm:ss" ("/" between the date parts also reads): its fields as
// one number, so later times give larger keys; a text that is not a time comes before every time.
// Read by hand, as thousands of books are sorted while the user waits.
qint64 timeKey(const QString &text)
{
    constexpr qint64 kNotATime = std::numeric_limits<qint64>::min();
    if (text.size() != 19)
        return kNotATime;
    auto number = [&text](int from, int digits, bool &ok) {
        int value = 0;
        for (int index = from; index < from + digits; ++index)
        {
            const QChar c = text.at(index);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                ok = false;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    auto isDateMark = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('/'); };
    if (!isDateMark(text.at(4)) || !isDateMark(text.at(7)) || text.at(10) != QLatin1Char(' ') ||
        text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return kNotATime;
    bool ok = true;
    const int year = number(0, 4, ok), month = number(5, 2, ok), day = number(8, 2, ok);
    const int hour = number(11, 2, ok), minute = number(14, 2, ok), second = number(17, 2, ok);
    if (!ok || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return kNotATime;
    return ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

// The sort modes that order by a time, and the attribute each reads.
bool sortsByTime(int mode)
{
    return mode >= 0 && mode <= 3;
}

QString sortTimeAttribute(int mode)
{
    return mode < 2 ? QStringLiteral("readtime") : QStringLiteral("addtime");
}

// The positions of entries with these times in the order of a sort mode that orders by time.
std::vector<int> timeOrder(const std::vector<qint64> &times, int mode)
{
    std::vector<int> order(times.size());
    // Each entry goes before the first entry of an equal or later time that came before it, so among
    // equal times the later stored one comes first: a stable sort of the entries in reverse order.
    for (size_t position = 0; position < order.size(); ++position)
        order[position] = static_cast<int>(order.size() - 1 - position);
    std::stable_sort(order.begin(), order.end(),
                     [&times](int a, int b) { return times[static_cast<size_t>(a)] < times[static_cast<size_t>(b)]; });
    if (mode == 0 || mode == 2)
        std::reverse(order.begin(), order.end());
    return order;
}

// Sorts the books and their keys (parallel lists) for a sort mode; other modes leave them as they are.
void sortByTime(QList<QDomNamedNodeMap> &books, QStringList &keys, int mode)
{
    if (!sortsByTime(mode) || books.size() != keys.size())
        return;
    const QString attribute = sortTimeAttribute(mode);
    std::vector<qint64> times;
    times.reserve(books.size());
    for (const QDomNamedNodeMap &book : qAsConst(books))
        times.push_back(timeKey(attributeValue(book, attribute)));
    const QList<QDomNamedNodeMap> stored = books;
    const QStringList storedKeys = keys;
    const std::vector<int> order = timeOrder(times, mode);
    for (int position = 0; position < books.size(); ++position)
    {
        books[position] = stored[order[static_cast<size_t>(position)]];
        keys[position] = storedKeys[order[static_cast<size_t>(position)]];
    }
}

QString fileStamp(const QString &path)
{
    return ShelfFileWriter::fileStamp(path);
}

bool isLocal(const QDomNamedNodeMap &book)
{
    return attributeValue(book, QStringLiteral("local")) == QLatin1String("true");
}

} // namespace

DefaultShelf::DefaultShelf() = default;

DefaultShelf::~DefaultShelf() = default;

struct DefaultShelf::PendingLoad
{
    bool firstBooksAsked = false;
    std::shared_ptr<const ShelfContent> firstBooks;
    bool taken = false;
    bool read = false;
    ShelfContent content;
    QString stamp;
};

void DefaultShelf::setFileName(const QString &path)
{
    m_pendingLoad.reset();
    m_fileStamp.clear();
    m_unsavedOrder.on = false;
    if (!m_fileName.isEmpty())
        clear();
    DomDocument::setFileName(path);
}

void DefaultShelf::clear()
{
    m_pendingLoad.reset();
    m_changed = true;
    m_classifies.clear();
    m_books.clear();
    m_bookKeys.clear();
    m_classifyIndex.clear();
    m_visibleBooks.clear();
}

struct DefaultShelf::Snapshot
{
    QList<Classify> classifies;
    QVector<QVector<QPair<QString, QString>>> books;
    QStringList texts;
    int sortMode = 0;
};

void DefaultShelf::readAhead(const QString &path)
{
    readShelfAhead(path, kUnclassified);
}

void DefaultShelf::loadWhenUsed()
{
    if (hasShelfReadAhead(m_fileName))
        m_pendingLoad = std::make_shared<PendingLoad>();
    else
        load();
}

void DefaultShelf::awaitLoad() const
{
    if (m_pendingLoad)
        const_cast<DefaultShelf *>(this)->load();
}

std::shared_ptr<const ShelfContent> DefaultShelf::firstBooksReadAhead() const
{
    if (!m_pendingLoad || m_pendingLoad->taken)
        return nullptr;
    if (!m_pendingLoad->firstBooksAsked)
    {
        m_pendingLoad->firstBooksAsked = true;
        m_pendingLoad->firstBooks = shelfReadAheadFirstBooks(m_fileName);
    }
    return m_pendingLoad->firstBooks;
}

const QList<DefaultShelf::Classify> &DefaultShelf::loadedClassifies() const
{
    if (const std::shared_ptr<const ShelfContent> first = firstBooksReadAhead())
        return first->classifies;
    awaitLoad();
    return m_classifies;
}

std::optional<ShelfContent> DefaultShelf::firstBooksRead() const
{
    const std::shared_ptr<const ShelfContent> first = firstBooksReadAhead();
    if (!first)
        return std::nullopt;
    ShelfContent sorted = *first;
    sortByTime(sorted.books, sorted.keys, m_sortMode);
    return sorted;
}

bool DefaultShelf::takeReadAhead(const std::shared_ptr<PendingLoad> &pending, ShelfContent &content, QString &stamp)
{
    if (!pending)
        return takeShelfReadAhead(m_fileName, content, stamp);
    if (!pending->taken)
    {
        pending->taken = true;
        pending->read = takeShelfReadAhead(m_fileName, pending->content, pending->stamp);
    }
    content = pending->content;
    stamp = pending->stamp;
    return pending->read;
}

int DefaultShelf::load()
{
    const std::shared_ptr<PendingLoad> pending = std::move(m_pendingLoad);
    if (!m_changed && fileHoldsShelf())
    {
        takeReadForm();
        return 0;
    }
    waitForSaves();
    ShelfContent content;
    QString stamp;
    if (!takeReadAhead(pending, content, stamp))
    {
        QByteArray bytes;
        {
            QReadLocker locker(&dataFileLock());
            QFile file(m_fileName);
            if (!file.open(QIODevice::ReadOnly))
                return -1;
            stamp = fileStamp(m_fileName);
            bytes = file.readAll();
        }
        if (!readShelfXml(bytes, kUnclassified, content))
        {
            keepDamagedFile();
            return -1;
        }
    }
    clear();
    m_trees = content.trees;
    m_version = content.version;
    m_classifies = content.classifies;
    m_books = content.books;
    m_bookKeys = content.keys;
    sortBooks();
    buildClassifyIndex();
    m_fileStamp = stamp;
    m_changed = false;
    m_unread = false;
    return 0;
}

void DefaultShelf::takeReadForm()
{
    if (!m_unread)
        return;
    m_unread = false;
    m_version = QString::fromLatin1(kFileVersion);
    for (int position = m_classifies.size() - 1; position >= 0; --position)
    {
        if (m_classifies[position].first == kUnclassified)
            m_classifies.removeAt(position);
    }
    QList<QDomNamedNodeMap> books;
    QStringList keys;
    for (int position = 0; position < m_books.size(); ++position)
    {
        if (m_books[position].count() == 0)
            continue;
        books.append(m_books[position]);
        const QString bookId = attributeValue(m_books[position], QStringLiteral("bookid"));
        keys.append(bookId.isEmpty() ? m_bookKeys.value(position) : bookId);
    }
    m_books = books;
    m_bookKeys = keys;
    sortBooks();
    buildClassifyIndex();
}

bool DefaultShelf::fileHoldsShelf()
{
    if (m_fileName.isEmpty())
        return false;
    ShelfFileWriter &writer = ShelfFileWriter::instance();
    QString stamp;
    switch (writer.stateOf(m_fileName, m_saveTicket, &stamp))
    {
    case ShelfFileWriter::State::Waiting:
        return true;
    case ShelfFileWriter::State::Other:
        return false;
    case ShelfFileWriter::State::Written:
        m_fileStamp = stamp;
        m_saveTicket = 0;
        break;
    case ShelfFileWriter::State::Idle:
        break;
    }
    return !m_fileStamp.isEmpty() && fileStamp(m_fileName) == m_fileStamp;
}

void DefaultShelf::waitForSaves()
{
    ShelfFileWriter &writer = ShelfFileWriter::instance();
    writer.flush(m_fileName);
    if (m_saveTicket == 0)
        return;
    QString stamp;
    m_fileStamp =
        writer.stateOf(m_fileName, m_saveTicket, &stamp) == ShelfFileWriter::State::Written ? stamp : QString();
    m_saveTicket = 0;
}

DefaultShelf::Snapshot DefaultShelf::snapshot() const
{
    Snapshot taken;
    taken.classifies = m_classifies;
    taken.sortMode = m_sortMode;
    taken.books.reserve(m_books.size());
    // Every book is written, also should the keys ever fall out of step with the books.
    for (int position = 0; position < m_books.size(); ++position)
    {
        const QDomNamedNodeMap &book = m_books[position];
        QVector<QPair<QString, QString>> attributes;
        attributes.reserve(book.count());
        for (int index = 0; index < book.count(); ++index)
        {
            const QDomNode attribute = book.item(index);
            attributes.append({attribute.nodeName(), attribute.nodeValue()});
        }
        taken.books.append(attributes);
        QString text = attributeValue(book, QStringLiteral("bookid"));
        taken.texts.append(text.isEmpty() ? m_bookKeys.value(position) : text);
    }
    return taken;
}

std::vector<int> DefaultShelf::writtenOrder(const Snapshot &snapshot)
{
    // In the sort the shelf starts with, the file's books come in the order the shelf shows them, which
    // a load would give them anyway: the first books read are the first screen's. Another sort's order
    // is written as it is.
    if (snapshot.sortMode == 0)
    {
        const QString attribute = sortTimeAttribute(0);
        std::vector<qint64> times;
        times.reserve(static_cast<size_t>(snapshot.books.size()));
        for (const QVector<QPair<QString, QString>> &book : snapshot.books)
        {
            const auto found =
                std::find_if(book.cbegin(), book.cend(),
                             [&attribute](const QPair<QString, QString> &pair) { return pair.first == attribute; });
            times.push_back(found == book.cend() ? timeKey(QString()) : timeKey(found->second));
        }
        return timeOrder(times, 0);
    }
    std::vector<int> order(static_cast<size_t>(snapshot.books.size()));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

QByteArray DefaultShelf::fileBytes(const Snapshot &snapshot)
{
    QDomElement root;
    QDomDocument tree = newDataTree(QStringLiteral("bookshelf"), &root);
    root.setAttribute(QStringLiteral("version"), QString::fromLatin1(kFileVersion));
    QDomElement classifies = tree.createElement(QStringLiteral("classifies"));
    root.appendChild(classifies);
    for (const Classify &classify : snapshot.classifies)
    {
        QDomElement item = tree.createElement(QStringLiteral("classify"));
        item.setAttribute(QStringLiteral("name"), classify.first);
        item.setAttribute(QStringLiteral("time"), classify.second);
        classifies.appendChild(item);
    }
    QDomElement books = tree.createElement(QStringLiteral("books"));
    root.appendChild(books);
    for (int position : writtenOrder(snapshot))
    {
        QDomElement item = tree.createElement(QStringLiteral("book"));
        for (const auto &[name, value] : snapshot.books[position])
            item.setAttribute(name, value);
        const QString &text = snapshot.texts[position];
        if (!text.isEmpty())
            item.appendChild(tree.createTextNode(text));
        books.appendChild(item);
    }
    return gbkXmlText(tree);
}

int DefaultShelf::save()
{
    awaitLoad();
    waitForSaves();
    const int written = replaceFile(fileBytes(snapshot()), false);
    if (written == 0)
    {
        m_fileStamp = fileStamp(m_fileName);
        m_unsavedOrder.on = false;
        m_changed = false;
        m_unread = true;
    }
    return written;
}

void DefaultShelf::saveInBackground()
{
    awaitLoad();
    if (m_fileName.isEmpty())
        return;
    m_saveTicket = ShelfFileWriter::instance().post(m_fileName, [taken = snapshot()] { return fileBytes(taken); });
    m_unsavedOrder.on = false;
    m_changed = false;
    m_unread = true;
}

void DefaultShelf::setSortMode(int mode)
{
    sortBy(mode);
    save();
    m_unsavedOrder.on = false;
}

void DefaultShelf::sortBy(int mode)
{
    awaitLoad();
    m_sortMode = mode;
    m_changed = true;
    sortBooks();
    // The positions moved: the category index follows them.
    buildClassifyIndex();
    // Only a shelf read from or written to its file has an order to write back to it.
    m_unsavedOrder.on = !m_fileStamp.isEmpty() || m_saveTicket != 0;
}

int DefaultShelf::saveOrder()
{
    awaitLoad();
    if (!m_unsavedOrder.on)
        return 0;
    m_unsavedOrder.on = false;
    waitForSaves();
    // A file that another writer replaced since is not overwritten: it is sorted when it is read.
    if (fileStamp(m_fileName) != m_fileStamp)
        return 0;
    return save();
}

void DefaultShelf::sortBooks()
{
    sortByTime(m_books, m_bookKeys, m_sortMode);
}

void DefaultShelf::buildClassifyIndex()
{
    m_classifyIndex.clear();
    QHash<QString, QVector<int>> byName;
    for (int classify = 0; classify < m_classifies.size(); ++classify)
    {
        byName[m_classifies[classify].first].append(classify);
        m_classifyIndex.insert(classify, {});
    }
    const QString attribute = QStringLiteral("classify");
    for (int position = 0; position < m_books.size(); ++position)
    {
        const auto found = byName.constFind(attributeValue(m_books[position], attribute));
        if (found == byName.constEnd())
            continue;
        for (int classify : found.value())
            m_classifyIndex[classify].append(position);
    }
}

QDomNamedNodeMap DefaultShelf::bookAt(int position) const
{
    awaitLoad();
    return position >= 0 && position < m_books.size() ? m_books[position] : QDomNamedNodeMap();
}

QDomNamedNodeMap DefaultShelf::findBook(const QString &key1, const QString &value1, const QString &key2,
                                        const QString &value2) const
{
    awaitLoad();
    for (const QDomNamedNodeMap &book : m_books)
    {
        const QString first = attributeValue(book, key1);
        if ((first.isEmpty() || first == value1) && attributeValue(book, key2) == value2)
            return book;
    }
    return {};
}

int DefaultShelf::indexOfBook(const QString &userId, const QString &bookId) const
{
    awaitLoad();
    if (m_books.size() != m_bookKeys.size())
        return -1;
    for (int position = 0; position < m_books.size(); ++position)
    {
        if (attributeValue(m_books[position], QStringLiteral("bookid")) == bookId &&
            attributeValue(m_books[position], QStringLiteral("userid")) == userId)
            return position;
    }
    return -1;
}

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

void DefaultShelf::insertBook(const QDomNamedNodeMap &book, int position)
{
    awaitLoad();
    const int books = std::clamp(position, 0, static_cast<int>(m_books.size()));
    const int keys = std::clamp(position, 0, static_cast<int>(m_bookKeys.size()));
    m_changed = true;
    m_books.insert(books, book);
    m_bookKeys.insert(keys, attributeValue(book, QStringLiteral("bookid")));
    save();
}

void DefaultShelf::addBook(const QDomNamedNodeMap &book, const QString &key)
{
    awaitLoad();
    m_changed = true;
    m_books.append(book);
    m_bookKeys.append(key.isEmpty() ? nextLocalKey() : key);
}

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
    removeBookAt(m_books.indexOf(found));
}

void DefaultShelf::removeMissingBooks(const QMap<QString, QStringList> &listed, const QString &userId)
{
    awaitLoad();
    QSet<QString> listedIds;
    for (const QStringList &texts : listed)
    {
        for (const QString &text : texts)
            listedIds.insert(parseJson(text).toMap().value(QStringLiteral("bookId")).toString());
    }
    for (int position = 0; position < m_books.size();)
    {
        const QDomNamedNodeMap &book = m_books[position];
        const QString bookId = attributeValue(book, QStringLiteral("bookid"));
        if (isLocal(book) || attributeValue(book, QStringLiteral("userid")) != userId || listedIds.contains(bookId))
        {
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
    m_changed = true;
    for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute)
        replaceAttribute(book, attribute.key(), attribute.value());
}

void DefaultShelf::setAttribute(const QDomNamedNodeMap &book, const QString &name, const QString &value)
{
    setAttributes(book, {{name, value}});
}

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

int DefaultShelf::countUserBooks(const QString &userId)
{
    return countBooks(QStringLiteral("userid"), userId);
}

int DefaultShelf::countLocalBooks()
{
    return countBooks(QStringLiteral("local"), QStringLiteral("true"));
}

QString DefaultShelf::classifyName(int position) const
{
    const QList<Classify> &classifies = loadedClassifies();
    return position >= 0 && position < classifies.size() ? classifies[position].first : QString();
}

bool DefaultShelf::indexOfClassify(const QString &name, int &position) const
{
    const QList<Classify> &classifies = loadedClassifies();
    for (position = 0; position < classifies.size(); ++position)
    {
        if (classifies[position].first == name)
            return true;
    }
    position = -1;
    return false;
}

QVector<int> DefaultShelf::booksOfClassify(const QString &name) const
{
    awaitLoad();
    int position = -1;
    if (!indexOfClassify(name, position))
        return {};
    return m_classifyIndex.value(position);
}

bool DefaultShelf::createClassify(const QString &name)
{
    awaitLoad();
    int position = -1;
    if (indexOfClassify(name, position))
        return false;
    m_changed = true;
    m_classifies.append({name, currentTimeText()});
    return true;
}

bool DefaultShelf::renameClassifyAt(int position, const QString &newName)
{
    awaitLoad();
    if (newName.isEmpty())
    {
        if (position >= 0 && position < m_classifies.size())
        {
            m_changed = true;
            m_classifies.removeAt(position);
        }
        return true;
    }
    int existing = -1;
    if (indexOfClassify(newName, existing))
        return existing == position;
    if (position < 0 || position >= m_classifies.size())
        return false;
    m_changed = true;
    m_classifies[position] = {newName, currentTimeText()};
    return true;
}

bool DefaultShelf::renameClassify(const QString &oldName, const QString &newName)
{
    int position = -1;
    if (oldName.isEmpty() || !indexOfClassify(oldName, position))
        return false;
    return renameClassifyAt(position, newName);
}

void DefaultShelf::mergeClassify(const QString &name, const QString &time)
{
    awaitLoad();
    if (name == kUnclassified)
        return;
    int position = -1;
    if (!indexOfClassify(name, position))
    {
        m_changed = true;
        m_classifies.append({name, time});
        return;
    }
    if (timeKey(m_classifies[position].second) < timeKey(time))
    {
        m_changed = true;
        m_classifies[position].second = time;
    }
}
