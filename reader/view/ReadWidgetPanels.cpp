// The reading view's side bar and panels: the theme colours, showing and hiding the side bar, the
// catalogue, bookmark, note and search panels, the toast and the view's message boxes.
#include "reader/view/ReadWidget.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/view/Catalog.h"
#include "reader/view/FontSelector.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyCover.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/ReadingBubble.h"
#include "reader/view/ReadingContents.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReadingStyles.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/SearchList.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

// Runs what lies around the page: the colours of its surroundings, the side bar, the panels, the
// toast and the message boxes. The side toggle is checked when the side bar is hidden, and the
// methods that set it keep to that. m_sideBarClosedByUser remembers a closing click, so that
// followWindowFill does not open the bar again. Panels are reached through accessors that may give
// null, are laid over the view's left edge by showPanel and are put away together by hidePanels.
void ReadWidget::setBackgroundColor(const QString &colour)
{
    for (QWidget *part : {m_pageArea, m_strip})
        if (part)
        {
            part->setStyleSheet(QStringLiteral("background:%1").arg(colour));
            part->setContentsMargins(0, 0, 0, 0);
        }
    const readingstyles::Theme *theme = readingstyles::themeOfClass(ReadWidget::theme());
    const QString header = theme ? QString::fromLatin1(theme->headerColour) : QStringLiteral("#333");
    const QString rule = theme ? QString::fromLatin1(theme->ruleColour) : QStringLiteral("#ddd");
    m_columns->setHeaderColours(header, rule);
}

void ReadWidget::setServerPosition(const QString &position, const QString &place)
{
    m_serverPosition = position;
    m_serverPlace = place;
}

// The total is kept in milliseconds and only the answer is cut to whole seconds, so fractions are
// not lost between pages: a total of 90500 returns 90.
quint64 ReadWidget::addReadingTime()
{
    m_readingTimeMs += static_cast<quint64>(readingInterval(m_pageTimer.elapsed()));
    return m_readingTimeMs / 1000;
}

QStringList ReadWidget::paragraphState() const
{
    return {QString::number(m_paragraphCount), QString::number(m_currentParagraph)};
}

// The pages and the book are kept as pointers, not copied, so they must live as long as the view
// uses them.
void ReadWidget::setPdfPages(const QList<QWidget *> &pages, const BookDocument *book, float zoom)
{
    m_pdfPages = pages;
    m_pdfBook = book;
    m_pdfZoom = zoom;
}

// A new zoom marks the search as stale, which setPdfPages does not do when it stores one.
void ReadWidget::setPdfZoom(float zoom)
{
    m_pdfZoom = zoom;
    if (m_search)
        m_search->markStale();
}

// With two pages the surface may insist on a hidden bar, and then even a request to show it hides
// it. The picture names what a click would do: "hide" while the bar is visible. The toggle's check
// and m_sideBarShown are left to the caller.
void ReadWidget::setSideBarVisible(bool show)
{
    const bool visible = isDoublePage() && m_surface->hidesSideBarInDoublePage() ? false : show;
    m_sideBar->setVisible(visible);
    if (m_sideToggle)
        m_sideToggle->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/%1.png)")
                                        .arg(visible ? QStringLiteral("hide") : QStringLiteral("show")));
}

// Records the state and sets the toggle, but does not show or hide the bar; setSideBarOpen does
// that and leaves the record alone.
void ReadWidget::setSideBarShown(bool shown)
{
    m_sideBarShown = shown;
    setSideToggleChecked(!shown);
}

void ReadWidget::setSideBarOpen(bool open)
{
    m_sideBar->setVisible(open);
    setSideToggleChecked(!open);
}

void ReadWidget::setSideToggleChecked(bool checked)
{
    if (m_sideToggle)
        m_sideToggle->setChecked(checked);
}

QPushButton *ReadWidget::sideToggle() const
{
    return m_sideToggle;
}

void ReadWidget::followWindowFill(bool fills)
{
    setWindowNormal(fills);
    hidePanels();
    emit signal_uncheckToolBar();
    // The bar opens only if the window fills and the reader did not close it by a click.
    const bool show = fills && !m_sideBarClosedByUser;
    setSideBarVisible(show);
    // Asks for the real outcome, as setSideBarVisible may refuse to show the bar. isVisibleTo
    // gives the right answer even while the window itself is hidden, when isVisible would be
    // false.
    setSideToggleChecked(!m_sideBar->isVisibleTo(this));
}

