#include "reader/engine/PdfBookDocument.h"

#include "reader/engine/PdfBookPageRenderer.h"
#include "reader/engine/PdfPage.h"
#include "reader/engine/TextSearch.h"

#include <QFile>

#include <algorithm>

std::unique_ptr<PdfBookDocument> PdfBookDocument::openFile(const QString &path, QString *error)
{
    PdfSource source;
    source.path = path;
    return openSources({source}, 0, path, error);
}

std::unique_ptr<PdfBookDocument> PdfBookDocument::openParts(const QList<PdfSource> &parts, int pageLimit,
                                                            const QString &bookPath)
{
    return openSources(parts, pageLimit, bookPath, nullptr);
}

std::unique_ptr<PdfBookDocument> PdfBookDocument::openSources(const QList<PdfSource> &sources, int pageLimit,
                                                              const QString &bookPath, QString *error)
{
    std::unique_ptr<PdfBookDocument> book(new PdfBookDocument);
    book->m_bookPath = bookPath;
    for (const PdfSource &source : sources)
    {
        std::unique_ptr<PdfDocument> part = PdfDocument::openSource(source, error);
        if (part)
            book->addPart(std::move(part), pageLimit);
    }
    if (book->m_parts.empty())
        return nullptr;
    return book;
}

void PdfBookDocument::addPart(std::unique_ptr<PdfDocument> part, int pageLimit)
{
    const int partIndex = static_cast<int>(m_parts.size());
    const int count = std::max(part->pageCount(), 0);
    for (int i = 0; i < count && (pageLimit <= 0 || m_places.size() < pageLimit); ++i)
        m_places.append({partIndex, i});
    m_parts.push_back(std::move(part));
}

QPair<int, int> PdfBookDocument::partOfPage(int page) const
{
    if (page < 0 || page >= m_places.size())
        return {-1, -1};
    return m_places[page];
}

const PdfDocument *PdfBookDocument::part(int index) const
{
    return index >= 0 && index < partCount() ? m_parts[static_cast<size_t>(index)].get() : nullptr;
}

QRectF PdfBookDocument::pageSize(int page) const
{
    const QPair<int, int> place = partOfPage(page);
    return place.first < 0 ? QRectF() : m_parts[static_cast<size_t>(place.first)]->pageSize(place.second);
}

QString PdfBookDocument::pageText(int page) const
{
    QList<QRectF> boxes;
    return pageText(page, boxes);
}

QString PdfBookDocument::pageText(int page, QList<QRectF> &boxes) const
{
    const QPair<int, int> place = partOfPage(page);
    return place.first < 0 ? QString() : m_parts[static_cast<size_t>(place.first)]->pageText(place.second, boxes);
}

std::unique_ptr<BookPage> PdfBookDocument::page(int page) const
{
    const QPair<int, int> place = partOfPage(page);
    return place.first < 0 ? nullptr : m_parts[static_cast<size_t>(place.first)]->page(place.second);
}

std::unique_ptr<PageRenderer> PdfBookDocument::pageRenderer() const
{
    return std::make_unique<PdfBookPageRenderer>(sources(), m_places);
}

QByteArray PdfBookDocument::outline() const
{
    return outlineBeside(m_bookPath);
}

QByteArray PdfBookDocument::outlineBeside(const QString &bookPath)
{
    // The service delivers it as the ".dat" file of the book's name.
    const int dot = bookPath.lastIndexOf(QLatin1Char('.'));
    QFile file((dot < 0 ? bookPath : bookPath.left(dot)) + QStringLiteral(".dat"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<SEARCHINFO> PdfBookDocument::search(const QString &keyword) const
{
    QList<SEARCHINFO> hits;
    for (int page = 0; page < pageCount(); ++page)
    {
        QList<QRectF> boxes;
        const QString text = pageText(page, boxes);
        hits.append(searchPdfPage(text, boxes, keyword, page));
    }
    return hits;
}

QList<PdfSource> PdfBookDocument::sources() const
{
    QList<PdfSource> sources;
    for (const std::unique_ptr<PdfDocument> &part : m_parts)
        sources.append(part->source());
    return sources;
}

std::unique_ptr<BookDocument> PdfBookDocument::searchCopy() const
{
    return openSources(sources(), pageCount(), m_bookPath, nullptr);
}

BookPlace PdfBookDocument::placeOfPage(int page) const
{
    BookPlace place;
    if (page >= 0 && page < pageCount())
    {
        place.page = page;
        place.box = pageSize(page);
    }
    return place;
}

int PdfBookDocument::pageOfPlace(const BookPlace &place) const
{
    return place.page >= 0 && place.page < pageCount() ? place.page : -1;
}
