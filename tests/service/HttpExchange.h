/*
 * Declares the blocking request and the plain result it returns by value, which stays usable after
 * the network objects are gone.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

// One blocking HTTP exchange for the service tests.
struct HttpExchange
{
    // Stays 0 when no HTTP answer arrived; error then tells why.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentRange;
    QByteArray setCookie;

    static HttpExchange Run(const QByteArray &method, const QString &url, const QByteArray &body = {},
                            const QList<QPair<QByteArray, QByteArray>> &headers = {},
                            const QString &authorityFile = {});
};
