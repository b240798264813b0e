/*
 * Turns a failed load into a small HTML page in Chinese. Html gets the wording from Reason, which
 * reads the code according to the domain: as an HTTP status, or as a QNetworkReply error value.
 * Both work from their arguments alone and keep no state.
 */
#include "BaseLib/HtmlDOM/LoadErrorPage.h"

#include <QNetworkReply>

namespace loaderrorpage
{
QString Reason(Domain domain, int code, const QString &engineText)
{
    // Each HTTP error is answered here, so the engine's text is not used for it; a code of 500
    // gives "服务器返回了错误（500）".
    if (domain == Domain::Http)
        return code == 404 ? QStringLiteral("服务器上没有这个网页（404）")
                           : QStringLiteral("服务器返回了错误（%1）").arg(code);
    if (domain == Domain::Network)
    {
        switch (code)
        {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("服务器拒绝连接，它可能没有运行");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("服务器中断了连接");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("找不到服务器");
        case QNetworkReply::TimeoutError:
            return QStringLiteral("连接服务器超时");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("不能和服务器建立安全连接");
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
            return QStringLiteral("网络中断");
        case QNetworkReply::ContentNotFoundError:
            return QStringLiteral("服务器上没有这个网页");
        case QNetworkReply::ContentAccessDenied:
            return QStringLiteral("服务器不允许打开这个网页");
        // Network errors without wording of their own leave the switch and share the fallback
        // below with the Engine domain: the engine's text, or the bare code when that text is
        // empty.
        default:
            break;
        }
    }
    return engineText.isEmpty() ? QStringLiteral("未知的错误（%1）").arg(code) : engineText;
}

QByteArray Html(const QUrl &address, Domain domain, int code, const QString &engineText)
{
    // Escaped because an address may hold "&" or "<", which would otherwise be read as markup; the
    // reason is escaped below for the same cause. toDisplayString leaves out a password in the
    // address.
    const QString shown = address.toDisplayString().toHtmlEscaped();
    // Both values go in with one arg call, which replaces the markers in a single pass. With two
    // chained calls, a "%2" inside the reason would be taken for the second marker.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>没有打开网页</title></head>"
                          "<body style=\"font-family:sans-serif;margin:24px;color:#333\">"
                          "<h3 style=\"color:#a4262c\">没有打开网页</h3>"
                          "<p id=\"reason\">%1。</p><p style=\"color:#666\">网址：%2</p>"
                          "<p>请检查网络和服务器，稍后再试。</p></body></html>")
        .arg(Reason(domain, code, engineText).toHtmlEscaped(), shown)
        .toUtf8();
}
} // namespace loaderrorpage
