#pragma once

// The reading page of the main window, one per opened book: the side bar and the page area. The
// reading features are classes of their own, each handed the view: contents (ReadingContents),
// bookmarks (ReadingBookmarks), underlines and notes (ReadingNotes), the selection bubble
// (ReadingBubble), search (ReadingSearch), text size and themes (ReadingFontsAndThemes) and one or two
// page columns (ReadingPageMode); the view hands them the toolbar's and the pages' events. How the
// pages are shown is its surface's part (ReadingSurface): for a QVBF book the reflowing surface shows
// the book in the view's page columns (ReflowPageColumns), which lay it out over the page template;
// for a PDF book the paged view (PdfPageView) takes the first column's layout and the paged surface
// passes the view's actions on to it. The view keeps the book and where the reader is in it.
// The view asks the main window for nothing directly: what the main window must do is a signal.

#include "reader/data/ReadingMarks.h"
#include "reader/engine/BookDocument.h"
#include "reader/engine/BookDocumentFactory.h"
#include "reader/view/PageHtml.h"
#include "reader/view/QvbfMarkRules.h"
#include "reader/view/ReadingNotes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class CFontSelector;
class CMyCover;
class CSearchList;
class Catalog;
class EbookLibrary;
class MarkList;
class OutlineNote;
class BookDocument;
class PdfMarkHost;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;
class ReadingBookmarks;
class ReadingBubble;
class ReadingContents;
class ReadingFontsAndThemes;
class ReadingPageMode;
class ReadingSearch;
class ReadingSurface;
class ReflowPageColumns;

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
    // The first page column's layout, which a paged book's view fills.
    QVBoxLayout *pageLayout() const;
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
    // The user closed the side bar with its toggle (or the book was last read without it).
    bool sideBarClosedByUser() const { return m_sideBarClosedByUser; }
    void setSideBarClosedByUser(bool closed) { m_sideBarClosedByUser = closed; }
    // The window was maximised (fills) or restored: the open panels close, and the side bar shows only in
    // a window that fills the screen, unless the user closed it; its toggle follows.
    void followWindowFill(bool fills);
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

    // The page columns a QVBF book is shown in.
    ReflowPageColumns &columns() const { return *m_columns; }
    // Lays the book out for a page box and the page template's text measures, and finds the page the
    // reader's place is on in the new layout; false when the book cannot be laid out.
    bool layOutBook(QSize box, const QList<BookDocument::TextMeasures> &presets);
    bool showsPosition() const;
    // Where a laid-out QVBF page starts in the book; the book's start for a page not laid out.
    BookPlace placeOfPage(int page) const;
    int pageOfParagraph(int paragraph) const { return pagehtml::pageOfParagraph(pageStarts(), paragraph); }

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
    void setCurrentParagraph(int paragraph) { m_currentParagraph = paragraph; }
    // A page was put into view: its reading time starts.
    void restartPageTimer() { m_pageTimer.restart(); }
    // Where each laid-out page starts: the laid-out book's own, none while the view has laid nothing out.
    const pagehtml::PageStarts &pageStarts() const;
    QWidget *sideBar() const { return m_sideBar; }
    QPushButton *sideToggle() const;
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
    // Asks for the picture file name ("" when cancelled).
    QString askPictureFileName();

    // The selection bubble and what it keeps of the selection.
    ReadingBubble *readingBubble() const { return m_readingBubble; }
    QString selectedText() const;
    QString currentNoteColor() const;
    QPoint selectionPoint() const;
    // While the bubble changes a note, its icon takes the new text in place.
    bool isModifyingNote() const;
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
    // The page a search hit is on, before the surface turns there.
    void setCurrentPage(int page) { m_currentPage = page; }
    // The zoom a paged book's pages are shown at, which the boxes of its search hits follow.
    float pdfZoom() const { return m_pdfZoom; }

    // The bookmarks and the underlines and notes, each with its list panel.
    ReadingBookmarks *bookmarks() const { return m_bookmarks; }
    ReadingNotes *notes() const { return m_notes; }
    void goToRecord(bool bookmarks, int row);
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

public slots:
    void on_showClicked_slot();
    void on_catalog_slot();
    void on_grapPic_slot();
    void on_savePic_slot();
    void on_reload_slot();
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
    void buildSideBar(const QString &coverAddress);
    void emptyContainer(QWidget *container);
    // Makes the surface that fits the book's format.
    void chooseSurface();

    // Layout.
    QWidget *m_sideBar = nullptr;
    QWidget *m_pageArea = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_row = nullptr;
    // Lives in the strip, which closing a book empties.
    QPointer<QPushButton> m_sideToggle;
    bool m_messageBoxOpen = false;
    bool m_sideBarShown = true;
    bool m_windowNormal = true;
    bool m_sideBarWasVisible = true;
    bool m_sideBarClosedByUser = false;
    QLabel *m_titleLabel = nullptr;
    CMyCover *m_cover = nullptr;
    QLabel *m_authorLabel = nullptr;
    QLabel *m_publisherLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_percentLabel = nullptr;
    QWidget *m_bookInfo = nullptr;
    std::unique_ptr<ReflowPageColumns> m_columns;
    std::unique_ptr<ReadingSurface> m_surface;

    // Book.
    QString m_title;
    QPointer<QWidget> m_mainWindow;
    BookPaging m_paging;
    QString m_position;
    EbookLibrary *m_document = nullptr;
    // A QVBF book's pages over the library object above; null for other books.
    std::unique_ptr<BookDocument> m_book;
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
    int m_currentPage = 0;
    int m_pageCount = 0;
    ReadingMarks m_marks;
    QString m_bookId;
    QString m_userId;
    QString m_serverPosition;
    QString m_serverPlace;
    bool m_marksSynced = false;
    bool m_reloadMarks = false;
    QDateTime m_openTime;
    QElapsedTimer m_pageTimer;
    quint64 m_readingTimeMs = 0;
};
