#pragma once

// What a PdfDocument holds: its own MuPDF context and document, the page objects found by walking the page
// tree, and the pages loaded through it, whose MuPDF objects must go before the context does.

#include "Platform/PdfMemoryCeiling.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

struct PdfPageData;

struct PdfDocumentData
{
    PdfDocumentData() = default;
    ~PdfDocumentData();
    PdfDocumentData(const PdfDocumentData &) = delete;
    PdfDocumentData &operator=(const PdfDocumentData &) = delete;

    // The most the engine takes for this document; it outlives the context, dropped first.
    pdfdraw::MemoryCeiling memory;
    fz_context *context = nullptr;
    fz_document *document = nullptr;
    unsigned char noFill = 0;
    int background[4] = {-1, -1, -1, -1}; // blue, green, red, alpha; -1 in any of them means white
    QList<pdf_obj *> pageObjects;         // each held with pdf_keep_obj
    QList<PdfPageData *> openPages;
    // Pages that once took longer than the page deadline to load, or needed more memory than the
    // ceiling leaves: not tried again.
    QSet<int> tooSlowPages;

    // Where the document came from, so that another thread can open a document of its own on it.
    QString path;
    const unsigned char *bytes = nullptr;
    size_t length = 0;
};
