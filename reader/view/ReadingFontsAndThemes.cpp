#include "reader/view/ReadingFontsAndThemes.h"

#include "reader/view/FontSelector.h"
#include "reader/view/PageScript.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingStyles.h"
#include "reader/view/ReadingSurface.h"

#include <QWebFrame>

ReadingFontsAndThemes::ReadingFontsAndThemes(ReadWidget &view) : QObject(&view), m_view(view) {}

void ReadingFontsAndThemes::makeSelector(bool qvbf)
{
    m_selector = new CFontSelector(qvbf, &m_view);
    connect(m_selector, &CFontSelector::signal_size_change, this, &ReadingFontsAndThemes::changeSize);
    if (qvbf)
    {
        m_selector->blockSignals(true);
        m_selector->setFontClass(m_fontClass);
        m_selector->blockSignals(false);
        connect(m_selector, &CFontSelector::signal_theme_change, this, &ReadingFontsAndThemes::changeTheme);
    }
    m_selector->hide();
}

int ReadingFontsAndThemes::size() const
{
    return m_selector ? m_selector->value() : -1;
}

void ReadingFontsAndThemes::setTheme(const QString &themeClass)
{
    m_themeClass = themeClass;
    m_view.setBackgroundColor(readingstyles::backgroundOfTheme(themeClass));
    emit m_view.signal_themeChanged(m_themeClass);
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
    m_selector->move(buttonGeometry.left() + buttonGeometry.width() / 2 - 270 + shift.x(), shift.y());
    m_selector->show();
    m_selector->raise();
}

void ReadingFontsAndThemes::changeSize(int index)
{
    m_view.surface().changeTextSize(index);
}

void ReadingFontsAndThemes::changeTheme(int index)
{
    const readingstyles::Theme *theme = readingstyles::themeOfIndex(index);
    QString colour;
    if (theme)
    {
        m_themeClass = QString::fromLatin1(theme->themeClass);
        colour = QString::fromLatin1(theme->background);
    }
    if (QWebFrame *frame = m_view.frameOf(0))
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("book.setTheme"), {m_themeClass}));
    m_view.loadPageView();
    m_view.setBackgroundColor(colour);
    emit m_view.signal_themeChanged(m_themeClass);
}
