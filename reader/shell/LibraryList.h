#pragma once

#include "reader/shell/LibraryInfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariantMap>

// The institutions of a "qvinter/customer" answer, in answer order.
class LibraryList : public QObject
{
public:
    explicit LibraryList(QObject *parent = nullptr);
    ~LibraryList() override;

    void parse(const QByteArray &answer);
    // An answer with "rc" -1 shows the service's message and leaves the list as it was.
    void parseList(const QVariantMap &answer);
    QList<LibraryInfo> libraries() const { return m_libraries; }

private:
    QList<LibraryInfo> m_libraries;
};
