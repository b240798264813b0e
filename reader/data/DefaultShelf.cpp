/*
 * Keeps the bookshelf in memory and in step with its XML file. A load takes the content read ahead
 * or parses the file, splits the categories by user, sorts the books and then indexes them by
 * category; a save copies the shelf into a Snapshot and builds the file from that copy, at once or
 * on the writer's thread. The stamp, the save ticket and the changed flag together decide whether
 * a load may skip the file. While m_pendingLoad is set the members are not filled yet, so
 * operations either finish the load first or answer from the first books read ahead.
 */
#include "reader/data/DefaultShelf.h"

#include "reader/data/ShelfOrder.h"
#include "reader/data/ShelfFileWriter.h"
#include "reader/data/ShelfReadAhead.h"

#include <QDateTime>
#include <QFile>
#include <QHash>


const QString DefaultShelf::kUnclassified = QStringLiteral("未分类");

namespace
{

// Takes the writer's own stamp function, because stamps made here are compared with those the
// writer reports.
QString fileStamp(const QString &path)
{
    return ShelfFileWriter::fileStamp(path);
}

} // namespace

DefaultShelf::DefaultShelf() = default;

DefaultShelf::~DefaultShelf() = default;

// One object is shared by all copies of a waiting shelf. The first copy to load stores the result
// here and the others copy it, since the read ahead can be taken only once.
struct DefaultShelf::PendingLoad
{
    // Kept apart from firstBooks so that a null answer is remembered too and not asked for again.
    bool firstBooksAsked = false;
    std::shared_ptr<const ShelfContent> firstBooks;
    bool taken = false;
    // False when there was nothing to take; each copy then reads the file itself.
    bool read = false;
    ShelfContent content;
    QString stamp;
};

void DefaultShelf::setFileName(const QString &path)
{
    m_pendingLoad.reset();
    m_fileStamp.clear();
    m_unsavedOrder.on = false;
    // A shelf that had no file yet keeps its books when it gets one; a shelf that changes files
    // starts empty.
    if (!m_fileName.isEmpty())
        clear();
    DomDocument::setFileName(path);
}

void DefaultShelf::clear()
{
    // Without this, the next use would finish the waiting load and bring books back into the
    // cleared shelf.
    m_pendingLoad.reset();
    // Makes the next load() read the file even if its stamp still matches. load() itself calls
    // clear() and resets the flag afterwards.
    m_changed = true;
    m_classifies.clear();
    m_unownedClassifies.clear();
    m_otherClassifies.clear();
    m_books.clear();
    m_bookKeys.clear();
    m_classifyIndex.clear();
    m_visibleBooks.clear();
}

// Holds plain strings instead of attribute maps: those are shared handles, and the window may
// change them while the writer's thread builds the file. classifies and classifyOwners match by
// position, as do books and texts.
struct DefaultShelf::Snapshot
{
    QList<Classify> classifies;
    QStringList classifyOwners;
    QVector<QVector<QPair<QString, QString>>> books;
    QStringList texts;
    int sortMode = 0;
    bool tiesReversed = false;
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
    // load() moves m_pendingLoad out at its start, so the wait happens once, even when the load
    // fails.
    if (m_pendingLoad)
        const_cast<DefaultShelf *>(this)->load();
}

std::shared_ptr<const ShelfContent> DefaultShelf::firstBooksReadAhead() const
{
    // Once any copy has taken the whole read, the full load is ready to finish and the partial
    // answer is no longer used.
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
    {
        // This list is refilled by each call while the load waits, so a returned reference shows
        // the latest call's categories and should not be kept.
        m_firstClassifies.clear();
        for (int position = 0; position < first->classifies.size(); ++position)
        {
            // value() gives an empty owner when the list is too short, and the category then
            // counts as everyone's.
            const QString owner = first->classifyOwners.value(position);
            if (owner.isEmpty() || owner == m_classifyUser)
                m_firstClassifies.append(first->classifies[position]);
        }
        return m_firstClassifies;
    }
    awaitLoad();
    return m_classifies;
}

