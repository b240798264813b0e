#pragma once

// The underlines and notes of the book in the reading view: their list panel and records, turning to or
// deleting the mark of a row, and on a shown QVBF page the underlines drawn and the note icons placed
// where the page script reports them. The bubble that makes and changes marks is the view's.

#include "reader/view/QvbfMarkRules.h"

#include <QDomNamedNodeMap>
#include <QList>
#include <QObject>
#include <QPointer>

class MarkList;
class MyWebView;
class QLabel;
class QWebFrame;
class ReadWidget;

class ReadingNotes : public QObject
{
    Q_OBJECT

public:
    // A note icon on a QVBF page (positions in page-view pixels as the page script reports them).
    struct NoteIcon
    {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
        int height = 0;
        QString note;
        QString key;
    };

    explicit ReadingNotes(ReadWidget &view);

    MarkList *list() const { return m_list; }
    const QList<QDomNamedNodeMap> &records() const { return m_records; }
    const QList<NoteIcon> &icons() const { return m_icons; }
    const QList<QPointer<QLabel>> &iconLabels() const { return m_iconLabels; }

    // The toolbar's notes button: shows the filled panel, or hides it when shown.
    void togglePanel();
    // Reads the records again, without refilling the panel.
    const QList<QDomNamedNodeMap> &reread();
    // Deletes the mark of a row (a note after the reader agrees) and redraws the pages.
    void remove(int row);

    // Draws the underlines and note icons of the records on the page shown in a column.
    void applyToPage(QWebFrame *frame, int column);
    void addIcon(const qvbfmarks::NoteRect &rect, const QString &note, const QString &color, QWebFrame *frame);
    // The page views went: so did their icons.
    void clearIcons();

private:
    void highlight(MyWebView *view, const qvbfmarks::TextSpan &span, const QDomNamedNodeMap &record);
    void placeIcons(QWebFrame *frame);
    bool rememberIcon(const NoteIcon &entry);
    void goTo(int row);

    ReadWidget &m_view;
    MarkList *m_list = nullptr;
    QList<QDomNamedNodeMap> m_records;
    QList<NoteIcon> m_icons;
    QList<QPointer<QLabel>> m_iconLabels;
};
