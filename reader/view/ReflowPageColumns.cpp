// The page columns' widgets: their layouts and headers, the page views put in and taken out, the
// margins of one column or two, and the page views' events.

#include "reader/view/ReflowPageColumns.h"

#include "reader/common/UiText.h"
#include "reader/data/DataFolder.h"
#include "reader/view/MyWebPage.h"
#include "reader/view/MyWebView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingPageMode.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebFrame>

// The view owns this object as its QObject parent, while the widgets belong to the page area. Both
// columns are built at once, and page views come only with loadPageView.
ReflowPageColumns::ReflowPageColumns(ReadWidget &view, QWidget *pageArea)
    : QObject(&view), m_view(view), m_pageArea(pageArea)
{
    m_templateAddress =
        QUrl::fromLocalFile(DataFolder::current().programFile(QStringLiteral("web/qvbf.html"))).toString();
    // Resizing sends a burst of sizes; the book is laid out once they have settled.
    m_relayoutTimer = new QTimer(this);
    // Each start() begins the 150 ms anew, so a steady stream of resizes fires nothing until it
    // pauses.
    m_relayoutTimer->setSingleShot(true);
    m_relayoutTimer->setInterval(150);
    connect(m_relayoutTimer, &QTimer::timeout, this, &ReflowPageColumns::relayoutAfterResize);
    buildColumns();
}

// Builds both columns whatever the page mode, so that switching to two pages only changes margins
// and visibility. The header parts start hidden and are shown once a page is drawn. The rule has
// stretch 0 and the page view is later added with stretch 1, so the view takes all the spare
// height.
void ReflowPageColumns::buildColumns()
{
    auto *area = new QHBoxLayout(m_pageArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(17);
    for (Column &column : m_columns)
    {
        column.title = new QLabel(m_pageArea);
        column.title->hide();
        column.title->setStyleSheet(QStringLiteral("color:#333;font:bold 16px '%1'").arg(uiFontFamily()));
        column.markButton = new QToolButton(m_pageArea);
        column.markButton->hide();
        column.markButton->setCheckable(true);
        column.markButton->setFixedSize(21, 25);
        column.markButton->setCursor(Qt::PointingHandCursor);
        column.markButton->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/addmark.png);"));
        column.separator = new QFrame(m_pageArea);
        column.separator->setFrameShape(QFrame::HLine);
        column.separator->setFrameShadow(QFrame::Sunken);
        column.separator->setMaximumWidth(850);
        column.separator->setFixedHeight(1);
        column.separator->setStyleSheet(QStringLiteral("border:none;border-top:1px solid #ddd"));
        column.separator->hide();
        auto *header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(0);
        header->addWidget(column.title);
        header->addWidget(column.markButton);
        column.layout = new QVBoxLayout;
        column.layout->setContentsMargins(20, 0, 51, 0);
        column.layout->addLayout(header);
        column.layout->addWidget(column.separator, 0, Qt::AlignTop);
        area->addLayout(column.layout);
    }
}

// The parts that are shown and hidden together. After keepFirstLayoutOnly or forgetPageArea they
// are null, so callers test each one.
std::array<QWidget *, 3> ReflowPageColumns::headerParts(const Column &column)
{
    return {column.title, column.markButton, column.separator};
}

// Makes the view without a parent; loadPageView then adds it to the column's layout, which makes
// it a child of the page area, where removePageViews looks for it. It overwrites the column's
// pointer, so the old view must be removed first.
void ReflowPageColumns::createPageView(int column)
{
    auto *view = new MyWebView;
    view->webPage()->setHomeUrl(QUrl(m_templateAddress));
    view->installEventFilter(this);
    view->setContentsMargins(0, 10, 0, 0);
    view->settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    view->setMaximumWidth(850);
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    // The page views are the columns' own: they fill them themselves, and only for a book laid out.
    connect(view, &QWebView::loadFinished, this, [this, view](bool ok) {
        if (ok && m_view.reflows())
            fillPageView(view);
    });
    connect(view, &MyWebView::signal_wheelPage, &m_view, &ReadWidget::on_wheelPage_slot);
    connect(view, &MyWebView::signal_selection, &m_view, &ReadWidget::on_selection_slot);
    connect(view, &MyWebView::signal_grapPic, &m_view, &ReadWidget::on_grapPic_slot);
    connect(view, &MyWebView::signal_savePic, &m_view, &ReadWidget::on_savePic_slot);
    m_columns[index(column)].view = view;
}

