#pragma once

// Addresses outside the system that a person chose on a page of it (a link in a text someone stored) go
// to the desktop's browser, never into the window of the system's page, and only once the person saw the
// address and said yes. The opener is replaceable so that tests record addresses instead of starting a
// browser.

#include <QUrl>

#include <functional>

class QWidget;

namespace outsidelink
{
using Opener = std::function<bool(const QUrl &)>;

// Whether the address is one for a browser: http or https with a host.
bool IsBrowserAddress(const QUrl &address);

// Asks over the window whether to open the address, which the question shows, in the browser, and opens
// it on yes. False without asking for an address that is not a browser's, and when refused or the opener
// failed.
bool OfferToBrowser(QWidget *over, const QUrl &address);

// Replaces the opener for the lifetime of the scope and puts the previous one back afterwards.
class OpenerScope
{
public:
    explicit OpenerScope(Opener opener);
    ~OpenerScope();
    OpenerScope(const OpenerScope &) = delete;
    OpenerScope &operator=(const OpenerScope &) = delete;

private:
    Opener m_previous;
};
} // namespace outsidelink
