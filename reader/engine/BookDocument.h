#pragma once

// One book as the reading views see it, whatever its format: how many pages it has now, what a page
// says, its table of contents, every hit of a keyword, and where a page starts in the book's own
// coordinates (the place marks are kept in, which outlives a new layout). A PDF book has fixed pages;
// a QVBF book's pages come from laying it out for the view, so its page count changes with the layout.

#include "reader/engine/BookPage.h"
#include "reader/engine/PageRenderer.h"
#include "reader/engine/SearchInfo.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

// A place in a book: a PDF book's 0-based page and a box in that page's points, or the paragraph and
// character a QVBF text position stands at.
struct BookPlace
{
    int page = -1;
    QRectF box;
    int paragraph = -1;
    int character = -1;
};

class BookDocument
{
public:
    // How a layout preset's text comes out where the pages are shown, in pixels. The presets are the
    // heading levels 1 to 5 and then the other paragraphs.
    struct TextMeasures
    {
        int chineseWidth = 0;
        int chineseHeight = 0;
        int latinWidth = 0;
        int latinHeight = 0;
        int lineHeight = 0;
    };

    virtual ~BookDocument() = default;

    // Whether the pages follow the view's size (then the reflowing view shows it, else the paged one).
    virtual bool reflows() const = 0;
    virtual int pageCount() const = 0;
    // A page's size in points; empty where the view decides it.
    virtual QRectF pageSize(int page) const = 0;
    virtual QString pageText(int page) const = 0;
    // The table of contents as the catalogue panel reads it (UTF-8); empty when the book has none.
    virtual QByteArray outline() const = 0;
    // Every hit, page by page. Runs on the calling thread; see searchCopy for another thread.
    virtual QList<SEARCHINFO> search(const QString &keyword) const = 0;
    // A document over the same book that another thread may search while this one keeps being used;
    // null when none can be made.
    virtual std::unique_ptr<BookDocument> searchCopy() const = 0;
    // Where the page starts in the book's own coordinates, and the page that holds a place (-1: none).
    virtual BookPlace placeOfPage(int page) const = 0;
    virtual int pageOfPlace(const BookPlace &place) const = 0;

    // Lays a reflowing book out for the view's page size and text measures; the page count, or -1 when
    // it cannot be laid out. Fixed pages ignore the view and keep their count.
    virtual int layOut(const QString & /*bookId*/, int /*width*/, int /*height*/,
                       const QList<TextMeasures> & /*presets*/)
    {
        return pageCount();
    }
    // How many paragraphs the text has; -1 where the book is not kept as paragraphs.
    virtual int paragraphCount() const { return -1; }
    // The paragraph and character each page starts at; empty where pages are not cut from paragraphs.
    virtual const QList<QPair<int, int>> &pageStarts() const
    {
        static const QList<QPair<int, int>> none;
        return none;
    }
    // A page as markup the view draws, the pictures it refers to by index, and the size they are fitted
    // into; empty where the pages are drawn as pictures.
    virtual QString pageHtml(int /*page*/) const { return QString(); }
    virtual QByteArray imageData(int /*image*/) const { return QByteArray(); }
    virtual QSize laidOutSize() const { return QSize(); }

    // A page loaded for display, and a renderer that draws pages on a thread of its own; null where the
    // view draws the pages itself from their markup. The renderer reads the book's files and bytes: it
    // goes before the document.
    virtual std::unique_ptr<BookPage> page(int /*page*/) const { return nullptr; }
    virtual std::unique_ptr<PageRenderer> pageRenderer() const { return nullptr; }
};
