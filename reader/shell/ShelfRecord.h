#pragma once

// Shelf book records: building a new record with its attributes in the order the shelf keeps them,
// which records the shelf page shows, where a re-shown shelf entry goes, and where a service book's file lies.

#include "reader/data/ShelfBook.h"
#include "reader/shell/ServiceBookInfo.h"

#include <QDomNamedNodeMap>
#include <QString>
#include <QVariantMap>

class DefaultShelf;

// What a new record is made of besides its fixed start values.
struct NewShelfRecord
{
    QString filePath;
    QString cover;
    QString name;
    QString fileSize;
    bool local = false;
    // The category the page shows; "全部分类" stores "未分类".
    QString category;
    QString userId;
    // Service books only: the reading-rule attributes (ruleAttributes) and the book's information.
    QVariantMap rules;
    ServiceBookInfo info;
};

// A new book with its start values.
ShelfBook newShelfBook(const NewShelfRecord &record);
// The stored record of a new book, every attribute in the shelf's order; not yet on any shelf.
QDomNamedNodeMap makeShelfRecord(const NewShelfRecord &record);

// Which records the page shows.
struct ShelfFilter
{
    QString userId;
    // Case-sensitive; empty shows all.
    QString search;
    // Shows records outside the user's selection too, unless they are withdrawn.
    bool all = false;

    // The record passes: it is the user's (or an unowned local import), selected or readable, and its
    // title or author holds the search text.
    bool shows(const ShelfBook &book, bool userBook) const;
};

// Where a re-shown shelf entry goes after its record changed.
enum class TilePlacement
{
    Top,
    End,
    InPlace,
};
// By path the reading-time sorts (0 newest first, 1 oldest first) move the shelf entry; by id the
// addition-time sorts (2, 3) do; the other sorts refill it in place.
TilePlacement tilePlacement(bool byPath, int sortMode);

// The file suffix of a service book by its file type: 0 "ebk", 1 "qvbf.prev", other "epub".
QString bookSuffix(int fileType);
// "<program folder>/books/<user>/<book>/<book>.<suffix>" with native separators; empty when the user
// id or book id could leave its folder.
QString serviceBookPath(const QString &programFolder, const QString &userId, const QString &bookId, int fileType);

// The category of a service book: its class name, or, for no class ("", "书架", "全部分类"), the
// local record's category when local categories are kept and it has one, else "未分类".
QString mergedCategory(const QString &className, const QString &localCategory, bool keepLocalCategory);
// True when the service's class name stands for no category.
bool isNoClassName(const QString &className);

// A category name from the service that can be stored: not empty, no control characters, no path
// separators, at most 64 characters.
bool isAcceptableCategory(const QString &name);
