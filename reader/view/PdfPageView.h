#pragma once

// The paged view of a book with fixed pages: one fixed-size label per page in a scroll column, content
// only for the pages in view and their neighbours (about ten at once), drawn on the renderer's thread,
// zoom, resize and page-mode relayout, reading time per page turn, the toolbar's navigation, and the
// marks drawn on the pages. It shows a book of fixed pages inside the reading view's page column and is
// what the reading view's PDF actions are carried out through.

#include "reader/engine/BookDocument.h"
#include "reader/view/PdfAreaGeometry.h"
#include "reader/view/PdfMarkHost.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>

class CLoadDocument;
class CToolBar;
class EbookLibrary;
class MyScrollArea;
class Page;
class ReadWidget;
class SwitchLayout;
class QWidget;

class PdfPageView : public QObject, public PdfMarkHost
{
    Q_OBJECT

public:
    // Message boxes are shown over dialogParent.
    explicit PdfPageView(QWidget *dialogParent, QObject *parent = nullptr);
    ~PdfPageView() override;

    // Makes a fresh, empty area for the reading view and its toolbar (letting any earlier book go).
    void create(ReadWidget *reader, CToolBar *toolBar);
    bool exists() const { return m_scrollArea != nullptr; }
    // A plain PDF file is opened at once; a container's parts are read on a thread through the library
    // object (kept by the reading view), and bookPages (the record's page count, 0 when unknown) limits
    // the pages shown. signal_loadFinished reports either way. open picks between the two by the path.
    void open(const QString &path, EbookLibrary *library, int bookPages);
    void openFile(const QString &path);
    void openContainer(EbookLibrary *library, const QString &bookPath, int bookPages);
    // The page count the book's record gives (0: unknown): the book is complete only with that many.
    void setBookPageCount(int count) { m_bookPageCount = count; }
    // Whether a page is the last of the whole book (not just of the pages there are yet).
    void setLastPageRule(std::function<bool(int)> rule) { m_isLastPageOfBook = std::move(rule); }
    // Gives unused memory back to the system above a resident size (all bits set: always).
    void setMemoryTrim(std::function<void(uint64_t)> trim) { m_trim = std::move(trim); }
    // Lets every page, the renderer and the document go, and removes the area.
    void release();

    const BookDocument *document() const { return m_document.get(); }
    MyScrollArea *scrollArea() const { return m_scrollArea; }
    const QList<Page *> &pages() const { return m_pages; }
    const pdfarea::RenderedPages &renderedPages() const { return m_renderedPages; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    // Page images requested from the rendering thread and not yet shown.
    int pendingPageImages() const;
    int pageIndexAt(int y) const;
    int pageOffset(int page) const;
    void scrollToPage(int page);
    void scrollToOffset(int y);
    void loadVisiblePages(int v);
    void relayoutPages();
    void refreshPages();
    // Offers the page the service last saw the book read at, once the pages exist.
    void offerServerPage();
    // One page or two a row; fillsScreen tells the reading view how much room it has.
    void switchDouble(bool doublePage, bool fillsScreen);
    void setRelayoutPending(bool pending) { m_relayoutPending = pending; }
    QString markLabel(const QString &text, int page) const;
    // The width the pages are fitted to now, and a page's fit scale for an area of that width.
    int fittingAreaWidth() const;
    float fitScaleOfPage(int page, int areaWidth) const;
    bool fitChangesWith(int areaWidth) const;
    void paintPageMarks(int pageIndex, Page *page);
    void setPageSearchHighlights(int pageIndex, const QList<QRectF> &boxes);
    // Scrolls within the page so that the box (page space) shows: a third of the way down the area, or
    // with the page's top when the box lies that high on its page.
    void showPageBox(int pageIndex, const QRectF &box);
    void clearSearchHighlight();
    Page *selectedPage() const;
    // The selected page's 1-based number (0: none).
    int selectedPageNumber() const;

    // Reading time of the open book counted by page turns (only once the position was compared with the
    // service's), in milliseconds; the time since the last turn is added by the reading records.
    void setProgressSynced(bool synced) { m_progressSynced = synced; }
    bool isProgressSynced() const { return m_progressSynced; }
    quint64 readingMilliseconds() const { return m_readingMs; }
    // Adds the time since the last page turn (at most half an hour), restarts the count and gives the total.
    quint64 addReadingInterval();
    QElapsedTimer &readingTimer() { return m_readingTimer; }
    void resetReadingTime();

    // PdfMarkHost.
    QPoint selectionPoint(const QPoint &point, QObject *sender) override;
    bool noteTextAt(QObject *sender, QString &text) override;
    void clearPageHighlights() override;
    PdfMarkWrite markPdfSelection(const QString &colour, const QString &note) override;
    QString takeSelectedNote() override;
    void unmarkPage(int pageIndex) override;
    void goToPageNumber(int number) override;
    void goToPageIndex(int pageIndex) override;
    QRect pageAreaRect() const override;

signals:
    // The document was read (loaded: at least one page), or could not be.
    void signal_loadFinished(bool loaded);
    // A container showed every page its record counts.
    void signal_allPagesLoaded();
    // The last page there is came into view.
    void signal_lastPageShown(int page);
    // The view took over the screen from a waiting box.
    void signal_waitDone();

public slots:
    void on_home_slot();
    void on_end_slot();
    void on_previous_slot();
    void on_next_slot();
    void on_page_slot(int page);
    void on_pageZoom_slot(uint zoom);
    void on_wheel_slot(int value);
    void on_wheelAtEnd_slot(bool up);
    void on_resize_slot(QSize size);
    void on_pageImage_slot(int pageIndex, QImage image);
    void on_marked_slot(bool marked, QString text);
    void on_destoryButton_slot(Page *keep);
    void on_grapPic_slot(QPixmap picture);
    void on_savePic_slot(QPixmap picture);

private:
    void showDocument(std::unique_ptr<BookDocument> document);
    int createPages();
    void attach();
    QVector<int> pageHeights() const;
    bool isDouble() const;
    bool isLastPageOfBook(int page) const;
    void releaseOldestPage();
    void requestPageImage(int pageIndex, bool ahead);
    void renderAhead(int lastShown);
    void countReadingTime();
    void showPageImage(int pageIndex, Page *page);
    void inform(const QString &title, const QString &text) const;

    QWidget *m_dialogParent = nullptr;
    QPointer<ReadWidget> m_reader;
    QPointer<CToolBar> m_toolBar;
    std::function<bool(int)> m_isLastPageOfBook;
    std::function<void(uint64_t)> m_trim;
    MyScrollArea *m_scrollArea = nullptr;
    QWidget *m_content = nullptr;
    SwitchLayout *m_layout = nullptr;
    QList<Page *> m_pages;
    // Holds the container parts' bytes that the document reads in place: it goes after the document.
    std::unique_ptr<CLoadDocument> m_loader;
    std::unique_ptr<BookDocument> m_document;
    pdfarea::RenderedPages m_renderedPages;
    int m_bookPageCount = 0;
    int m_totalPages = 0;
    int m_currentPage = 0;
    float m_pageScale = 1.0f;
    bool m_relayoutPending = false;
    // The area width the pages were last fitted to (0: not fitted to the area).
    int m_laidOutAreaWidth = 0;
    QPointer<Page> m_selectedPage;
    // Goes before the document and part data whose bytes it reads.
    std::unique_ptr<PageRenderer> m_renderer;
    QSize m_viewportSize;
    bool m_zoomApplied = false;
    bool m_renderInPlace = false;
    QElapsedTimer m_readingTimer;
    quint64 m_readingMs = 0;
    bool m_progressSynced = false;
};
