#pragma once

// The body of a form-encoded request: "key=value&..." with every key and value percent-encoded as UTF-8.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

QByteArray formBody(const QList<QPair<QString, QString>> &fields);