// Returns -1 for a null view or one that no column holds, so an empty column never matches.
int ReflowPageColumns::columnOfView(const MyWebView *view) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (view && m_columns[i].view == view)
            return static_cast<int>(i);
    return -1;
}

QWebFrame *ReflowPageColumns::frameOf(int column) const
{
    MyWebView *view = m_columns[index(column)].view;
    return view ? view->page()->mainFrame() : nullptr;
}

// Walks the page area's children rather than m_columns, so a page view that no column points to is
// deleted as well. The active view is forgotten first, even when the page area is already gone.
void ReflowPageColumns::removePageViews()
{
    m_activeView = nullptr;
    if (!m_pageArea)
        return;
    for (MyWebView *view : m_pageArea->findChildren<MyWebView *>())
    {
        // Cut off signals and events before the delete, so that nothing the dying view sends
        // reaches this object or the reading view.
        view->disconnect(this);
        view->disconnect(&m_view);
        view->removeEventFilter(this);
        const int column = columnOfView(view);
        if (column >= 0)
            m_columns[index(column)].view = nullptr;
        delete view;
    }
}

// Only starts the loads: each page is drawn later by fillPageView, when its view reports
// loadFinished. Any pending repagination is done there too, because measuring the text needs a
// loaded template.
void ReflowPageColumns::loadPageView()
{
    // The old frames are about to be deleted and a new one may get the same address; without this
    // reset injectPageHtml could take it for a frame already filled.
    m_injectedFrame = nullptr;
    m_injected = false;
    if (m_view.notes())
        m_view.notes()->clearIcons();
    removePageViews();
    const int columns = m_view.pageMode()->columns();
    for (int i = 0; i < columns; ++i)
    {
        Column &column = m_columns[index(i)];
        // The second column has no layout once keepFirstLayoutOnly has run.
        if (!column.layout)
            continue;
        createPageView(i);
        column.layout->addWidget(column.view, 1);
        column.view->load(QUrl(m_templateAddress));
    }
}

// Two pages need both layouts to be present. The inner margins shrink to 10 on each side, which
// with the spacing of 17 leaves 37 between the pages; a single page gets the outer margins 20 and
// 51 back.
void ReflowPageColumns::arrangeColumns(bool doublePage)
{
    if (doublePage)
    {
        m_columns[0].layout->setContentsMargins(20, 40, 10, 40);
        m_columns[1].layout->setContentsMargins(10, 40, 51, 40);
    }
    else
    {
        for (Column &column : m_columns)
            if (column.layout)
                column.layout->setContentsMargins(20, 40, 51, 40);
        if (m_columns[1].view)
            m_columns[1].view->hide();
    }
    for (QWidget *part : headerParts(m_columns[1]))
        if (part)
            part->setVisible(doublePage);
}

// Touches only the columns of the current page mode, so in single page mode the second header
// stays as arrangeColumns left it.
void ReflowPageColumns::setHeadersVisible(bool visible)
{
    const int columns = m_view.pageMode()->columns();
    for (int i = 0; i < columns; ++i)
        for (QWidget *part : headerParts(m_columns[index(i)]))
            if (part)
                part->setVisible(visible);
}

