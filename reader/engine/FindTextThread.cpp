/*
 * Runs one text search on a worker thread and emits the hits in a single signal at the end. A
 * setter stores the keyword and the source before start(); run tries a book copy first, then a
 * library, then the PDF sources. These members are shared without a lock, so no setter may be
 * called while the thread runs.
 */
#include "reader/engine/FindTextThread.h"

#include "reader/engine/EbookLibrary.h"
#include "reader/engine/TextSearch.h"

#include <memory>
#include <vector>

CFindTextThread::CFindTextThread(QObject *parent) : QThread(parent)
{
    // Queued connections need registered types to carry the results to another thread.
    qRegisterMetaType<SEARCHINFO>("SEARCHINFO");
    qRegisterMetaType<QList<SEARCHINFO>>("QList<SEARCHINFO>");
}

CFindTextThread::~CFindTextThread()
{
    // Waits for the search to finish, since run still uses the members; it does not cancel it.
    wait();
}

void CFindTextThread::setQvbfSearch(EbookLibrary *library, const QString &keyword, int pageCount)
{
    m_book.reset();
    m_library = library;
    m_keyword = keyword;
    m_keyword.remove(QLatin1Char('\n'));
    m_pageCount = pageCount;
}

void CFindTextThread::setPdfSearch(const QList<PdfDocument *> &documents, const QString &keyword, int totalPageCount,
                                   float zoom)
{
    m_book.reset();
    m_sources.clear();
    // A null document keeps its place as an empty source, so later parts do not shift.
    for (const PdfDocument *document : documents)
        m_sources.append(document ? document->source() : PdfSource());
    m_keyword = keyword;
    m_pageCount = totalPageCount;
    m_zoom = zoom;
}

void CFindTextThread::setBookSearch(const BookDocument &book, const QString &keyword)
{
    m_book = book.searchCopy();
    m_library = nullptr;
    m_sources.clear();
    m_keyword = keyword;
}

void CFindTextThread::run()
{
    QList<SEARCHINFO> results;
    if (m_book)
    {
        results = m_book->search(m_keyword);
        m_book.reset();
    }
    else if (m_library)
    {
        EbookLibrary *library = m_library;
        // Pages are read through the caller's own library object, which must stay alive until run
        // ends.
        results = searchQvbfBook([library](int page) { return library->pageText(page); }, m_pageCount, m_keyword);
        m_library = nullptr;
    }
    else
    {
        std::vector<std::unique_ptr<PdfDocument>> own;
        QList<PdfDocument *> parts;
        for (const PdfSource &source : m_sources)
        {
            // Opens separate documents for this thread; own keeps them alive while parts holds
            // bare pointers. An empty source becomes a null part.
            own.push_back(source.bytes || !source.path.isEmpty() ? PdfDocument::openSource(source) : nullptr);
            parts.append(own.back().get());
        }
        results = searchPdfParts(parts, m_keyword, m_pageCount);
    }
    emit signal_searchList(results);
}
