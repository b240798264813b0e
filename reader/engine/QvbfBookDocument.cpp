/*
 * Answers page and place requests of a reflowing book from the layout its library holds. layOut
 * sets the presets, reopens the book, sets the page size and has the library paginate; adoptLayout
 * then copies where each page starts. That list of starts is the shared state: its length is the
 * page count, it bounds the page numbers that reach the library, and it converts between pages and
 * places. Until a layout has been adopted it is empty, so page requests give empty results.
 */
#include "reader/engine/QvbfBookDocument.h"

#include "reader/engine/EbookLibrary.h"
#include "reader/engine/TextSearch.h"

#include <QTextCodec>

#include <algorithm>

QvbfBookDocument::QvbfBookDocument(EbookLibrary *library) : m_library(library)
{
}

int QvbfBookDocument::layOut(const QString &bookId, int width, int height, const QList<TextMeasures> &presets)
{
    // Emptied before anything can fail, so an early return leaves the document with zero pages
    // instead of the starts of the previous layout.
    m_pageStarts.clear();
    if (!m_library)
        return -1;
    // Presets beyond kPresetCount are ignored.
    for (int preset = 0; preset < std::min<int>(presets.size(), EbookLibrary::kPresetCount); ++preset)
    {
        const TextMeasures &text = presets[preset];
        m_library->setLayoutPreset(text.chineseWidth, text.chineseHeight, text.latinWidth, text.latinHeight,
                                   text.lineHeight, preset);
    }
    m_library->closeBook();
    m_library->open(bookId);
    m_paragraphCount = m_library->paragraphCount();
    if (m_paragraphCount == -1)
        return -1;
    m_library->setPageSize(width, height);
    const int count = m_library->paginate();
    if (count <= 0)
        return count;
    adoptLayout(count);
    return count;
}

void QvbfBookDocument::adoptLayout(int pageCount)
{
    m_pageStarts.clear();
    for (int page = 0; m_library && page < pageCount; ++page)
    {
        int paragraph = 0;
        int character = 0;
        m_library->pageInfo(page, paragraph, character);
        m_pageStarts.append({paragraph, character});
    }
}

QString QvbfBookDocument::pageHtml(int page) const
{
    return m_library && page >= 0 && page < pageCount() ? m_library->pageHtml(page) : QString();
}

QByteArray QvbfBookDocument::imageData(int image) const
{
    return m_library ? m_library->imageData(image) : QByteArray();
}

QSize QvbfBookDocument::laidOutSize() const
{
    return m_library ? m_library->pageSize() : QSize();
}

QString QvbfBookDocument::pageText(int page) const
{
    return m_library && page >= 0 && page < pageCount() ? m_library->pageText(page) : QString();
}

QByteArray QvbfBookDocument::outline() const
{
    if (!m_library)
        return QByteArray();
    // The library keeps the table of contents in the system code page.
    const QByteArray local = m_library->catalog();
    // The outline leaves here as UTF-8; when Qt has no GB18030 codec, the library's bytes are
    // passed on unconverted.
    QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return codec ? codec->toUnicode(local).toUtf8() : local;
}

QList<SEARCHINFO> QvbfBookDocument::search(const QString &keyword) const
{
    // Page texts are searched with their line breaks removed, so a keyword that kept a line feed
    // could never match.
    QString plain = keyword;
    plain.remove(QLatin1Char('\n'));
    return searchQvbfBook([this](int page) { return pageText(page); }, pageCount(), plain);
}

std::unique_ptr<BookDocument> QvbfBookDocument::searchCopy() const
{
    // The library locks each book itself, so another thread may read the same layout.
    auto copy = std::make_unique<QvbfBookDocument>(m_library);
    copy->m_paragraphCount = m_paragraphCount;
    copy->m_pageStarts = m_pageStarts;
    return copy;
}

BookPlace QvbfBookDocument::placeOfPage(int page) const
{
    BookPlace place;
    if (page < 0 || page >= pageCount())
        return place;
    place.page = page;
    place.paragraph = m_pageStarts[page].first;
    place.character = m_pageStarts[page].second;
    return place;
}

int QvbfBookDocument::pageOfPlace(const BookPlace &place) const
{
    if (place.paragraph < 0 || m_pageStarts.isEmpty())
        return -1;
    // Pairs compare by paragraph first, then by character, and the loop relies on the starts being
    // in ascending order. With pages starting at (0,0), (2,0) and (2,150), the place (2,100) gives
    // page 1 and (2,150) gives page 2. A negative character counts as 0.
    const QPair<int, int> wanted(place.paragraph, std::max(place.character, 0));
    int found = -1;
    for (int page = 0; page < m_pageStarts.size() && m_pageStarts[page] <= wanted; ++page)
        found = page;
    // A place before the first page's start goes to page 0; -1 is kept for a negative paragraph or
    // a document without pages.
    return found < 0 ? 0 : found;
}
