#pragma once

// An answer of the platform service as the main window's handlers see it: passed the common frame, read
// as JSON, with the status and message the frame rules found, and the context its request was sent with
// (the book it was about, or the offline batch it carried).

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

class ShelfListAnswer;

struct ServiceAnswer
{
    QVariantMap values;
    // The shelf list, read where it lies rather than into values, which then hold only the answer's
    // own plain members (status and message).
    std::shared_ptr<const ShelfListAnswer> shelfList;
    int status = 0;
    QString message;
    QByteArray context;
};
