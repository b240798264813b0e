#pragma once

// The reading page of the main window, one per opened book: the side bar and the page area. The
// reading features are classes of their own, each handed the view: contents (ReadingContents),
// bookmarks (ReadingBookmarks), underlines and notes (ReadingNotes), the selection bubble
// (ReadingBubble), search (ReadingSearch), text size and themes (ReadingFontsAndThemes) and one or two
// page columns (ReadingPageMode); the view hands them the toolbar's and the pages' events. How the
// pages are shown is its surface's part (ReadingSurface): for a QVBF book the reflowing surface lays
// the book out in one or two page columns over the page template; for a PDF book the paged view
// (PdfPageView) takes the page column and the paged surface passes the view's actions on to it.
// The view asks the main window for nothing directly: what the main window must do is a signal.

#include "reader/data/ReadingMarks.h"
#include "reader/engine/BookDocument.h"
#include "reader/engine/BookDocumentFactory.h"
#include "reader/engine/BookDocument.h"
#include "reader/view/Contents.h"
#include "reader/view/PageHtml.h"
#include "reader/view/QvbfMarkRules.h"
#include "reader/view/ReadingNotes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class CFontSelector;
class CMyCover;
class CSearchList;
class Catalog;
class EbookLibrary;
class MarkList;
class MyWebView;
class OutlineNote;
class BookDocument;
class PdfMarkHost;
class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWebFrame;
class ReadingBookmarks;
class ReadingBubble;
class ReadingContents;
class ReadingFontsAndThemes;
class ReadingPageMode;
class ReadingSearch;
class ReadingSurface;

class ReadWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kReadingIntervalCap = 1800000;

    ReadWidget(const QString &coverAddress, const QString &bookId, QWidget *parent = nullptr);
    ~ReadWidget() override;

    // How the book is read, as the factory decided it for the book; the view shows fixed pages until told.
    void setPaging(const BookPaging &paging);
    // Whether the view lays the book out in its own page columns (else the paged view shows it).
    bool reflows() const { return m_paging.reflows; }
    // Opens the book at the path; false only when a book the view lays out cannot be opened.
    bool openBook(const QString &path, QWidget *mainWindow);
    void closeBook();

    void setBookName(const QString &name);
    QString bookName() const { return m_title; }
    void setAuthor(const QString &author);
    void setPublisher(const QString &publisher);
    void setReadProgress(int percent);
    int readProgress() const;
    void setPosition(const QString &position) { m_position = position; }
    QString position() const { return m_position; }
    EbookLibrary *document() const { return m_document; }
    QVBoxLayout *pageLayout() const { return m_columns[0].layout; }
    QString bookId() const { return m_bookId; }
    void setUserId(const QString &userId);
    QString userId() const { return m_userId; }
    // The book the view shows, whichever its format; null while a PDF book's pages are not yet read.
    const BookDocument *book() const;
    // The book the view lays out itself (null when it shows fixed pages), and the book of fixed pages
    // the paged view has read (null until then).
    const BookDocument *laidOutBook() const { return m_book.get(); }
    const BookDocument *pagedBook() const { return m_pdfBook; }
    bool isDoublePage() const;
    void setBackgroundColor(const QString &colour);
    void setTheme(const QString &themeClass);
    QString theme() const;
    QString fontClass() const;
    void setFontClass(const QString &fontClass);
    int fontSize() const;
    void setServerPosition(const QString &position, const QString &place);
    bool hasServerPosition() const { return !m_serverPosition.isEmpty() && !m_serverPlace.isEmpty(); }
    QString serverPosition() const { return m_serverPosition; }
    QString serverPlace() const { return m_serverPlace; }
    void clearServerPosition()
    {
        m_serverPosition.clear();
        m_serverPlace.clear();
    }
    QDateTime openTime() const { return m_openTime; }
    void resetOpenTime() { m_openTime = QDateTime::currentDateTime(); }
    // Adds the time the shown page has been read (at most half an hour) and returns the total in seconds.
    quint64 addReadingTime();
    quint64 readingTimeMs() const { return m_readingTimeMs; }
    // What one page's reading time counts: at most half an hour.
    static qint64 readingInterval(qint64 elapsedMs) { return qBound<qint64>(0, elapsedMs, kReadingIntervalCap); }
    QStringList paragraphState() const;
    // The page labels of a paged book and the book they show (kept by its view while set).
    void setPdfPages(const QList<QWidget *> &pages, const BookDocument *book, float zoom);
    void setPdfZoom(float zoom);
    // The PDF area that carries out the bubble, note and panel actions of a PDF book.
    void setPdfMarkHost(PdfMarkHost *host) { m_pdfMarks = host; }
    void setSideBarVisible(bool show);
    void setSideBarShown(bool shown);
    bool sideBarShown() const { return m_sideBarShown; }
    // The side bar counts as shown; its toggle stays as it is.
    void rememberSideBarShown(bool shown) { m_sideBarShown = shown; }
    void setWindowNormal(bool normal) { m_windowNormal = normal; }
    bool windowNormal() const { return m_windowNormal; }
    void setSideBarWasVisible(bool visible) { m_sideBarWasVisible = visible; }
    bool isBookInfoVisible() const;
    void setMarksSynced(bool synced) { m_marksSynced = synced; }
    void hidePanels();
    void relayoutPanels();
    void hideToast();
    bool isBubbleVisible() const;
    bool hasMessageBox() const { return m_messageBoxOpen; }
    void uncheckToolBar() { emit signal_uncheckToolBar(); }
    bool messageBox(QMessageBox::Icon icon, const QString &title, const QString &text, bool withCancel = false);
    void showToast(const QString &text);

    // Pages of a QVBF book.
    void createPageView(int column);
    // Puts the page template's book into a page view once the template has loaded.
    void fillPageView(MyWebView *view);
    void loadPageView();
    // The next loadPageView lays the book out again.
    void requestRepagination() { m_repaginate = true; }
    // Lays the book out again for the page views as they are now and shows the current page.
    void layOutPagesAgain()
    {
        requestRepagination();
        loadPageView();
    }
    // The page columns take one or two pages: their margins and the second column's header.
    void arrangeColumns(bool doublePage);
    bool showsPosition() const;
    // Where a laid-out QVBF page starts in the book; the book's start for a page not laid out.
    BookPlace placeOfPage(int page) const;
    bool paginate(QWebFrame *frame, int width, int height);
    // How the text of each layout preset comes out in the page template.
    QList<BookDocument::TextMeasures> measureFonts(QWebFrame *frame) const;
    BookDocument::TextMeasures measureFont(QWebFrame *frame, int level) const;
    int pageOfParagraph(int paragraph) const { return pagehtml::pageOfParagraph(pageStarts(), paragraph); }
    bool showPageHtml(QWebFrame *frame, int second);
    void inlineImages(int from);
    void injectPageHtml(QWebFrame *frame);
    static QString chapterTitle(const QList<Contents::CONTENTS> &entries, int paragraph)
    {
        return pagehtml::chapterTitle(entries, paragraph);
    }
    void removePageViews();
    // The size a QVBF page is laid out for in the given page view: the text's width and the page height.
    QSize pageBox(const MyWebView *view) const;
    QSize laidOutPageBox() const { return m_laidOutBox; }

    // Navigation.
    void goToPage();
    void goToPosition(const QStringList &parts);
    void setDoublePage(bool on, bool update);
    void offerLastPosition();
    // Turns to a page of the laid-out book and shows it.
    void turnTo(int page);
    // Tells the reader why a page turn did not move (a PageNavigation outcome).
    void showNavigationMessage(int outcome);
    void hideBubbleAndToast();

    // State for the panels and for tests.
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    int paragraphCount() const { return m_paragraphCount; }
    int currentParagraph() const { return m_currentParagraph; }
    // Where each laid-out page starts: the laid-out book's own, none while the view has laid nothing out.
    const pagehtml::PageStarts &pageStarts() const;
    int pageEndParagraph() const { return m_pageEndParagraph; }
    int pageEndLength() const { return m_pageEndLength; }
    QString currentPageHtml() const { return m_pageHtml; }
    MyWebView *pageView(int column) const { return m_columns[static_cast<size_t>(column)].view; }
    QLabel *chapterLabel(int column) const { return m_columns[static_cast<size_t>(column)].title; }
    QWidget *sideBar() const { return m_sideBar; }
    QWidget *pageArea() const { return m_pageArea; }
    // The contents panel (the library's C interface has a function named Catalog, hence "class").
    class Catalog *catalog() const;
    CFontSelector *fontSelector() const;
    CSearchList *searchList() const;
    MarkList *bookmarkList() const;
    MarkList *noteList() const;
    OutlineNote *bubble() const;
    QLabel *toast() const { return m_toast; }
    ReadingMarks &marks() { return m_marks; }
    bool isSearchMode() const;
    QString templateAddress() const { return m_templateAddress; }
    // Asks for the picture file name ("" when cancelled).
    QString askPictureFileName();

    // The selection bubble and what it keeps of the selection.
    ReadingBubble *readingBubble() const { return m_readingBubble; }
    QString selectedText() const;
    QString currentNoteColor() const;
    QPoint selectionPoint() const;
    // While the bubble changes a note, its icon takes the new text in place.
    bool isModifyingNote() const;
    // The page view of the last selection or click on a QVBF page.
    MyWebView *activePageView() const { return m_activeView; }
    void setActivePageView(MyWebView *view) { m_activeView = view; }
    PdfMarkHost *pdfMarkHost() const { return m_pdfMarks; }
    // How far the page area stands from the view's left edge: the side bar when shown and its toggle.
    int widthLeftOfPageArea() const;

    // The reading features, each with its panel, reach the view through these.
    ReadingSurface &surface() const { return *m_surface; }
    // Shows a panel over the side bar, the view's height.
    void showPanel(QWidget *panel);
    ReadingContents *contents() const { return m_contents; }
    ReadingSearch *search() const { return m_search; }
    ReadingFontsAndThemes *fontsAndThemes() const { return m_fontsAndThemes; }
    ReadingPageMode *pageMode() const { return m_pageMode; }
    // Shows or hides the side bar and sets its toggle to match, leaving the toggle's picture as it is.
    void setSideBarOpen(bool open);
    void setSideToggleChecked(bool checked);
    // The frame of a QVBF page column; null without its page view.
    QWebFrame *frameOf(int column) const;
    // The page a search hit is on, before the surface turns there.
    void setCurrentPage(int page) { m_currentPage = page; }
    // The zoom a paged book's pages are shown at, which the boxes of its search hits follow.
    float pdfZoom() const { return m_pdfZoom; }

    // The bookmarks and the underlines and notes, each with its list panel.
    ReadingBookmarks *bookmarks() const { return m_bookmarks; }
    ReadingNotes *notes() const { return m_notes; }
    void goToRecord(bool bookmarks, int row);
    QToolButton *markButton(int column) const { return m_columns[static_cast<size_t>(column)].markButton; }
    QList<QDomNamedNodeMap> bookmarkRecords() const;
    QList<QDomNamedNodeMap> pageNotes() const;
    QList<ReadingNotes::NoteIcon> noteIcons() const;
    QList<QPointer<QLabel>> noteIconLabels() const;

