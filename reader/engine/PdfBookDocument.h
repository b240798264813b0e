#pragma once

// A PDF book: one plain PDF file, or the PDF parts of an e-book container read as one document whose
// pages are the parts' pages in order. Book page numbers are 0-based over all parts.

#include "reader/engine/BookDocument.h"
#include "reader/engine/PdfDocument.h"

#include <QPair>
#include <QVector>

#include <memory>
#include <vector>

class PdfBookDocument : public BookDocument
{
public:
    // Null when the file cannot be opened (the reason goes to error when given).
    static std::unique_ptr<PdfBookDocument> openFile(const QString &path, QString *error = nullptr);
    // The parts in order; a part that does not open is left out. The bytes must stay alive and unchanged
    // until the document is destroyed. No page at or beyond pageLimit is kept (0: no limit). The book's
    // path only serves the table of contents beside it.
    static std::unique_ptr<PdfBookDocument> openParts(const QList<PdfSource> &parts, int pageLimit,
                                                      const QString &bookPath);
    static std::unique_ptr<PdfBookDocument> openSources(const QList<PdfSource> &sources, int pageLimit,
                                                        const QString &bookPath, QString *error);

    bool reflows() const override { return false; }
    int pageCount() const override { return m_places.size(); }
    QRectF pageSize(int page) const override;
    QString pageText(int page) const override;
    QByteArray outline() const override;
    // The table of contents delivered beside a PDF book's file (UTF-8); empty when there is none.
    static QByteArray outlineBeside(const QString &bookPath);
    QList<SEARCHINFO> search(const QString &keyword) const override;
    std::unique_ptr<BookDocument> searchCopy() const override;
    BookPlace placeOfPage(int page) const override;
    int pageOfPlace(const BookPlace &place) const override;

    // The page's text with one box per character.
    QString pageText(int page, QList<QRectF> &boxes) const;
    // The loaded page, or null for a page outside the book.
    std::unique_ptr<BookPage> page(int page) const override;
    // Draws on its own copies of the parts (see PdfPageRenderer).
    std::unique_ptr<PageRenderer> pageRenderer() const override;
    // The part and the index in it of a book page; -1, -1 outside the book.
    QPair<int, int> partOfPage(int page) const;
    // Where each part's bytes come from, in part order (for threads that open their own copies).
    QList<PdfSource> sources() const;
    int partCount() const { return static_cast<int>(m_parts.size()); }
    const PdfDocument *part(int index) const;
    QString bookPath() const { return m_bookPath; }

private:
    PdfBookDocument() = default;
    void addPart(std::unique_ptr<PdfDocument> part, int pageLimit);

    std::vector<std::unique_ptr<PdfDocument>> m_parts;
    QVector<QPair<int, int>> m_places; // part and index in it, per book page
    QString m_bookPath;
};
