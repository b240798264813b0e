#pragma once

// Covers are read, decoded and scaled on worker threads, so that a screen of new entries never waits for
// image files. A finished picture comes back to the GUI thread as a queued call and reaches its label
// only while the label exists and still shows the cover it asked for; otherwise it is dropped.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>

class CMyCover;
class QNetworkReply;

class CoverLoader : public QObject
{
    Q_OBJECT
public:
    // The loader of the run; it lives until the application object goes.
    static CoverLoader &instance();
    ~CoverLoader() override;

    // Hands a loaded picture to whoever asked; a null picture when it could not be read or fetched.
    using Delivery = std::function<void(const QImage &)>;

    // Reads the image file and scales it to the size for the label.
    void loadFile(CMyCover *label, quint64 ticket, const QString &file, const QSize &size);
    // Fetches the address; a picture that decodes is written to the cache file and shown.
    void fetch(CMyCover *label, quint64 ticket, const QUrl &url, const QString &cacheFile, const QSize &size);
    // The same for painted covers: the delivery runs in the GUI thread while the receiver exists. A fetch
    // of an address that may not be asked for is not started (false).
    void loadFile(QObject *receiver, const QString &file, const QSize &size, Delivery delivery);
    bool fetch(QObject *receiver, const QUrl &url, const QString &cacheFile, const QSize &size, Delivery delivery);

    // Waits until every started load has reached its label (tests and screenshots); false on time-out.
    bool waitUntilIdle(int milliseconds = 10000);

private:
    explicit CoverLoader(QObject *parent);
    quint64 start(QObject *receiver, Delivery delivery);
    quint64 start(CMyCover *label, quint64 ticket);
    void readFile(quint64 key, const QString &file, const QSize &size);
    bool startFetch(quint64 key, const QUrl &url, const QString &cacheFile, const QSize &size);
    void decode(quint64 key, QByteArray bytes, QString cacheFile, QSize size);
    void deliver(quint64 key, const QImage &image);
    void onReply(QNetworkReply *reply);

    struct Waiting
    {
        QPointer<QObject> receiver;
        Delivery delivery;
    };
    QThreadPool m_pool;
    QHash<quint64, Waiting> m_waiting;
    quint64 m_lastKey = 0;
};
