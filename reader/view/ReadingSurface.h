#pragma once

// What the reading view does differently for a reflowing book (page columns it lays out itself) and
// for a paged book (the PDF area, which draws its own pages and marks): the view keeps the side bar,
// the panels and the bubble, and hands every step that depends on how the pages are shown to its
// surface. The surfaces reach the view only through its public interface.

#include "reader/view/Contents.h"

#include <QDomNamedNodeMap>
#include <QPoint>
#include <QString>

#include <optional>

class BookDocument;
class Catalog;
class QObject;
class ReadWidget;

class ReadingSurface
{
public:
    enum class PageCommand
    {
        Home,
        Previous,
        Next,
        End,
    };

    explicit ReadingSurface(ReadWidget &view) : m_view(view) {}
    virtual ~ReadingSurface() = default;
    ReadingSurface(const ReadingSurface &) = delete;
    ReadingSurface &operator=(const ReadingSurface &) = delete;

    // The book the surface shows; null while a paged book's pages are not yet read.
    virtual const BookDocument *book() const = 0;

    // Selection, underlines and notes started from the bubble.
    virtual void select(const QString &text, QPoint point, bool paragraphStart, QObject *page) = 0;
    // What a copy puts on the clipboard; nothing when the selection is not worth copying.
    virtual std::optional<QString> copiedText(const QString &selected, bool paragraphStart) const = 0;
    virtual void underlineSelection() = 0;
    virtual void colourSelection(const QString &colour, const QString &note) = 0;
    // Where the note editor opens from, in the surface's own coordinates.
    virtual QPoint bubbleOrigin() const = 0;
    // Whether the note the bubble shows is one the surface can change.
    virtual bool knowsBubbleNote() const = 0;
    virtual void submitNote(const QString &text) = 0;
    virtual void deleteBubbleNote() = 0;

    // The two mark panels.
    virtual void goToRecord(bool bookmarks, const QString &key) = 0;
    virtual void deleteBookmark(const QDomNamedNodeMap &record) = 0;
    // Removes an underline or note record from the book's notes; false when the record names no place.
    virtual bool removeNoteRecord(const QDomNamedNodeMap &record) = 0;
    // The shown pages take the marks as they are now.
    virtual void redrawMarks() = 0;
    // The shown pages are laid out again (the selection goes); nothing for pages that keep their own layout.
    virtual void reloadPages() = 0;
    // After the marks were loaded again: the changed marks shown and the position read elsewhere offered.
    virtual void offerLastPosition(bool marksChanged) = 0;

    // Navigation.
    virtual void turnPage(PageCommand command) = 0;
    virtual void wheel(int delta) = 0;
    virtual void goToContentsEntry(const Contents::CONTENTS &entry) = 0;
    virtual void goToSearchResult() = 0;
    virtual void markCatalogPlace(class Catalog &catalog) const = 0;
    virtual void searchStarted() = 0;
    virtual void searchFoundNothing() = 0;

    // Text size, page mode and the side bar.
    virtual QPoint fontSelectorShift() const = 0;
    virtual void changeTextSize(int index) = 0;
    // Arranges the surface for one or two pages; true when the shown pages must then be laid out again.
    virtual bool applyPageMode(bool doublePage) = 0;
    virtual bool hidesSideBarInDoublePage() const = 0;
    virtual void showSideBar() = 0;

protected:
    ReadWidget &m_view;
};
