#pragma once

// A QVBF book through the e-book library: its pages are the library's current layout, made by layOut
// for the view's page size and presets, and its places are paragraph and character positions, which
// stay valid across layouts.

#include "reader/engine/BookDocument.h"

#include <QPair>
#include <QList>
#include <QSize>

class EbookLibrary;

class QvbfBookDocument : public BookDocument
{
public:
    // The library object is not owned and stays open on the book while this document is used.
    explicit QvbfBookDocument(EbookLibrary *library);

    // Opens the book again and lays it out for the page size, with the text as measured per preset (in
    // preset order; the library's own measures for presets not given). The page count, or -1 when the
    // book has no paragraphs or cannot be laid out (then the document has no pages).
    int layOut(const QString &bookId, int width, int height, const QList<TextMeasures> &presets = {}) override;
    // Takes the layout the library holds now, of the given page count.
    void adoptLayout(int pageCount);
    int paragraphCount() const override { return m_paragraphCount; }
    const QList<QPair<int, int>> &pageStarts() const override { return m_pageStarts; }
    QString pageHtml(int page) const override;
    // A picture the pages refer to by its index, and the page size the pictures are fitted into.
    QByteArray imageData(int image) const override;
    QSize laidOutSize() const override;

    bool reflows() const override { return true; }
    int pageCount() const override { return m_pageStarts.size(); }
    QRectF pageSize(int) const override { return QRectF(); }
    QString pageText(int page) const override;
    QByteArray outline() const override;
    QList<SEARCHINFO> search(const QString &keyword) const override;
    std::unique_ptr<BookDocument> searchCopy() const override;
    BookPlace placeOfPage(int page) const override;
    int pageOfPlace(const BookPlace &place) const override;

private:
    EbookLibrary *m_library = nullptr;
    int m_paragraphCount = -1;
    QList<QPair<int, int>> m_pageStarts; // paragraph and character each page starts at
};
