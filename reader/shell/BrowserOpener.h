#pragma once

// Hands web links to the user's browser. The opener is replaceable so that tests record links instead
// of starting a browser; only http and https links are ever handed on.

#include <QUrl>

#include <functional>

namespace browser
{

using Opener = std::function<bool(const QUrl &)>;

// Opens the link with the installed opener (the desktop's browser unless replaced); false for a link
// that is not http or https, or when the opener fails.
bool open(const QUrl &url);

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

} // namespace browser
