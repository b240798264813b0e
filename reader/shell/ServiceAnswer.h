#pragma once

// An answer of the platform service as the main window's handlers see it: passed the common frame, read
// as JSON, with the status and message the frame rules found, and the context its request was sent with
// (the book it was about, or the offline batch it carried).

#include <QByteArray>
#include <QString>
#include <QVariantMap>

struct ServiceAnswer
{
    QVariantMap values;
    int status = 0;
    QString message;
    QByteArray context;
};
