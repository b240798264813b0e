/*
 * Does the layout arithmetic for a scrolling area of PDF pages, shown singly or in pairs. The
 * scale functions choose a page size; the row functions then turn page heights into offsets, hits
 * and a total size, and must agree on one layout: kMargin at the edge and kSpacing after each row.
 * The rest labels and groups pages, converts note rectangles, tracks rendered pages and places a
 * button. Only RenderedPages keeps state.
 */
#include "reader/view/PdfAreaGeometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pdfarea
{

int fitWidth(int availableWidth)
{
    return availableWidth >= 1024 ? 900 : availableWidth - 124;
}

// Only ever reduces the scale, and leaves it alone when a size is not usable. Rounding the half
// down keeps the page inside it: a half of 450.5 and a page width of 600 give 450 / 600 = 0.75.
float pairFitScale(float fitScale, double pageWidth, int areaWidth)
{
    const double half = (areaWidth - 2 * kMargin - kSpacing) / 2.0;
    if (areaWidth <= 0 || pageWidth <= 0 || half <= 0 || pageWidth * fitScale <= half)
        return fitScale;
    return static_cast<float>(std::floor(half) / pageWidth);
}

float areaFitScale(float fitScale, double pageWidth, int areaWidth)
{
    const double room = areaWidth - 2 * kMargin;
    if (areaWidth <= 0 || pageWidth <= 0 || room <= 0 || pageWidth * fitScale <= room)
        return fitScale;
    return static_cast<float>(std::floor(room) / pageWidth);
}

float zoomScale(int level, float base, float pageScale)
{
    switch (level)
    {
    case -1:
        return pageScale;
    case 0:
        return base * 0.25f;
    case 1:
        return base * 0.45f;
    case 2:
        return base * 0.65f;
    case 3:
        return base * 0.85f;
    default:
        break;
    }
    if (level < -1)
        return pageScale;
    // Level 4 is the base itself, and each further level adds the same share of it: level 5 is
    // 1.311811 times the base.
    return base > 0 ? base * (1.0f + static_cast<float>(level - 4) * 0.311811f) : base;
}

int pagesPerPart(int pageCount)
{
    // Up to 19 pages form a single part. The minimum of 1 keeps partOfPage from dividing by zero
    // when there are no pages.
    return pageCount > 19 ? pageCount / 10 : std::max(pageCount, 1);
}

PartPlace partOfPage(int pageIndex, int pageCount)
{
    const int perPart = pagesPerPart(pageCount);
    PartPlace place;
    // The tenth part takes the remainder: with 25 pages at 2 per part, page index 24 would fall in
    // part 12, but becomes part 9, index 6.
    place.part = std::min(pageIndex / perPart, 9);
    place.index = pageIndex - place.part * perPart;
    return place;
}

QVector<int> rowHeights(const QVector<int> &pageHeights, bool doublePage)
{
    if (!doublePage)
        return pageHeights;
    QVector<int> rows;
    for (int i = 0; i < pageHeights.size(); i += 2)
        rows.append(i + 1 < pageHeights.size() ? std::max(pageHeights[i], pageHeights[i + 1]) : pageHeights[i]);
    return rows;
}

// Each row's span includes the gap below it, and a y on the border belongs to the upper row. In
// double-page mode a y inside a full row gives the right page's index, because only that page
// closes the row. A y outside all rows gives 0.
int pageIndexAt(const QVector<int> &pageHeights, bool doublePage, int y)
{
    int prev = kMargin;
    int acc = prev;
    for (int i = 0; i < pageHeights.size(); ++i)
    {
        const bool closesRow = !doublePage || i % 2 == 1 || i + 1 == pageHeights.size();
        if (closesRow)
        {
            const int height = doublePage && i % 2 == 1 ? std::max(pageHeights[i - 1], pageHeights[i]) : pageHeights[i];
            acc += height + kSpacing;
        }
        if (prev <= y && y <= acc)
            return i;
        prev = acc;
    }
    return 0;
}

// The first row gives 0 rather than kMargin. In double-page mode a row is added once its right
// page is passed, so indexes 2 and 3 share one offset.
int pageOffset(const QVector<int> &pageHeights, bool doublePage, int i)
{
    if (i > pageHeights.size())
        return -1;
    int offset = kMargin;
    bool added = false;
    for (int k = 0; k < i && k < pageHeights.size(); ++k)
    {
        if (!doublePage)
        {
            offset += pageHeights[k] + kSpacing;
            added = true;
        }
        else if (k % 2 == 1)
        {
            offset += kSpacing + std::max(pageHeights[k - 1], pageHeights[k]);
            added = true;
        }
    }
    return added ? offset : 0;
}

QSize contentSize(const QVector<QSize> &pageSizes, bool doublePage)
{
    int height = 2 * kMargin;
    int width = 0;
    int left = -1;
    for (int j = 0; j < pageSizes.size(); ++j)
    {
        const QSize size = pageSizes[j];
        if (size.width() == 0 && size.height() == 0)
            continue;
        if (!doublePage)
        {
            height += size.height() + kSpacing;
            width = size.width() + 2 * kMargin;
            continue;
        }
        width = 2 * size.width() + kSpacing + 2 * kMargin;
        if (j % 2 == 0)
        {
            left = size.height();
            if (j + 1 == pageSizes.size())
                height += left + kSpacing;
        }
        else if (left >= 0)
        {
            height += std::max(left, size.height()) + kSpacing;
            left = -1;
        }
    }
    // Each row added a gap after itself, so the one below the last row is taken off.
    return QSize(width, height - kSpacing);
}

int currentPageNumber(int currentPage, int currentTop, int currentHeight, int v, int viewportHeight,
                      bool doublePage)
{
    int page = currentPage;
    // The previous page or spread counts until the view's lower edge reaches a quarter of the
    // current page: with top 1000 and height 800, that edge is 1200.
    if (v + viewportHeight < currentTop + currentHeight / 4)
        page = std::max(0, page - (doublePage ? 2 : 1));
    int number = page + 1;
    // A spread is named by its left page, so 4 becomes 3.
    if (doublePage && number % 2 == 0)
        --number;
    return number;
}

QString markLabel(const QString &text, int pageIndex, const QString &totalPageCount)
{
    static const QRegularExpression blank(QStringLiteral("^\\s*$"));
    if (!blank.match(text).hasMatch())
        return text;
    if (pageIndex == 0)
        return QStringLiteral("封面");
    if (QString::number(pageIndex + 1) == totalPageCount)
        return QStringLiteral("封底");
    return QStringLiteral("第%1页").arg(pageIndex + 1);
}

// In these maps "top" and "bottom" hold x values, "left" and "right" y values. noteRectMap writes
// the same arrangement, so the two must change together. A missing key reads as 0.
NoteCorners noteCorners(const QVariantMap &map)
{
    return {QPointF(map.value(QStringLiteral("top")).toDouble(), map.value(QStringLiteral("left")).toDouble()),
            QPointF(map.value(QStringLiteral("bottom")).toDouble(), map.value(QStringLiteral("right")).toDouble())};
}

QVariantMap noteRectMap(const QRectF &rect)
{
    return {{QStringLiteral("top"), rect.x()},
            {QStringLiteral("left"), rect.y()},
            {QStringLiteral("bottom"), rect.x() + rect.width()},
            {QStringLiteral("right"), rect.y() + rect.height()}};
}

void RenderedPages::add(int page)
{
    // Adding a page again does not move it to the back, so the oldest is the one first added, not
    // the one least recently used.
    if (!m_pages.contains(page))
        m_pages.append(page);
}

// Gives up at most one page per call, so one call after each add keeps the list within the limit.
// The returned page is no longer tracked.
int RenderedPages::takeOldestOverLimit()
{
    if (m_pages.size() <= kMaxRenderedPages)
        return -1;
    return m_pages.takeFirst();
}

QPoint placeClearOfText(QPoint wanted, int side, QSize page, const QList<QRect> &textBoxes)
{
    const auto clear = [&](QPoint place) {
        const QRect button(place, QSize(side, side));
        for (const QRect &box : textBoxes)
            if (box.intersects(button))
                return false;
        return true;
    };
    if (textBoxes.isEmpty() || clear(wanted))
        return wanted;
    int textRight = 0;
    for (const QRect &box : textBoxes)
        textRight = std::max(textRight, box.right() + 1);
    QList<int> columns;
    // The space to the right of all text is tried first, centred: text ending at 500 on a page 600
    // wide with side 40 gives x = 530.
    if (page.width() - textRight >= side)
        columns.append((textRight + page.width() - side) / 2);
    columns.append(wanted.x());
    const int lowest = std::max(0, page.height() - side);
    // Moves away from the wanted height in steps of 4, down before up, so the nearest clear place
    // wins. If none is found within 200, the wanted place is returned despite the overlap.
    for (int shift = 0; shift <= 200; shift += 4)
        for (const int x : columns)
            for (const int y : {wanted.y() + shift, wanted.y() - shift})
                if (y >= 0 && y <= lowest && clear(QPoint(x, y)))
                    return QPoint(x, y);
    return wanted;
}

} // namespace pdfarea
