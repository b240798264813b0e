/*
 * Ties the font selector panel to the surface and the page columns: a new size goes to the
 * surface, a new theme to the page template and the background around the pages. makeSelector()
 * comes first; until then size() gives -1 and togglePanel() does nothing. While the panel shows,
 * an event filter on the whole application decides when it closes.
 */
#include "reader/view/ReadingFontsAndThemes.h"

#include "reader/view/FontSelector.h"
#include "reader/view/PageScript.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingStyles.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/ToolBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <QWebFrame>

ReadingFontsAndThemes::ReadingFontsAndThemes(ReadWidget &view) : QObject(&view), m_view(view) {}

void ReadingFontsAndThemes::makeSelector(bool qvbf)
{
    m_selector = new CFontSelector(qvbf, &m_view);
    connect(m_selector, &CFontSelector::signal_size_change, this, &ReadingFontsAndThemes::changeSize);
    if (qvbf)
    {
        // The size signal is already connected: without the block, setting the starting font class
        // could come back as a size change by the reader.
        m_selector->blockSignals(true);
        m_selector->setFontClass(m_fontClass);
        m_selector->blockSignals(false);
        connect(m_selector, &CFontSelector::signal_theme_change, this, &ReadingFontsAndThemes::changeTheme);
    }
    m_selector->hide();
    m_selector->installEventFilter(this);
}

int ReadingFontsAndThemes::size() const
{
    return m_selector ? m_selector->value() : -1;
}

void ReadingFontsAndThemes::setTheme(const QString &themeClass)
{
    m_themeClass = themeClass;
    m_view.setBackgroundColor(readingstyles::backgroundOfTheme(themeClass));
}

void ReadingFontsAndThemes::togglePanel(QRect buttonGeometry)
{
    if (!m_selector)
        return;
    if (m_selector->isVisible())
    {
        m_selector->hide();
        return;
    }
    m_view.hidePanels();
    const QPoint shift = m_view.surface().fontSelectorShift();
    // The panel's left edge lies 270 pixels left of the button's centre, before the surface's
    // shift: a button at 600 and 40 wide gives 600 + 20 - 270 = 350.
    m_selector->move(buttonGeometry.left() + buttonGeometry.width() / 2 - 270 + shift.x(), shift.y());
    m_selector->show();
    m_selector->raise();
}

bool ReadingFontsAndThemes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_selector)
    {
        // The panel listens to the whole program only while it shows.
        if (event->type() == QEvent::Show)
            qApp->installEventFilter(this);
        else if (event->type() == QEvent::Hide)
            qApp->removeEventFilter(this);
        return false;
    }
    if (!m_selector || !m_selector->isVisible())
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
    {
        closePanel();
        // Esc is used up here and does not reach the widget it was sent to.
        return true;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->globalPos();
    if (QRect(m_selector->mapToGlobal(QPoint(0, 0)), m_selector->size()).contains(at))
        return false;
    // The filter sees the press before the button does. Closing the panel here would let the font
    // button find it hidden in togglePanel() and open it again.
    for (auto *widget = qobject_cast<QWidget *>(watched); widget; widget = widget->parentWidget())
        if (qobject_cast<CToolBar *>(widget))
            return false;
    closePanel();
    return false;
}

void ReadingFontsAndThemes::closePanel()
{
    m_selector->hide();
    m_view.uncheckToolBar();
}

void ReadingFontsAndThemes::changeSize(int index)
{
    m_view.surface().changeTextSize(index);
}

void ReadingFontsAndThemes::changeTheme(int index)
{
    // An index outside 0 .. 3 gives no theme: the class stays as it was and the background is set
    // from an empty colour.
    const readingstyles::Theme *theme = readingstyles::themeOfIndex(index);
    QString colour;
    if (theme)
    {
        m_themeClass = QString::fromLatin1(theme->themeClass);
        colour = QString::fromLatin1(theme->background);
    }
    if (QWebFrame *frame = m_view.columns().frameOf(0))
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("book.setTheme"), {m_themeClass}));
    m_view.columns().loadPageView();
    m_view.setBackgroundColor(colour);
}
