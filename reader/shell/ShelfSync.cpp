/*
 * Merges the service's shelf list into the local shelf and can preview the first books of that
 * list without touching the local shelf. The apply overloads turn their input into a
 * ShelfListAnswer, then run begin, mergeSome and finish in one go; a caller may instead run those
 * three itself in slices. begin checks the answer, indexes the local records and notes where each
 * book starts, mergeSome rereads the books at those offsets and passes them to mergeServerBook,
 * and finish removes what was not listed. Between begin and finish the object points at the
 * caller's answer. firstScreen uses the same mergeServerBook on a temporary shelf.
 */
#include "reader/shell/ShelfSync.h"

#include "reader/data/ShelfBook.h"

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/FileLog.h"
#include "reader/data/Json.h"
#include "reader/data/ShelfOrder.h"

#include <algorithm>
#include <limits>

namespace
{

const QString kLogTag = QStringLiteral("shelfsync");

} // namespace

ShelfSync::ShelfSync(DefaultShelf &shelf, const QString &programFolder, const QString &userId)
    : m_shelf(shelf), m_programFolder(programFolder), m_userId(userId)
{
}

ShelfSyncOutcome ShelfSync::apply(const QByteArray &answer)
{
    // The temporary answer lives until this whole expression ends, so the pointer that begin keeps
    // stays valid through finish.
    return apply(ShelfListAnswer(answer));
}

ShelfSyncOutcome ShelfSync::apply(const QVariantMap &root)
{
    if (root.isEmpty())
    {
        FileLog::write(kLogTag, "empty shelf list answer; shelf left unchanged");
        return {};
    }
    return apply(ShelfListAnswer(serializeJson(root)));
}

ShelfSyncOutcome ShelfSync::apply(const ShelfListAnswer &answer)
{
    // finish runs even when begin answers false, because begin has already put the reason into
    // m_outcome and finish is what hands it over.
    if (begin(answer))
        mergeSome(std::numeric_limits<int>::max());
    return finish();
}

bool ShelfSync::begin(const ShelfListAnswer &answer)
{
    // Clears what an earlier merge left. The null m_answer makes mergeSome and finish pass over
    // the merge after any early return below, and the fresh outcome already says Unparsable, so
    // the first return need not set it.
    m_outcome = ShelfSyncOutcome();
    m_listed = Listed();
    m_offsets.clear();
    m_next = 0;
    m_answer = nullptr;
    if (!answer.readableForm())
    {
        FileLog::write(kLogTag, "shelf list answer does not parse or is not a list of books; shelf left unchanged");
        return false;
    }
    int status = -1;
    if (!answer.status(status) || (status != 0 && status != 1))
    {
        m_outcome.kind = ShelfSyncOutcome::Kind::Ignored;
        return false;
    }
    if (!answer.hasList())
    {
        m_outcome.kind = ShelfSyncOutcome::Kind::NoList;
        return false;
    }
    m_outcome.kind = ShelfSyncOutcome::Kind::Merged;
    const int count = answer.statedCount();
    // With no books stated, m_listed.ids is still empty, so the removal is told that the list
    // names nothing. finish then only hands over the outcome.
    if (count <= 0)
    {
        m_outcome.emptyShelf = true;
        m_shelf.removeMissingBooks(m_listed.ids, m_userId);
        return false;
    }
    // Read once before any book is merged, so all slices of this merge decide categories by the
    // same rule.
    m_keepLocalCategory = m_shelf.version().isEmpty();
    // One pass over the shelf instead of one search per listed book; the first match wins, as a search.
    m_records.clear();
    // Runs from the last record to the first because inserting into the hash replaces an equal
    // key: if positions 2 and 5 share an id, 5 goes in first and 2 then takes its place.
    for (int position = m_shelf.bookCount() - 1; position >= 0; --position)
    {
        const QDomNamedNodeMap record = m_shelf.bookAt(position);
        const ShelfBook book = ShelfBook::fromAttributes(record, ShelfBook::Read::Listing);
        if (book.userId.isEmpty() || book.userId == m_userId)
            m_records.insert(book.bookId, record);
    }
    m_indexed = true;
    answer.forEachBook(
        count,
        [this](const ListedBook &, int offset) {
            m_offsets.push_back(offset);
            return true;
        },
        true);
    // Set last: a non-null answer is the sign that a merge is under way.
    m_answer = &answer;
    return true;
}

