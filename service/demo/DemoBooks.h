#pragma once

#include "tests/support/PdfBookWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

// The books of the demonstration library.
struct DemoQvbfBook
{
    const char *bookId;
    const char *title;
    const char *author;
    const char *press;
    const char *publishDate;
    QStringList paragraphs;
    unsigned coverColour;
};

// A container converted from a PDF the library writes itself.
struct DemoContainerBook
{
    const char *bookId;
    const char *title;
    const char *author;
    const char *press;
    const char *publishDate;
    pdfbook::Book pdf;
};

// A container converted from a real-world PDF of the samples folder, when that folder is given.
struct DemoSampleBook
{
    const char *bookId;
    const char *title;
    const char *pdfFile;
};

const QList<DemoQvbfBook> &DemoQvbfBooks();
const QList<DemoContainerBook> &DemoContainerBooks();
const QList<DemoSampleBook> &DemoSampleBooks();