void DefaultShelf::takeClassifies(const QList<Classify> &classifies, const QStringList &owners)
{
    // The members are emptied before the arguments are read, so callers must pass lists of their
    // own. For user "a", owners "", "a" and "b" put the first two categories in m_classifies, the
    // first also in the unowned set, and the third in m_otherClassifies.
    m_classifies.clear();
    m_unownedClassifies.clear();
    m_otherClassifies.clear();
    for (int position = 0; position < classifies.size(); ++position)
    {
        const QString owner = owners.value(position);
        if (owner.isEmpty())
            m_unownedClassifies.insert(classifies[position].first);
        if (owner.isEmpty() || owner == m_classifyUser)
            m_classifies.append(classifies[position]);
        else
            m_otherClassifies.append({owner, classifies[position]});
    }
}

void DefaultShelf::setClassifyUser(const QString &userId)
{
    if (userId == m_classifyUser)
        return;
    if (m_pendingLoad)
    {
        // The load to come splits the file's categories for this user.
        m_classifyUser = userId;
        return;
    }
    // The shown and the other categories are joined again with their owners and split anew. With X
    // unowned, Y of "a" and Z of "b", a change from "a" to "b" shows X and Z and sets Y aside.
    QList<Classify> classifies;
    QStringList owners;
    for (const Classify &classify : qAsConst(m_classifies))
    {
        classifies.append(classify);
        owners.append(m_unownedClassifies.contains(classify.first) ? QString() : m_classifyUser);
    }
    for (const auto &[owner, classify] : qAsConst(m_otherClassifies))
    {
        classifies.append(classify);
        owners.append(owner);
    }
    // Assigned only after the loop above has labelled the shown categories with the previous user.
    m_classifyUser = userId;
    takeClassifies(classifies, owners);
    // The index is keyed by category position, and the split has just changed those positions.
    buildClassifyIndex();
}

std::optional<ShelfContent> DefaultShelf::firstBooksRead() const
{
    const std::shared_ptr<const ShelfContent> first = firstBooksReadAhead();
    if (!first)
        return std::nullopt;
    // The read-ahead content is shared and const, so the sort works on a copy.
    ShelfContent sorted = *first;
    sorted.classifies = loadedClassifies();
    // The categories are now filtered for the user, and the owners would no longer match them by
    // position.
    sorted.classifyOwners.clear();
    sorted.sortMode = sortMode();
    sortShelfBooks(sorted.books, sorted.keys, sorted.sortMode, m_tiesReversed);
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
    // Copied, not moved, because other copies of the shelf may still ask for the same content.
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
    // The shelf's own saves must be on the disk before the file is read, or the load would bring
    // back an older state.
    waitForSaves();
    ShelfContent content;
    QString stamp;
    if (!takeReadAhead(pending, content, stamp))
    {
        QByteArray bytes;
        {
            // The stamp and the bytes are taken under one read lock so that they describe the same
            // content. The lock ends with this block, before the parsing.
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
    // Each failure has returned by now, which is how a failed load leaves the old books in place.
    // sortBooks() must run before buildClassifyIndex(), which stores book positions.
    clear();
    m_trees = content.trees;
    m_version = content.version;
    takeClassifies(content.classifies, content.classifyOwners);
    m_books = content.books;
    m_bookKeys = content.keys;
    sortBooks();
    buildClassifyIndex();
    m_fileStamp = stamp;
    m_changed = false;
    m_unread = false;
    return 0;
}

// load() calls this instead of reading a file the shelf itself wrote. It makes the changes a read
// would make: the pseudo category and books without attributes go, and the keys, order and version
// become those of the file.
void DefaultShelf::takeReadForm()
{
    if (!m_unread)
        return;
    m_unread = false;
    m_version = QString::fromLatin1(kFileVersion);
    // Runs backwards so that a removal does not shift the positions still to be visited.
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
        // The same choice snapshot() makes for a book's text in the file, so the key equals what
        // was written.
        keys.append(bookId.isEmpty() ? m_bookKeys.value(position) : bookId);
    }
    m_books = books;
    m_bookKeys = keys;
    sortBooks();
    buildClassifyIndex();
}

// Tells only whether the file matches the last read or save; changes made in memory since are
// covered by m_changed, which load() tests first.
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
        // Once the save has ended, its stamp replaces the older one and is compared below like any
        // other, in case the file was replaced afterwards.
        m_fileStamp = stamp;
        m_saveTicket = 0;
        break;
    case ShelfFileWriter::State::Idle:
        break;
    }
    // An empty stamp means that the shelf knows nothing of the file, and a read is needed.
    return !m_fileStamp.isEmpty() && fileStamp(m_fileName) == m_fileStamp;
}

