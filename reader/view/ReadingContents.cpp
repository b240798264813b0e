/*
 * Builds the contents panel once, in the constructor, and afterwards only shows or hides it. A
 * chosen entry comes back through the panel's signal to goTo(), which closes the panel and leaves
 * the turning of pages to the surface.
 */
#include "reader/view/ReadingContents.h"

#include "reader/engine/BookDocumentFactory.h"
#include "reader/view/Catalog.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"

namespace
{

QByteArray outlineOf(const BookDocument *book, const QString &path)
{
    QByteArray outline = book ? book->outline() : BookDocumentFactory::outlineBeside(path);
    // A plain replacement over the whole outline text, done before the panel parses it.
    outline.replace("subcatalog", "children");
    return outline;
}

} // namespace

ReadingContents::ReadingContents(ReadWidget &view, const BookDocument *book, const QString &path)
    : QObject(&view), m_view(view)
{
    m_panel = new class Catalog(&view);
    m_panel->setStyleSheet(QStringLiteral("background:#fafafa"));
    connect(m_panel, &Catalog::signal_itemSelect, this, &ReadingContents::goTo);
    // A book without any contents text leaves the panel empty.
    const QByteArray outline = outlineOf(book, path);
    if (!outline.isEmpty())
        m_panel->load(outline);
    m_panel->hide();
}

void ReadingContents::togglePanel()
{
    if (m_panel->isVisible())
    {
        m_panel->hide();
        return;
    }
    m_view.hidePanels();
    // The place is marked while the panel is still hidden, so it appears with the mark already
    // set.
    m_view.surface().markCatalogPlace(*m_panel);
    m_view.showPanel(m_panel);
}

void ReadingContents::hidePanel()
{
    if (m_panel->isVisible())
        m_panel->hide();
}

void ReadingContents::goTo(Contents::CONTENTS entry)
{
    m_view.uncheckToolBar();
    m_panel->hide();
    m_view.surface().goToContentsEntry(entry);
}
