#pragma once

// The geometry of the PDF reading area as plain functions over the page sizes: the zoom table, which
// container part holds a page, where pages start in the scroll column (one or two pages a row), the page
// number the toolbar shows, the list of pages that hold rendered content, and the labels of bookmarks.
// The paged view feeds them its page labels' sizes; tests feed them synthetic sizes.

#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>
#include <QSize>
#include <QString>
#include <QVector>

namespace pdfarea
{

// Contents margin on every side of the page column and spacing between rows and between paired pages.
constexpr int kMargin = 6;
constexpr int kSpacing = 6;
// The scale that means "fit the target width".
constexpr float kFitMarker = 999.0f;
// Pages that may hold rendered content at once.
constexpr int kMaxRenderedPages = 10;

// The width pages are fitted to for a desktop of the given available width.
int fitWidth(int availableWidth);

// The fit scale of a page shown beside another in an area of the given width: no larger than the one
// that lets both pages and the margins fit the width. areaWidth 0 (no area yet, or single pages) keeps it.
float pairFitScale(float fitScale, double pageWidth, int areaWidth);

// The fit scale of a page shown alone in an area of the given width: no larger than the one that lets
// the page and its margins fit the width, so no horizontal scroll bar hides the page's right edge.
// areaWidth 0 (no area yet) keeps it.
float areaFitScale(float fitScale, double pageWidth, int areaWidth);

// The scale of a zoom level (-1: no zoom control, then the page scale) over the base scale.
float zoomScale(int level, float base, float pageScale);

// Where page index j of a container of pageCount pages lies: part 0..9 and index in that part.
struct PartPlace
{
    int part = 0;
    int index = 0;
};
int pagesPerPart(int pageCount);
PartPlace partOfPage(int pageIndex, int pageCount);

// Row heights: every page in single mode, the taller of each pair in double mode (a lone last left
// page makes a row of its own).
QVector<int> rowHeights(const QVector<int> &pageHeights, bool doublePage);
// The page at vertical scroll value y; 0 when none matches.
int pageIndexAt(const QVector<int> &pageHeights, bool doublePage, int y);
// The scroll value at which page i starts; 0 for the first row; -1 when i lies beyond the pages.
int pageOffset(const QVector<int> &pageHeights, bool doublePage, int i);
// The size of the widget holding the column for the page sizes (pages of size 0 x 0 add nothing).
QSize contentSize(const QVector<QSize> &pageSizes, bool doublePage);

// The 1-based page number the toolbar shows when the current page starts at currentTop with
// currentHeight and the viewport spans [v, v + viewportHeight].
int currentPageNumber(int currentPage, int currentTop, int currentHeight, int v, int viewportHeight,
                      bool doublePage);

// Where a square button of the given side goes on a page of the given size so that it covers none of
// the text boxes: the wanted place when it is clear; else the right margin beside the text at the same
// height; else the clear height nearest the wanted one (within 200 pixels), in the margin or at the
// wanted x; the wanted place when nothing is clear.
QPoint placeClearOfText(QPoint wanted, int side, QSize page, const QList<QRect> &textBoxes);

// The label of a bookmark: its own text, or for an empty one the cover, back cover or page number.
QString markLabel(const QString &text, int pageIndex, const QString &totalPageCount);

// The corners of a PDF note as its coordinate map keeps them: ("top", "left") and ("bottom", "right")
// are x and y of the first and second corner (missing keys read as 0).
using NoteCorners = QPair<QPointF, QPointF>;
NoteCorners noteCorners(const QVariantMap &map);
// The coordinate map of a rectangle on a page label.
QVariantMap noteRectMap(const QRectF &rect);

// Pages that hold rendered content, oldest first, each once.
class RenderedPages
{
public:
    bool contains(int page) const { return m_pages.contains(page); }
    void add(int page);
    // The oldest page when more than the limit are listed (it leaves the list); -1 otherwise.
    int takeOldestOverLimit();
    void remove(int page) { m_pages.removeAll(page); }
    void clear() { m_pages.clear(); }
    int size() const { return m_pages.size(); }
    const QList<int> &pages() const { return m_pages; }

private:
    QList<int> m_pages;
};

} // namespace pdfarea
