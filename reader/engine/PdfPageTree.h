#pragma once

// The document's own walk of the page tree and the page attributes read from it.

#include <QList>
#include <QRectF>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

// Appends a kept reference to every page object in tree order. Throws MuPdfError on a cycle in the tree
// or when it holds more pages than the root announces; no object stays marked.
void walkPageTree(fz_context *ctx, pdf_document *document, QList<pdf_obj *> &pageObjects);

// The page's size in points from its inherited MediaBox and CropBox and its UserUnit.
QRectF pdfPageSize(fz_context *ctx, pdf_obj *pageObject, int index);
