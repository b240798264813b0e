/*
 * Filters links by scheme before passing them to one process-wide opener, which a scope object can
 * swap for a time.
 */
#include "reader/shell/BrowserOpener.h"

#include "reader/shell/WebLinks.h"

#include <QDesktopServices>

namespace browser
{

namespace
{

Opener &installed()
{
    static Opener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

bool open(const QUrl &url)
{
    if (!weblinks::isBrowserLink(url))
        return false;
    return installed() && installed()(url);
}

OpenerScope::OpenerScope(Opener opener) : m_previous(std::move(installed()))
{
    installed() = std::move(opener);
}

OpenerScope::~OpenerScope()
{
    // Nested scopes must end in reverse order, since each restores the opener it found.
    installed() = std::move(m_previous);
}

} // namespace browser
