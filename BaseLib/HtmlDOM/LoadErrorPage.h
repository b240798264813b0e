#pragma once

// What a host window shows in place of a page that did not load: a short page in Chinese saying which
// address failed, why in words a user knows, and that the page opens again when asked (刷新). The engine's
// own page is in English and names network error numbers.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace loaderrorpage
{
// Where the error came from, as the engine reports it.
enum class Domain
{
    Network,
    Http,
    Engine,
};

// The reason in words: a refused connection, an unknown host, a time-out, a failed secure connection, a
// missing page or an HTTP status; else the engine's own text.
QString Reason(Domain domain, int code, const QString &engineText);
// The whole page (UTF-8 HTML).
QByteArray Html(const QUrl &address, Domain domain, int code, const QString &engineText);
} // namespace loaderrorpage
