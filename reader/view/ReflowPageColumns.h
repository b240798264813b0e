#pragma once

// The page columns of a laid-out (QVBF) book in the reading view: one or two page views over the page
// template, each under a header of the chapter title, the bookmark button and a rule. The columns
// measure the template's text for the book's layout and draw each page from the book's page markup
// and pictures; where the reader is in the book stays the view's. A paged book keeps only the first
// column's layout, which its own page view fills.

#include "reader/engine/BookDocument.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <array>

class MyWebView;
class QFrame;
class QLabel;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWebFrame;
class QWidget;
class ReadWidget;

class ReflowPageColumns : public QObject
{
    Q_OBJECT

public:
    static constexpr int kColumns = 2;

    // Builds both columns' layouts and headers into the page area.
    ReflowPageColumns(ReadWidget &view, QWidget *pageArea);

    QVBoxLayout *layout(int column) const { return m_columns[index(column)].layout; }
    MyWebView *pageView(int column) const { return m_columns[index(column)].view; }
    QLabel *chapterLabel(int column) const { return m_columns[index(column)].title; }
    QToolButton *markButton(int column) const { return m_columns[index(column)].markButton; }
    // The frame of a column's page view; null without its page view.
    QWebFrame *frameOf(int column) const;
    QString templateAddress() const { return m_templateAddress; }

    // Puts fresh page views over the page template into the columns the page mode asks for; each shows
    // its page once the template has loaded.
    void loadPageView();
    // The next loadPageView lays the book out again.
    void requestRepagination() { m_repaginate = true; }
    // Lays the book out again for the page views as they are now and shows the current page.
    void layOutPagesAgain()
    {
        requestRepagination();
        loadPageView();
    }
    void removePageViews();
    // The columns take one or two pages: their margins and the second column's header.
    void arrangeColumns(bool doublePage);
    void setHeadersVisible(bool visible);
    // Takes the note markers off the shown page views and brings their headers back, before a page turn.
    void clearPageMarkers();
    void setHeaderColours(const QString &title, const QString &rule);
    // A paged book shows its pages in the first column's layout: everything else goes.
    void keepFirstLayoutOnly();
    // Closing the book deletes the page area with the columns in it.
    void forgetPageArea();

    // The size a page is laid out for in the given page view: the text's width and the page height.
    QSize pageBox(const MyWebView *view) const;
    QSize laidOutPageBox() const { return m_laidOutBox; }
    // The markup of the page shown in the last column filled, and where that page ends in the book.
    QString currentPageHtml() const { return m_pageHtml; }
    int pageEndParagraph() const { return m_pageEndParagraph; }
    int pageEndLength() const { return m_pageEndLength; }
    // The page view of the last selection or click on a page.
    MyWebView *activePageView() const { return m_activeView; }
    void setActivePageView(MyWebView *view) { m_activeView = view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Column
    {
        QLabel *title = nullptr;
        QToolButton *markButton = nullptr;
        MyWebView *view = nullptr;
        QFrame *separator = nullptr;
        QVBoxLayout *layout = nullptr;
    };

    static size_t index(int column) { return static_cast<size_t>(column); }
    static std::array<QWidget *, 3> headerParts(const Column &column);
    void buildColumns();
    void createPageView(int column);
    int columnOfView(const MyWebView *view) const;
    // After the page views changed size, the book is laid out again for the new room.
    void relayoutAfterResize();

    // Drawing a page into a view once the template has loaded.
    void fillPageView(MyWebView *view);
    void showChapterTitle(int column, int paragraph);
    bool paginate(QWebFrame *frame, int width, int height);
    // How the text of each layout preset comes out in the page template.
    QList<BookDocument::TextMeasures> measureFonts(QWebFrame *frame) const;
    BookDocument::TextMeasures measureFont(QWebFrame *frame, int level) const;
    bool showPageHtml(QWebFrame *frame, int second);
    void inlineImages(int from);
    void injectPageHtml(QWebFrame *frame);

    ReadWidget &m_view;
    QWidget *m_pageArea = nullptr;
    std::array<Column, kColumns> m_columns;
    QString m_templateAddress;
    QTimer *m_relayoutTimer = nullptr;
    bool m_repaginate = true;
    QSize m_laidOutBox;
    QString m_pageHtml;
    QByteArray m_splicedPage;
    QWebFrame *m_injectedFrame = nullptr;
    bool m_injected = false;
    int m_pageEndParagraph = 0;
    int m_pageEndLength = 0;
    // Reset whenever the page views are removed.
    MyWebView *m_activeView = nullptr;
};
