#pragma once

// One page column or two in the reading view: the mode the book was last read in, and the toolbar's
// switch between them, which the surface carries out on the page columns. Two columns of a QVBF book
// take the side bar's room.

#include <QObject>

class ReadWidget;

class ReadingPageMode : public QObject
{
    Q_OBJECT

public:
    explicit ReadingPageMode(ReadWidget &view);

    bool isDouble() const { return m_double; }
    int columns() const { return m_double ? 2 : 1; }

    // The mode the book was last read in; with update the side bar gives way to two columns, or comes
    // back from them where the surface hid it.
    void restore(bool doublePage, bool update);
    // The toolbar's switch: the panels close and the pages are laid out again in the new mode.
    void switchTo(bool doublePage);

private:
    ReadWidget &m_view;
    bool m_double = false;
};
