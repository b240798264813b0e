#pragma once

// The text size and theme of the book in the reading view: the font selector panel under the toolbar's
// button, the font class and theme class the pages are drawn with, and a theme applied to the page
// template and the area around the pages. For a paged book the selector's slider is the zoom.

#include <QObject>
#include <QRect>
#include <QString>

class CFontSelector;
class ReadWidget;

class ReadingFontsAndThemes : public QObject
{
    Q_OBJECT

public:
    explicit ReadingFontsAndThemes(ReadWidget &view);

    // Made when the book opens: a QVBF book's selector offers the themes and starts at its font class.
    void makeSelector(bool qvbf);
    CFontSelector *selector() const { return m_selector; }

    QString fontClass() const { return m_fontClass; }
    void setFontClass(const QString &fontClass) { m_fontClass = fontClass; }
    QString theme() const { return m_themeClass; }
    // The theme the book was last read in, before its pages are shown.
    void setTheme(const QString &themeClass);
    // The selector's size: the font index of a QVBF book, the zoom of a paged one; -1 before the book opens.
    int size() const;

    // The toolbar's font button (its geometry places the panel under it): shows or hides the panel.
    void togglePanel(QRect buttonGeometry);
    void changeSize(int index);
    void changeTheme(int index);

protected:
    // While the panel shows, Esc or a press outside it (and outside the toolbar, whose buttons decide for
    // themselves) closes it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closePanel();

    ReadWidget &m_view;
    CFontSelector *m_selector = nullptr;
    QString m_fontClass = QStringLiteral("font-default");
    QString m_themeClass = QStringLiteral("theme-default");
};