bool ShelfSync::mergeSome(int most)
{
    // Answering true without a merge lets a loop that waits for true end at once.
    if (!m_answer)
        return true;
    ListedBook book;
    // m_next outlives the call, so the next slice carries on where this one stopped. With 250
    // books and most at 100, the calls stop at 100, 200 and 250, and the third answers true.
    for (int done = 0; done < most && m_next < m_offsets.size(); ++done, ++m_next)
    {
        const bool read = m_answer->bookAt(m_offsets[m_next], book);
        // book is reused from entry to entry, so its id counts only when this read succeeded.
        const QString bookId = read ? book.bookId : QString();
        if (read && mergeServerBook(book, m_listed, m_keepLocalCategory))
        {
            m_outcome.listedIds.append(bookId.trimmed());
            continue;
        }
        // An entry without an id is named by its zero-based place in the list, so the first one is
        // "#0".
        m_outcome.skipped.append(bookId.isEmpty() ? QStringLiteral("#%1").arg(m_next) : bookId);
        // A skipped entry keeps its local record: the removal below must not take a book the list names.
        if (!bookId.isEmpty())
            m_listed.ids.insert(bookId);
    }
    return m_next >= m_offsets.size();
}

ShelfSyncOutcome ShelfSync::finish()
{
    if (m_answer)
    {
        // Merges whatever the caller's slices left over. The removal below takes books whose ids
        // were not collected, so it must not run on a half-read list.
        mergeSome(std::numeric_limits<int>::max());
        m_answer = nullptr;
        m_indexed = false;
        m_records.clear();
        m_shelf.removeMissingBooks(m_listed.ids, m_userId);
        // The map walks its keys in sorted order, so the moves come out grouped by category, and
        // in list order within each category.
        for (const QVariantList &moves : std::as_const(m_listed.moves))
            m_outcome.moves.append(moves);
        m_outcome.suppressMoveTip = m_keepLocalCategory && !m_outcome.moves.isEmpty();
    }
    ShelfSyncOutcome outcome = std::move(m_outcome);
    m_outcome = ShelfSyncOutcome();
    return outcome;
}

ShelfContent ShelfSync::firstScreen(const QVariantMap &root, int sortMode, int count) const
{
    return firstScreen(ShelfListAnswer(serializeJson(root)), sortMode, count);
}

ShelfContent ShelfSync::firstScreen(const ShelfListAnswer &answer, int sortMode, int count) const
{
    // The smaller count guards against a stated number that differs from the entries present. If
    // count covers them all, there is nothing to gain from a preview and the result is empty.
    const int listed = std::min(answer.statedCount(), answer.listedCount());
    if (listed <= count || count <= 0)
        return {};
    // The books the merged shelf would show first, picked as the list is read: only the ids and times of
    // the books that may still be among them are kept. New books have no reading time, so the reading
    // orders come down to the list's order, and the addition orders to their times (shelfOrder's rules:
    // equal times in the list's order newest first, in its reverse oldest first).
    struct Candidate
    {
        qint64 time = 0;
        int position = 0;
        int offset = 0;
    };
    const bool byTime = sortsByTime(sortMode);
    const bool reversed = sortMode == 1 || sortMode == 3;
    const bool byAddition = sortMode == 2 || sortMode == 3;
    const auto newestFirst = [](const Candidate &a, const Candidate &b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.position < b.position;
    };
    // Swapping the arguments reverses the tie rule along with the times. For times 5, 9, 5 at
    // positions 0, 1, 2, newest first gives 1, 0, 2 and the reverse gives 2, 0, 1.
    const auto before = [&](const Candidate &a, const Candidate &b) {
        if (!byTime)
            return a.position < b.position;
        return reversed ? newestFirst(b, a) : newestFirst(a, b);
    };
    // A heap whose top is the last of the books kept.
    std::vector<Candidate> kept;
    kept.reserve(static_cast<size_t>(count) + 1);
    int position = 0;
    answer.forEachBook(
        listed,
        [&](const ListedBook &book, int offset) {
            Candidate candidate{byAddition ? shelfTimeKey(book.time) : 0, position++, offset};
            if (kept.size() < static_cast<size_t>(count))
            {
                kept.push_back(std::move(candidate));
                std::push_heap(kept.begin(), kept.end(), before);
            }
            else if (before(candidate, kept.front()))
            {
                // pop_heap moves the last of the kept books to the back, where the candidate
                // overwrites it. Newest first with count 2 and times 5, 9, 7, the 7 pushes out the
                // 5.
                std::pop_heap(kept.begin(), kept.end(), before);
                kept.back() = std::move(candidate);
                std::push_heap(kept.begin(), kept.end(), before);
            }
            return true;
        },
        true);
    // Sorting by the same comparison leaves the kept books in showing order, which is the order
    // they are merged in below.
    std::sort_heap(kept.begin(), kept.end(), before);
    DefaultShelf made;
    // This second object never runs begin, so its index stays off and mergeServerBook searches the
    // temporary shelf instead.
    ShelfSync merge(made, m_programFolder, m_userId);
    merge.setPageCategory(m_pageCategory);
    Listed categories;
    ListedBook book;
    for (const Candidate &candidate : kept)
    {
        if (answer.bookAt(candidate.offset, book))
            merge.mergeServerBook(book, categories, true);
    }
    ShelfContent content;
    content.classifies = made.classifies();
    content.keys = made.bookKeys();
    for (int at = 0; at < made.bookCount(); ++at)
        content.books.append(made.bookAt(at));
    content.sortMode = sortMode;
    return content;
}