void DefaultShelf::waitForSaves()
{
    ShelfFileWriter &writer = ShelfFileWriter::instance();
    writer.flush(m_fileName);
    if (m_saveTicket == 0)
        return;
    QString stamp;
    // If the file on the disk is not this shelf's own save, the stamp is emptied, so the next
    // load() reads the file.
    m_fileStamp =
        writer.stateOf(m_fileName, m_saveTicket, &stamp) == ShelfFileWriter::State::Written ? stamp : QString();
    m_saveTicket = 0;
}

DefaultShelf::Snapshot DefaultShelf::snapshot() const
{
    Snapshot taken;
    taken.classifies = m_classifies;
    // Unowned categories keep an empty owner, so a save does not assign them to the current user.
    for (const Classify &classify : m_classifies)
        taken.classifyOwners.append(m_unownedClassifies.contains(classify.first) ? QString() : m_classifyUser);
    for (const auto &[owner, classify] : m_otherClassifies)
    {
        taken.classifies.append(classify);
        taken.classifyOwners.append(owner);
    }
    taken.sortMode = m_sortMode;
    taken.tiesReversed = m_tiesReversed;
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

// Works from the snapshot alone, as it may run on the writer's thread while the shelf changes. A
// book without the attribute asked for gives an empty string.
std::vector<int> DefaultShelf::writtenOrder(const Snapshot &snapshot)
{
    // The file's books come in the order the shelf shows them, which a load would give them anyway: the
    // first books read are the first screen's.
    const auto attribute = [&snapshot](int position, const QString &name) {
        for (const QPair<QString, QString> &pair : snapshot.books[position])
        {
            if (pair.first == name)
                return pair.second;
        }
        return QString();
    };
    return shelfOrder(snapshot.books.size(), snapshot.sortMode, attribute, snapshot.tiesReversed);
}

QByteArray DefaultShelf::fileBytes(const Snapshot &snapshot)
{
    QDomElement root;
    QDomDocument tree = newDataTree(QStringLiteral("bookshelf"), &root);
    root.setAttribute(QStringLiteral("version"), QString::fromLatin1(kFileVersion));
    QDomElement classifies = tree.createElement(QStringLiteral("classifies"));
    root.appendChild(classifies);
    for (int position = 0; position < snapshot.classifies.size(); ++position)
    {
        QDomElement item = tree.createElement(QStringLiteral("classify"));
        item.setAttribute(QStringLiteral("name"), snapshot.classifies[position].first);
        item.setAttribute(QStringLiteral("time"), snapshot.classifies[position].second);
        // Without a userid attribute the category stays every user's when the file is read again.
        if (!snapshot.classifyOwners.value(position).isEmpty())
            item.setAttribute(QStringLiteral("userid"), snapshot.classifyOwners[position]);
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
    // A shelf still waiting for its load would otherwise write its unfilled lists over the file.
    awaitLoad();
    // An older background save still in the queue could otherwise land after this one and replace
    // it.
    waitForSaves();
    const int written = replaceFile(fileBytes(snapshot()), false);
    if (written == 0)
    {
        // Stamp and flags change only on success; after a failure the shelf still counts as
        // changed if it did before.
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
    // The capture runs snapshot() here on the calling thread; only fileBytes() is left to the
    // writer. The ticket later tells whether this save is waiting, written or overtaken.
    m_saveTicket = ShelfFileWriter::instance().post(m_fileName, [taken = snapshot()] { return fileBytes(taken); });
    m_unsavedOrder.on = false;
    // Cleared although nothing is written yet: while the ticket is waiting, fileHoldsShelf()
    // answers true. A later change sets it again.
    m_changed = false;
    m_unread = true;
}

int DefaultShelf::sortMode() const
{
    return m_sortMode;
}

void DefaultShelf::setSortMode(int mode)
{
    sortBy(mode);
    save();
    // sortBy() switched the flag on and save() clears it only on success; here it goes off either
    // way.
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
    // Brings m_fileStamp up to date first. Otherwise the shelf's own background save would look
    // like another writer's file in the next test.
    waitForSaves();
    // A file that another writer replaced since is not overwritten: it is sorted when it is read.
    if (fileStamp(m_fileName) != m_fileStamp)
        return 0;
    return save();
}

void DefaultShelf::sortBooks()
{
    // Books and keys are reordered together by position, so lists of different length are left as
    // they are.
    if (!sortsByTime(m_sortMode) || m_books.size() != m_bookKeys.size())
        return;
    // The flag passed in says whether books of equal time now stand reversed. If A and B are
    // stored in that order, an oldest-first sort leaves B, A and sets the flag, and the next sort
    // can start from A, B again.
    sortShelfBooks(m_books, m_bookKeys, m_sortMode, m_tiesReversed);
    // Books added to an empty shelf come in their stored order.
    m_tiesReversed = (m_sortMode == 1 || m_sortMode == 3) && !m_books.isEmpty();
}

// Maps each category position to the positions of its books, in shelf order. Categories A, B and
// books filed under B, A, B give 0: [1] and 1: [0, 2]. Any change in the order of books or
// categories makes the old index stale.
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
        // A book whose category is not shown, for instance another user's, appears under none.
        if (found == byName.constEnd())
            continue;
        for (int classify : found.value())
            m_classifyIndex[classify].append(position);
    }
}

QString DefaultShelf::classifyName(int position) const
{
    const QList<Classify> &classifies = loadedClassifies();
    return position >= 0 && position < classifies.size() ? classifies[position].first : QString();
}

bool DefaultShelf::indexOfClassify(const QString &name, int &position) const
{
    const QList<Classify> &classifies = loadedClassifies();
    // The out parameter is also the loop counter, so the caller's value is lost even when nothing
    // is found; it is then -1.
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
    // The index is filled only by a finished load, while the names alone could already be answered
    // from the first books.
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
    // The name can still be in the set from an unowned category removed earlier; the new one
    // belongs to the current user.
    m_unownedClassifies.remove(name);
    return true;
}

// An empty new name removes the category, and a position out of range then still gives true. Only
// the category list changes; the books' own attributes stay as they are.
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
    // With categories A and B, renaming position 0 to B fails, while renaming it to A succeeds and
    // leaves its time unchanged.
    if (indexOfClassify(newName, existing))
        return existing == position;
    if (position < 0 || position >= m_classifies.size())
        return false;
    m_changed = true;
    // The old name is read from the entry before the next line overwrites it. A renamed category
    // belongs to the current user, so neither name may stay in the unowned set.
    m_unownedClassifies.remove(m_classifies[position].first);
    m_classifies[position] = {newName, currentTimeText()};
    m_unownedClassifies.remove(newName);
    return true;
}

bool DefaultShelf::renameClassify(const QString &oldName, const QString &newName)
{
    int position = -1;
    if (oldName.isEmpty() || !indexOfClassify(oldName, position))
        return false;
    // An empty new name passes through and removes the category.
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
        m_unownedClassifies.remove(name);
        return;
    }
    // The time only moves forward: a stored 09:00 gives way to 10:00 of the same day, but not the
    // reverse. An unowned category stays unowned when just its time changes.
    if (shelfTimeKey(m_classifies[position].second) < shelfTimeKey(time))
    {
        m_changed = true;
        m_classifies[position].second = time;
    }
}
