#pragma once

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

struct DemoContainerBook
{
    const char *bookId;
    const char *title;
    const char *author;
    const char *press;
    const char *publishDate;
    const char *pdfFile;
};

const QList<DemoQvbfBook> &DemoQvbfBooks();
const QList<DemoContainerBook> &DemoContainerBooks();
