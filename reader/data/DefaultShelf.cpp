#include "reader/data/DefaultShelf.h"

#include "reader/data/Json.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <limits>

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

// Which version of the file is on disk: a save replaces the file, so its identity changes too.
QString fileStamp(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2.%3:%4")
        .arg(static_cast<qulonglong>(info.st_ino))
        .arg(static_cast<qlonglong>(info.st_mtim.tv_sec))
        .arg(static_cast<qlonglong>(info.st_mtim.tv_nsec))
        .arg(static_cast<qlonglong>(info.st_size));
}

bool isLocal(const QDomNamedNodeMap &book)
{
    return attributeValue(book, QStringLiteral("local")) == QLatin1String("true");
}

} // namespace

DefaultShelf::DefaultShelf() = default;

DefaultShelf::~DefaultShelf() = default;

void DefaultShelf::setFileName(const QString &path)
{
    m_fileStamp.clear();
    m_unsavedOrder.on = false;
    if (!m_fileName.isEmpty())
        clear();
    DomDocument::setFileName(path);
}

void DefaultShelf::clear()
{
    m_classifies.clear();
    m_books.clear();
    m_bookKeys.clear();
    m_classifyIndex.clear();
    m_visibleBooks.clear();
}

int DefaultShelf::load()
{
    QByteArray bytes;
    {
        QReadLocker locker(&dataFileLock());
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        bytes = file.readAll();
    }
    QDomDocument tree;
    if (!parseXml(bytes, tree))
    {
        keepDamagedFile();
        return -1;
    }
    clear();
    m_tree = tree;
    const QDomElement root = tree.documentElement();
    if (root.tagName() == QLatin1String("bookshelf"))
        m_version = root.attribute(QStringLiteral("version"));
    for (QDomElement part = root.firstChildElement(); !part.isNull(); part = part.nextSiblingElement())
    {
        if (part.tagName() == QLatin1String("classifies"))
        {
            for (QDomElement item = part.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
            {
                const QString name = item.attribute(QStringLiteral("name"));
                if (name != kUnclassified)
                    m_classifies.append({name, item.attribute(QStringLiteral("time"))});
            }
        }
        else if (part.tagName() == QLatin1String("books"))
        {
            for (QDomElement item = part.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
            {
                if (item.attributes().count() == 0)
                    continue;
                m_books.append(item.attributes());
                m_bookKeys.append(item.text());
            }
        }
    }
    sortBooks();
    buildClassifyIndex();
    m_fileStamp = fileStamp(m_fileName);
    return 0;
}

int DefaultShelf::save()
{
    QDomElement root;
    QDomDocument tree = newDataTree(QStringLiteral("bookshelf"), &root);
    root.setAttribute(QStringLiteral("version"), QString::fromLatin1(kFileVersion));
    QDomElement classifies = tree.createElement(QStringLiteral("classifies"));
    root.appendChild(classifies);
    for (const Classify &classify : m_classifies)
    {
        QDomElement item = tree.createElement(QStringLiteral("classify"));
        item.setAttribute(QStringLiteral("name"), classify.first);
        item.setAttribute(QStringLiteral("time"), classify.second);
        classifies.appendChild(item);
    }
    QDomElement books = tree.createElement(QStringLiteral("books"));
    root.appendChild(books);
    // Every book is written, also should the keys ever fall out of step with the books.
    for (int position = 0; position < m_books.size(); ++position)
    {
        QDomElement item = tree.createElement(QStringLiteral("book"));
        copyAttributes(m_books[position], item);
        QString text = attributeValue(m_books[position], QStringLiteral("bookid"));
        if (text.isEmpty())
            text = m_bookKeys.value(position);
        if (!text.isEmpty())
            item.appendChild(tree.createTextNode(text));
        books.appendChild(item);
    }
    const int written = writePlain(tree);
    if (written == 0)
    {
        m_fileStamp = fileStamp(m_fileName);
        m_unsavedOrder.on = false;
    }
    return written;
}

void DefaultShelf::setSortMode(int mode)
{
    sortBy(mode);
    save();
    m_unsavedOrder.on = false;
}

void DefaultShelf::sortBy(int mode)
{
    m_sortMode = mode;
    sortBooks();
    // The positions moved: the category index follows them.
    buildClassifyIndex();
    // Only a shelf read from or written to its file has an order to write back to it.
    m_unsavedOrder.on = !m_fileStamp.isEmpty();
}

int DefaultShelf::saveOrder()
{
    if (!m_unsavedOrder.on)
        return 0;
    m_unsavedOrder.on = false;
    // A file that another writer replaced since is not overwritten: it is sorted when it is read.
    if (fileStamp(m_fileName) != m_fileStamp)
        return 0;
    return save();
}

void DefaultShelf::sortBooks()
{
    if (m_sortMode < 0 || m_sortMode > 3 || m_books.size() != m_bookKeys.size())
        return;
    const QString attribute = m_sortMode < 2 ? QStringLiteral("readtime") : QStringLiteral("addtime");
    struct Entry
    {
        qint64 time;
        QDomNamedNodeMap book;
        QString key;
    };
    std::vector<Entry> entries;
    entries.reserve(m_books.size());
    for (int position = 0; position < m_books.size(); ++position)
        entries.push_back(
            {timeKey(attributeValue(m_books[position], attribute)), m_books[position], m_bookKeys[position]});
    // Each entry goes before the first entry of an equal or later time that came before it, so among
    // equal times the later stored one comes first: a stable sort of the entries in reverse order.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.time < b.time; });
    if (m_sortMode == 0 || m_sortMode == 2)
        std::reverse(entries.begin(), entries.end());
    for (int position = 0; position < m_books.size(); ++position)
    {
        m_books[position] = entries[static_cast<size_t>(position)].book;
        m_bookKeys[position] = entries[static_cast<size_t>(position)].key;
    }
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
    return position >= 0 && position < m_books.size() ? m_books[position] : QDomNamedNodeMap();
}

QDomNamedNodeMap DefaultShelf::findBook(const QString &key1, const QString &value1, const QString &key2,
                                        const QString &value2) const
{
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
    for (int position = 0; position < m_books.size(); ++position)
    {
        if (isLocal(m_books[position]) && attributeValue(m_books[position], QStringLiteral("filepath")) == path)
            return position;
    }
    return -1;
}

void DefaultShelf::insertBook(const QDomNamedNodeMap &book, int position)
{
    const int books = std::clamp(position, 0, static_cast<int>(m_books.size()));
    const int keys = std::clamp(position, 0, static_cast<int>(m_bookKeys.size()));
    m_books.insert(books, book);
    m_bookKeys.insert(keys, attributeValue(book, QStringLiteral("bookid")));
    save();
}

void DefaultShelf::addBook(const QDomNamedNodeMap &book, const QString &key)
{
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
    if (position < 0 || position >= m_books.size())
        return;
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
    const QDomNamedNodeMap found = findBook(key1, value1, key2, value2);
    if (found.isEmpty())
        return;
    removeBookAt(m_books.indexOf(found));
}

void DefaultShelf::removeMissingBooks(const QMap<QString, QStringList> &listed, const QString &userId)
{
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
        m_books.removeAt(position);
        // The book's own key goes, not merely the first equal one, which could be another user's copy
        // of the book: keys and books stay in step.
        if (position < m_bookKeys.size())
            m_bookKeys.removeAt(position);
    }
    save();
}

void DefaultShelf::setAttributes(const QDomNamedNodeMap &book, const QMap<QString, QString> &attributes)
{
    for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute)
        replaceAttribute(book, attribute.key(), attribute.value());
}

