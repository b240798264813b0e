#pragma once

// The contents panel of the book in the reading view: filled once from the book's outline, shown and
// hidden by the toolbar's button, with the place read marked in it; a chosen entry turns the pages there.

#include "reader/view/Contents.h"

#include <QByteArray>
#include <QObject>

class Catalog;
class BookDocument;
class ReadWidget;

class ReadingContents : public QObject
{
    Q_OBJECT

public:
    // A QVBF book's outline comes from the book; a paged book's pages are read after the view opens,
    // so its outline comes from the file beside it.
    ReadingContents(ReadWidget &view, const BookDocument *book, const QString &path);

    // The library's C interface has a function of the same name: the class is named as a class.
    class Catalog *panel() const { return m_panel; }

    // The toolbar's contents button: shows the panel at the place read, or hides it when shown.
    void togglePanel();
    void hidePanel();

private:
    void goTo(Contents::CONTENTS entry);

    ReadWidget &m_view;
    class Catalog *m_panel = nullptr;
};
