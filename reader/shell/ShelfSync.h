#pragma once

// The merge of the service's shelf list into the local shelf: new books are added, changed books take
// the service's attributes and category, books the list no longer names leave the shelf (imports stay),
// and the categories the service does not know yet are collected as move entries to report back.
// Entries whose id, file type or category cannot become a path or a name are skipped and logged; the
// rest still merges. An answer that does not parse, or whose list is not of the form the shelf reads,
// changes nothing. The answer is read where it lies, one book at a time (ShelfListAnswer).

#include "reader/data/ShelfFileReader.h"
#include "reader/shell/ShelfListAnswer.h"
#include "reader/shell/ShelfRecord.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

class DefaultShelf;

struct ShelfSyncOutcome
{
    enum class Kind
    {
        Unparsable, // not a JSON object: nothing changed
        Ignored,    // a status other than 0 or 1: nothing changed
        NoList,     // no "out" entries: refresh the book information of the whole shelf instead
        Merged,
    };
    Kind kind = Kind::Unparsable;
    // The service's shelf is empty ("暂无图书，赶快去添加图书吧").
    bool emptyShelf = false;
    // Books listed: each is to be synchronised again at its next opening.
    QStringList listedIds;
    // Move entries for the categories the service does not know (code 38), in the order found.
    QVariantList moves;
    // The report of those moves shows no tip.
    bool suppressMoveTip = false;
    // Book ids (or entry numbers) skipped because their values were unusable.
    QStringList skipped;
};

class ShelfSync
{
public:
    ShelfSync(DefaultShelf &shelf, const QString &programFolder, const QString &userId);

    // The page's current category: new records start in it. They start with no reading rules: the
    // first download of such a book asks the service for its own address and rules.
    void setPageCategory(const QString &category) { m_pageCategory = category; }

    // Applies a shelf-list answer; the shelf is saved when anything merged.
    ShelfSyncOutcome apply(const QByteArray &answer);
    ShelfSyncOutcome apply(const ShelfListAnswer &answer);
    // The same merge a slice at a time, so that the window can draw and answer in between: begin, then
    // mergeSome until it answers true, then finish, which removes the books the list no longer names,
    // saves and gives the outcome. The answer must live until finish. begin answers false when there is
    // nothing to merge book by book; finish then gives the outcome at once.
    bool begin(const ShelfListAnswer &answer);
    bool mergeSome(int most);
    ShelfSyncOutcome finish();
    // The books of the list, and how many of them merged so far (0 before begin).
    int listedBooks() const { return static_cast<int>(m_offsets.size()); }
    int mergedBooks() const { return static_cast<int>(m_next); }
    // The same for an answer already parsed; an empty map is an answer that did not parse.
    ShelfSyncOutcome apply(const QVariantMap &root);

    // For a shelf that holds no books yet: the records the merge of this answer makes for the first
    // count books the shelf shows in the sort mode, made on a shelf of their own (nothing is stored),
    // with the categories they bring. Empty when the answer lists no more than count books. Only the
    // ids and times of the others are read.
    ShelfContent firstScreen(const ShelfListAnswer &answer, int sortMode, int count) const;
    ShelfContent firstScreen(const QVariantMap &root, int sortMode, int count) const;

private:
    // What the merge learnt so far: the ids listed and merged, and the move entries by category.
    struct Listed
    {
        QSet<QString> ids;
        QMap<QString, QVariantList> moves;
    };
    // Merges one listed book; false (nothing changed) when its values are unusable.
    bool mergeServerBook(const ListedBook &book, Listed &listed, bool keepLocalCategory);

    DefaultShelf &m_shelf;
    // The merge under way: the answer, where each of its books starts, the next to merge, what was learnt.
    const ShelfListAnswer *m_answer = nullptr;
    std::vector<int> m_offsets;
    size_t m_next = 0;
    Listed m_listed;
    ShelfSyncOutcome m_outcome;
    bool m_keepLocalCategory = false;
    QString m_programFolder;
    QString m_userId;
    QString m_pageCategory;
    // The user's records by book id while a list merges (a record without an owner matches any user).
    QHash<QString, QDomNamedNodeMap> m_records;
    bool m_indexed = false;
};
