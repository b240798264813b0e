#pragma once

// Searches a whole book for a keyword on its own thread and reports every hit at once through the queued
// signal signal_searchList. PDF parts are read through documents the thread opens itself on the same
// files or bytes, because a MuPDF context must never be used by two threads at once and the GUI thread
// keeps rendering the reader's own documents meanwhile.

#include "reader/engine/BookDocument.h"
#include "reader/engine/PdfDocument.h"
#include "reader/engine/SearchInfo.h"

#include <QList>
#include <QString>
#include <QThread>

#include <memory>

class EbookLibrary;

class CFindTextThread : public QThread
{
    Q_OBJECT

public:
    explicit CFindTextThread(QObject *parent = nullptr);
    ~CFindTextThread() override;

    // A QVBF search over the pages of the library's current pagination; the keyword loses its line feeds.
    // The owner keeps the book and its pagination unchanged until the search has ended.
    void setQvbfSearch(EbookLibrary *library, const QString &keyword, int pageCount);
    // A PDF search over the parts, in order. Only where the documents come from is taken here: the owner
    // keeps memory-held parts alive until the search has ended.
    void setPdfSearch(const QList<PdfDocument *> &documents, const QString &keyword, int totalPageCount, float zoom);
    // A search of a whole book, through a copy of it that this thread may use; the owner keeps the book
    // unchanged until the search has ended.
    void setBookSearch(const BookDocument &book, const QString &keyword);

signals:
    void signal_searchList(QList<SEARCHINFO> results);

protected:
    void run() override;

private:
    std::unique_ptr<BookDocument> m_book;
    QList<PdfSource> m_sources;
    EbookLibrary *m_library = nullptr;
    QString m_keyword;
    int m_pageCount = 0;
    float m_zoom = 1.0f;
};
