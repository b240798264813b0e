#pragma once

// The title and author a PDF file states about itself (its document information), for naming a book
// imported from it. Empty texts when the file states none or cannot be read.

#include <QString>

struct PdfTitleAuthor
{
    QString title;
    QString author;
};

PdfTitleAuthor readPdfTitleAuthor(const QString &path);