bool ShelfSync::mergeServerBook(const ListedBook &book, Listed &listed, bool keepLocalCategory)
{
    const QString bookId = book.bookId.trimmed();
    const QString &className = book.className;
    int fileType = 0;
    const bool fileTypeOk = book.fileTypeNumber(fileType);
    // All values are checked before the shelf is touched, since the id and file type go into a
    // path and the class into a category name. A false return therefore leaves the shelf as it
    // was.
    if (!DataFolder::isSafeName(bookId) || !fileTypeOk || fileType < 0 ||
        (!isNoClassName(className) && !isAcceptableCategory(className)))
    {
        FileLog::write(kLogTag, "skipped a listed book with unusable values: id \"" + bookId.left(80).toUtf8() +
                                    "\", class \"" + className.left(80).toUtf8() + "\"");
        return false;
    }
    const QString path = serviceBookPath(m_programFolder, m_userId, bookId, fileType);
    if (path.isEmpty())
    {
        FileLog::write(kLogTag, "skipped a listed book: the user id cannot name a folder");
        return false;
    }
    QString time = book.time;
    time.replace(QLatin1Char('/'), QLatin1Char('-'));

    QDomNamedNodeMap record =
        m_indexed ? m_records.value(bookId)
                  : m_shelf.findBook(QStringLiteral("userid"), m_userId, QStringLiteral("bookid"), bookId);
    // Stays empty for a record the shelf already holds, so such a book only gets its classify
    // attribute rewritten.
    QMap<QString, QString> attributes;
    if (record.isEmpty())
    {
        NewShelfRecord fresh;
        fresh.filePath = path;
        fresh.cover = book.cover;
        fresh.name = book.title;
        fresh.fileSize = book.fileSize;
        fresh.category = m_pageCategory;
        fresh.userId = m_userId;
        record = makeShelfRecord(fresh);
        m_shelf.addBook(record, bookId);
        // Indexing the new record lets a second entry with the same id find it, instead of adding
        // the book twice.
        if (m_indexed)
            m_records.insert(bookId, record);
        attributes = {{"bookid", bookId},
                      {"addtime", time},
                      {"userid", m_userId},
                      {"author", book.author},
                      {"publisher", book.press},
                      {"qvbfflag", fileType != 0 ? QStringLiteral("true") : QStringLiteral("false")},
                      {"filetype", QString::number(fileType)},
                      {"download", QStringLiteral("0")},
                      {"complete", QString()},
                      {"readenable", QString()}};
    }
    // The unclassified label is passed on as an empty string, so it does not compete with the
    // service's class as if it were a local choice.
    const QString local = ShelfBook::fromAttributes(record).classify;
    const QString category =
        mergedCategory(className, local == DefaultShelf::kUnclassified ? QString() : local, keepLocalCategory);
    attributes.insert(QStringLiteral("classify"), category);
    m_shelf.setAttributes(record, attributes);
    m_shelf.mergeClassify(category, time);
    listed.ids.insert(bookId);
    // A category the service does not have for the book is reported back as a move.
    const bool agrees =
        (category == DefaultShelf::kUnclassified && (className.isEmpty() || className == QStringLiteral("书架"))) ||
        category == className;
    if (!agrees)
        listed.moves[category].append(QVariantMap{
            {"oldBookShelfClassName", className}, {"newBookShelfClassName", category}, {"bookId", book.bookId}});
    return true;
}
