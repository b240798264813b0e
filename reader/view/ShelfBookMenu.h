#pragma once

// What a right click on a shelf entry offers: deleting the book (asked first, with the choice of
// deleting its file only for a PDF; other books always lose their files) and moving it to a category,
// "未分类" among them, so that a book can be taken out of every category again.

#include "reader/data/ShelfBook.h"

#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

struct ShelfBookMenuActions
{
    std::function<void(bool deleteFiles)> deleteBook;
    // The index of a user category, or kUnclassifiedIndex for the books without one.
    std::function<void(int classifyIndex)> moveBook;
};

// The category index that stands for "未分类", which the category tree does not show.
constexpr int kUnclassifiedIndex = -1;

// The menu, parented to parent; the caller pops it up and owns it.
QMenu *shelfBookMenu(QWidget *parent, const QStringList &classifyNames, const ShelfBookMenuActions &actions);
// Asks whether to delete the book; true when the user confirmed, with the file choice in deleteFiles.
bool askDeleteShelfBook(QWidget *parent, const ShelfBook &book, bool &deleteFiles);