bool ReadWidget::isBookInfoVisible() const
{
    return m_bookInfo && m_bookInfo->isVisible();
}

void ReadWidget::on_showClicked_slot()
{
    emit signal_uncheckToolBar();
    hidePanels();
    // Read once before anything changes, since the branches below alter the visibility.
    const bool wasVisible = m_sideBar->isVisible();
    m_sideBarClosedByUser = wasVisible;
    emit signal_sidebyclick(wasVisible);
    if (wasVisible)
    {
        setSideBarVisible(false);
        m_sideBarShown = false;
        setSideToggleChecked(true);
        // Closing the bar changes the room for the page, so the request must be made before
        // reloadPages at the end.
        m_columns->requestRepagination();
    }
    else
    {
        m_surface->showSideBar();
    }
    m_surface->reloadPages();
}

// The panel keeps its width and takes the view's full height. Calling it again on an open panel
// fits it to a new height, as relayoutPanels does.
void ReadWidget::showPanel(QWidget *panel)
{
    if (!panel)
        return;
    panel->resize(panel->width(), height());
    panel->move(0, 0);
    panel->show();
    panel->raise();
}

void ReadWidget::hidePanels()
{
    for (QWidget *panel : {static_cast<QWidget *>(catalog()), static_cast<QWidget *>(bookmarkList()),
                           static_cast<QWidget *>(fontSelector()), static_cast<QWidget *>(noteList()),
                           static_cast<QWidget *>(bubble()), static_cast<QWidget *>(searchList())})
        if (panel && panel->isVisible())
            panel->hide();
}

void ReadWidget::relayoutPanels()
{
    // The search hits are in the view's layout and follow its size by themselves.
    for (QWidget *panel : {static_cast<QWidget *>(catalog()), static_cast<QWidget *>(bookmarkList()),
                           static_cast<QWidget *>(noteList()), static_cast<QWidget *>(fontSelector())})
        if (panel && panel->isVisible())
            showPanel(panel);
    if (m_readingBubble)
        m_readingBubble->hide();
}

void ReadWidget::on_catalog_slot()
{
    if (m_contents)
        m_contents->togglePanel();
}

class Catalog *ReadWidget::catalog() const
{
    return m_contents ? m_contents->panel() : nullptr;
}

void ReadWidget::hideToast()
{
    if (m_toast && m_toast->isVisible())
        m_toast->hide();
}

bool ReadWidget::isBubbleVisible() const
{
    return m_readingBubble && m_readingBubble->isVisible();
}

void ReadWidget::hideBubbleAndToast()
{
    if (m_readingBubble)
        m_readingBubble->hide();
    hideToast();
}

// Waits for the answer and returns true only for the first button. m_messageBoxOpen is set just
// for that time, so other code can tell that a box is open.
bool ReadWidget::messageBox(QMessageBox::Icon icon, const QString &title, const QString &text, bool withCancel)
{
    Prompt prompt;
    prompt.parent = m_mainWindow;
    prompt.icon = icon;
    prompt.title = title;
    prompt.text = text;
    prompt.buttons =
        withCancel ? QStringList{QStringLiteral("确定"), QStringLiteral("取消")} : QStringList{QStringLiteral("确定")};
    // An index into the buttons above: Escape stands for the second one if there is a cancel
    // button, else for the only one.
    prompt.escapeButton = withCancel ? 1 : 0;
    m_messageBoxOpen = true;
    const PromptAnswer answer = ReaderPrompter::current().ask(prompt);
    m_messageBoxOpen = false;
    return answer.button == 0;
}

void ReadWidget::showToast(const QString &text)
{
    // setParent hides a widget and moves it, so it is called only when needed and before the toast
    // is placed and shown.
    if (m_toast->parentWidget() != this)
        m_toast->setParent(this);
    // Starting a running timer begins it anew, so a second toast gets its full three seconds.
    m_toastTimer->start(3000);
    m_toast->setText(text);
    const int sideWidth = isBookInfoVisible() ? m_sideBar->width() : 0;
    const int stripWidth = m_strip ? m_strip->width() : 0;
    // Centres the toast between side bar and strip. With a view of 1000, a toast of 200, a strip
    // of 40 and a side bar of 240, x is (1000 - 200 - 40 + 240) / 2 = 500, so its middle is at
    // 600, halfway between 240 and 960.
    m_toast->move((width() - m_toast->width() - stripWidth + sideWidth) / 2, 50);
    m_toast->show();
    m_toast->raise();
}