signals:
    void signal_page(int page);
    void signal_totalPage(int count);
    void signal_switchDoubleRead(bool doublePage);
    void signal_pageZoom(uint zoom);
    void signal_searching(bool searching);
    void signal_clearSearch();
    void signal_sidebyclick(bool sideBarWasVisible);
    void signal_closeAbout();
    void signal_deleteMark(QByteArray ruid);
    void signal_endPage();
    // What the main window does for the view.
    void signal_uncheckToolBar();
    void signal_closeMessageBoxes();
    void signal_refreshPdfPages();
    void signal_pageSearchHighlights(int pageIndex, QList<QRectF> boxes);
    // The chosen search hit of a paged book, to be brought into view: its first box in page space.
    void signal_showSearchHit(int pageIndex, QRectF box);
    // A page was put into a page view (column 0 or 1) and is ready to be looked at.
    void signal_pageShown(int column);
    // The reading theme changed (its class, such as "theme-night"); the toolbar follows it.
    void signal_themeChanged(QString themeClass);

public slots:
    void on_showClicked_slot();
    void on_catalog_slot();
    void on_grapPic_slot();
    void on_savePic_slot();
    void on_reload_slot();
    void on_finishLoad_slot(bool ok);
    void on_selection_slot(QString text, QPoint point, bool paragraphStart);
    void on_mark_slot();
    void on_note_slot();

    void on_home_slot();
    void on_previous_slot();
    void on_next_slot();
    void on_end_slot();
    void on_page_slot(int page);
    void on_wheelPage_slot(int delta);
    void on_font_slot(QRect buttonGeometry);
    void on_switchDouble_slot(bool on);
    void on_search_slot(QString keyword);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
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

    void applySideBarTheme(bool dark);
    void buildSideBar(const QString &coverAddress);
    void buildColumns();
    void setPageHeadersVisible(bool visible);
    // After the page views changed size, the book is laid out again for the new room.
    void relayoutAfterResize();
    void emptyContainer(QWidget *container);
    int columnOfView(const MyWebView *view) const;
    // Makes the surface that fits the book's format.
    void chooseSurface();

    // Layout.
    QWidget *m_sideBar = nullptr;
    QWidget *m_pageArea = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_row = nullptr;
    QTimer *m_relayoutTimer = nullptr;
    QSize m_laidOutBox;
    // Lives in the strip, which closing a book empties.
    QPointer<QPushButton> m_sideToggle;
    bool m_messageBoxOpen = false;
    bool m_sideBarShown = true;
    bool m_windowNormal = true;
    bool m_sideBarWasVisible = true;
    QLabel *m_titleLabel = nullptr;
    CMyCover *m_cover = nullptr;
    QLabel *m_authorLabel = nullptr;
    QLabel *m_publisherLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_percentLabel = nullptr;
    QWidget *m_bookInfo = nullptr;
    std::array<Column, 2> m_columns;
    std::unique_ptr<ReadingSurface> m_surface;

    // Book.
    QString m_title;
    QPointer<QWidget> m_mainWindow;
    BookPaging m_paging;
    QString m_position;
    EbookLibrary *m_document = nullptr;
    // A QVBF book's pages over the library object above; null for other books.
    std::unique_ptr<BookDocument> m_book;
    QString m_pageHtml;
    QByteArray m_splicedPage;
    QWebFrame *m_injectedFrame = nullptr;
    bool m_injected = false;
    int m_paragraphCount = 0;
    int m_currentParagraph = 0;
    ReadingContents *m_contents = nullptr;
    ReadingBookmarks *m_bookmarks = nullptr;
    ReadingNotes *m_notes = nullptr;
    ReadingBubble *m_readingBubble = nullptr;
    ReadingFontsAndThemes *m_fontsAndThemes = nullptr;
    ReadingPageMode *m_pageMode = nullptr;
    ReadingSearch *m_search = nullptr;
    QList<QWidget *> m_pdfPages;
    const BookDocument *m_pdfBook = nullptr;
    PdfMarkHost *m_pdfMarks = nullptr;
    float m_pdfZoom = 1.0f;
    QTimer *m_toastTimer = nullptr;
    QLabel *m_toast = nullptr;
    QString m_templateAddress;
    int m_currentPage = 0;
    int m_pageCount = 0;
    int m_pageEndParagraph = 0;
    int m_pageEndLength = 0;
    ReadingMarks m_marks;
    QString m_bookId;
    QString m_userId;
    bool m_repaginate = true;
    QString m_serverPosition;
    QString m_serverPlace;
    bool m_marksSynced = false;
    bool m_reloadMarks = false;
    QDateTime m_openTime;
    QElapsedTimer m_pageTimer;
    quint64 m_readingTimeMs = 0;

    // The page view of the last selection; reset whenever the page views are removed.
    MyWebView *m_activeView = nullptr;
};
