#pragma once

// What the reading view needs from the PDF area that shows a PDF book's pages: the page labels find,
// draw and remove the underlines themselves, so the view's bubble, note and panel actions for a PDF
// book are carried out through these calls. Some of them answer at once, which a signal cannot.

#include <QPoint>
#include <QRect>
#include <QString>

class QObject;

// The note record an underline wrote: its START and END texts, and whether the note file took it.
struct PdfMarkWrite
{
    QString start;
    QString end;
    bool saved = true;
};

class PdfMarkHost
{
public:
    virtual ~PdfMarkHost() = default;

    // Makes the sending page the selected one and maps the point into the area; (-1, -1) for other senders.
    virtual QPoint selectionPoint(const QPoint &point, QObject *sender) = 0;
    // The note text under the pointer of the sending page; false when there is none.
    virtual bool noteTextAt(QObject *sender, QString &text) = 0;
    virtual void clearPageHighlights() = 0;
    // Underlines the selected page's selection, or changes the note under the pointer.
    virtual PdfMarkWrite markPdfSelection(const QString &colour, const QString &note) = 0;
    // Removes the note under the selected page's pointer and gives back its marked text.
    virtual QString takeSelectedNote() = 0;
    virtual void unmarkPage(int pageIndex) = 0;
    virtual void goToPageNumber(int number) = 0;
    virtual void goToPageIndex(int pageIndex) = 0;
    virtual QRect pageAreaRect() const = 0;
};