void ReflowPageColumns::clearPageMarkers()
{
    const int columns = m_view.pageMode()->columns();
    for (int i = 0; i < columns; ++i)
    {
        const Column &column = m_columns[index(i)];
        if (!column.view)
            continue;
        // findChildren also returns subclasses of QLabel, so the class name is compared to take
        // plain labels only. The search stops at direct children, and the labels go when control
        // returns to the event loop.
        for (QLabel *marker : column.view->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (QString::fromLatin1(marker->metaObject()->className()) == QLatin1String("QLabel"))
                marker->deleteLater();
        // isHidden is true only for a part hidden explicitly, not for one that is invisible
        // because its parent is.
        for (QWidget *part : headerParts(column))
            if (part && part->isHidden())
                part->show();
    }
}

// A new style sheet replaces the old one whole, so the font and the border from buildColumns are
// repeated here.
void ReflowPageColumns::setHeaderColours(const QString &title, const QString &rule)
{
    for (Column &column : m_columns)
    {
        if (column.title)
            column.title->setStyleSheet(
                QStringLiteral("color:%1;font:bold 16px '%2';background:transparent").arg(title, uiFontFamily()));
        if (column.separator)
            column.separator->setStyleSheet(QStringLiteral("border:none;border-top:1px solid %1").arg(rule));
    }
}

// Needs the second layout and then drops it, so it can run only once for a page area. The pointers
// are cleared at once although the widgets live until the event loop runs, so later calls skip
// them.
void ReflowPageColumns::keepFirstLayoutOnly()
{
    for (Column &column : m_columns)
    {
        for (QWidget *part : headerParts(column))
            if (part)
                part->deleteLater();
        if (column.view)
            column.view->deleteLater();
        column.view = nullptr;
        column.title = nullptr;
        column.markButton = nullptr;
        column.separator = nullptr;
    }
    m_columns[1].layout->deleteLater();
    m_columns[1].layout = nullptr;
}

// Only drops the pointers, since the widgets are deleted with the page area. Afterwards
// removePageViews finds no area and returns early.
void ReflowPageColumns::forgetPageArea()
{
    m_activeView = nullptr;
    m_pageArea = nullptr;
    for (Column &column : m_columns)
        column = Column();
}

// With two pages the width comes from the page area: an area of 1400 gives (1400 - 110) / 2 - 80 =
// 565. At 1810 the half reaches 850, the maximum width of a page view, so from there on, as with a
// single page, the view's own width less 80 is used, at most 770.
QSize ReflowPageColumns::pageBox(const MyWebView *view) const
{
    const int width = (m_view.isDoublePage() && m_pageArea->width() < 1810) ? (m_pageArea->width() - 110) / 2 - 80
                                                                            : view->width() - 80;
    return QSize(width, view->height());
}

// Comparing the boxes skips resizes that leave the page as it was: a view already 850 wide gets no
// wider, so then only a new height counts.
void ReflowPageColumns::relayoutAfterResize()
{
    MyWebView *view = m_columns[0].view;
    // A layout already asked for takes the size the view has when its page comes.
    if (!view || !m_view.laidOutBook() || m_repaginate || m_view.pageCount() <= 0 || pageBox(view) == m_laidOutBox)
        return;
    m_view.on_reload_slot();
}

// Only watches: each event goes on to the page view. The first column alone starts the timer,
// because relayoutAfterResize compares that column's box.
bool ReflowPageColumns::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool pageView = (m_columns[0].view && watched == m_columns[0].view) ||
                          (m_view.isDoublePage() && m_columns[1].view && watched == m_columns[1].view);
    if (type == QEvent::Resize && m_columns[0].view && watched == m_columns[0].view)
        m_relayoutTimer->start();
    if (pageView && (type == QEvent::Wheel || type == QEvent::MouseButtonRelease))
    {
        emit m_view.signal_uncheckToolBar();
        emit m_view.signal_closeAbout();
        m_view.hidePanels();
    }
    return QObject::eventFilter(watched, event);
}
