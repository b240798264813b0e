#pragma once

// The bar across the top of the main window while a book is read: back to the shelf, the panel buttons
// (catalogue, bookmarks, notes, font), the single/double page switch, page navigation with the page
// field and the page count, and the search line. It only turns presses into signals.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SearchLine;

class CToolBar : public QWidget
{
    Q_OBJECT

public:
    explicit CToolBar(QWidget *parent = nullptr);
    ~CToolBar() override;

    void setPageText(const QString &text);
    int pageNumber() const;
    void setPageCount(int count);
    // Unchecks every checked panel button but the given one (all of them for null).
    void uncheckOthers(QPushButton *keep = nullptr);
    void setPageModeIcon(bool doublePage);
    void hideSearch(bool keepText);
    void setBookFormat(const QString &format);
    void reset();
    SearchLine *searchLine() const { return m_search; }

    QLineEdit *pageField() const { return m_pageField; }
    QLabel *pageCountLabel() const { return m_pageCount; }
    QPushButton *catalogButton() const { return m_catalog; }
    QPushButton *markButton() const { return m_mark; }
    QPushButton *noteButton() const { return m_note; }
    QPushButton *fontButton() const { return m_font; }
    QToolButton *switcher() const { return m_switcher; }
    QToolButton *nextButton() const { return m_next; }

signals:
    void signal_back();
    void signal_cat();
    void signal_mark();
    void signal_note();
    void signal_font(QRect geometry);
    void signal_single(bool doublePage);
    void signal_previous();
    void signal_next();
    void signal_home();
    void signal_end();
    void signal_page(int page);

public slots:
    void on_back_slot();
    void on_home_slot();
    void on_previous_slot();
    void on_next_slot();
    void on_end_slot();
    void on_catalog_slot();
    void on_mark_slot();
    void on_note_slot();
    void on_font_slot();
    void on_switcher_slot();
    void on_returnPressed_slot();
    void on_page_slot(int page);
    void on_switchStatus_slot(bool doublePage);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *navigationButton(const QString &picture, int width);
    QPushButton *panelButton(const QString &name);
    void stylePanelButton(QPushButton *button, const QString &name);

    QPushButton *m_back = nullptr;
    SearchLine *m_search = nullptr;
    QToolButton *m_home = nullptr;
    QToolButton *m_previous = nullptr;
    QLineEdit *m_pageField = nullptr;
    QLabel *m_pageCount = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_end = nullptr;
    QPushButton *m_catalog = nullptr;
    QPushButton *m_mark = nullptr;
    QPushButton *m_note = nullptr;
    QPushButton *m_font = nullptr;
    QToolButton *m_switcher = nullptr;
    QWidget *m_navigation = nullptr;
};
