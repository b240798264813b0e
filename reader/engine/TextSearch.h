#pragma once

// The search rules of the book search, free of threads and widgets: where a keyword matches in a page's
// text and what each hit shows.

#include "reader/engine/SearchInfo.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class PdfDocument;

// Matches taken one after another, each search starting behind the previous match; never more than the
// number of (possibly overlapping) occurrences. Case-sensitive; an empty keyword matches nothing.
QList<int> findMatches(const QString &text, const QString &keyword);

// The hits of one QVBF page. The text is searched with its spaces and line breaks removed; the snippets
// keep the blanks between Latin words.
QList<SEARCHINFO> searchQvbfPage(const QString &pageText, const QString &keyword, int page);

// The hits of one PDF page, with the boxes of the matched characters.
QList<SEARCHINFO> searchPdfPage(const QString &pageText, const QList<QRectF> &boxes, const QString &keyword, int page);

// Every hit of a QVBF book, page by page.
QList<SEARCHINFO> searchQvbfBook(const std::function<QString(int)> &pageText, int pageCount, const QString &keyword);

// Every hit of a PDF book made of parts: part d's page j is book page d * (pages of the first part) + j;
// no page at or beyond totalPageCount is searched.
QList<SEARCHINFO> searchPdfParts(const QList<PdfDocument *> &parts, const QString &keyword, int totalPageCount);
