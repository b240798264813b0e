/*
 * Shortens title, author and publisher for display, each to its own limit, leaving the book record
 * unchanged.
 */
#include "reader/view/ShelfEntry.h"

#include "reader/common/UiText.h"

QString ShelfEntry::elidedTitle() const
{
    return elideText(12, book.name, 115);
}

QString ShelfEntry::elidedAuthor() const
{
    return elideText(10, book.author, 138);
}

QString ShelfEntry::elidedPublisher() const
{
    return elideText(10, book.publisher, 127);
}