void DefaultShelf::setAttribute(const QDomNamedNodeMap &book, const QString &name, const QString &value)
{
    setAttributes(book, {{name, value}});
}

int DefaultShelf::countBooks(const QString &key, const QString &value)
{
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
    return position >= 0 && position < m_classifies.size() ? m_classifies[position].first : QString();
}

bool DefaultShelf::indexOfClassify(const QString &name, int &position) const
{
    for (position = 0; position < m_classifies.size(); ++position)
    {
        if (m_classifies[position].first == name)
            return true;
    }
    position = -1;
    return false;
}

QVector<int> DefaultShelf::booksOfClassify(const QString &name) const
{
    int position = -1;
    if (!indexOfClassify(name, position))
        return {};
    return m_classifyIndex.value(position);
}

bool DefaultShelf::createClassify(const QString &name)
{
    int position = -1;
    if (indexOfClassify(name, position))
        return false;
    m_classifies.append({name, currentTimeText()});
    return true;
}

bool DefaultShelf::renameClassifyAt(int position, const QString &newName)
{
    if (newName.isEmpty())
    {
        if (position >= 0 && position < m_classifies.size())
            m_classifies.removeAt(position);
        return true;
    }
    int existing = -1;
    if (indexOfClassify(newName, existing))
        return existing == position;
    if (position < 0 || position >= m_classifies.size())
        return false;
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
    if (name == kUnclassified)
        return;
    int position = -1;
    if (!indexOfClassify(name, position))
    {
        m_classifies.append({name, time});
        return;
    }
    if (timeKey(m_classifies[position].second) < timeKey(time))
        m_classifies[position].second = time;
}
