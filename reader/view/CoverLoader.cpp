/*
 * Loads cover pictures from files or over the network and hands them to their receivers on the GUI
 * thread. Each load gets a key under which its receiver and callback wait; the key travels through
 * the worker or the network reply and is redeemed once at delivery. Files go straight to the pool,
 * while fetched bytes are first collected on the GUI thread and then decoded there. The table of
 * waiting loads is touched only outside the workers, so it needs no lock.
 */
#include "reader/view/CoverLoader.h"

#include "reader/common/ReaderSettings.h"
#include "reader/net/BoundedBody.h"
#include "reader/net/PlatformClient.h"
#include "reader/net/SecureRequest.h"
#include "reader/view/MyCover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

namespace
{

// These dynamic properties carry a request's key, cache file and size on the reply itself, so
// onReply needs no table of its own.
constexpr const char *kKeyProperty = "coverKey";
constexpr const char *kCacheProperty = "coverCache";
constexpr const char *kSizeProperty = "coverSize";
// A cover is a picture of a few hundred kilobytes; anything far beyond that is no cover.
constexpr qint64 kMostCoverBytes = qint64{16} << 20;
constexpr qint64 kReadAheadBytes = qint64{256} << 10;

// Stretches to exactly the given size: a 300x300 picture asked for at 100x150 comes back as
// 100x150. A null image passes through, so a failed load stays recognisable.
QImage scaledImage(const QImage &image, const QSize &size)
{
    return image.isNull() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

CoverLoader &CoverLoader::instance()
{
    // The application object deletes the loader as its child; the QPointer then turns null instead
    // of dangling.
    static QPointer<CoverLoader> loader;
    if (!loader)
        loader = new CoverLoader(QCoreApplication::instance());
    return *loader;
}

CoverLoader::CoverLoader(QObject *parent) : QObject(parent)
{
    // Decoding a cover is short; two workers keep a screen of tiles fed without taking the machine.
    m_pool.setMaxThreadCount(2);
}

CoverLoader::~CoverLoader()
{
    // Workers capture this, so the object must outlive every running task.
    m_pool.waitForDone();
}

quint64 CoverLoader::start(QObject *receiver, Delivery delivery)
{
    // The counter is raised before use, so the first key is 1 and no key is handed out twice.
    m_waiting.insert(++m_lastKey, Waiting{receiver, std::move(delivery)});
    return m_lastKey;
}

quint64 CoverLoader::start(CMyCover *label, quint64 ticket)
{
    // The bare label pointer is sound because the label is also the receiver: deliver checks that
    // it still exists before calling.
    return start(label, [label, ticket](const QImage &image) { label->showLoaded(ticket, image); });
}

void CoverLoader::readFile(quint64 key, const QString &file, const QSize &size)
{
    // QImage may be used outside the GUI thread. The queued call brings the result back to the
    // loader's thread, where m_waiting may be touched.
    m_pool.start([this, key, file, size] {
        const QImage image = scaledImage(QImage(file), size);
        QMetaObject::invokeMethod(
            this, [this, key, image] { deliver(key, image); }, Qt::QueuedConnection);
    });
}

void CoverLoader::loadFile(CMyCover *label, quint64 ticket, const QString &file, const QSize &size)
{
    readFile(start(label, ticket), file, size);
}

void CoverLoader::loadFile(QObject *receiver, const QString &file, const QSize &size, Delivery delivery)
{
    readFile(start(receiver, std::move(delivery)), file, size);
}

void CoverLoader::fetch(CMyCover *label, quint64 ticket, const QUrl &url, const QString &cacheFile, const QSize &size)
{
    if (SecureRequest::isAllowed(url))
        startFetch(start(label, ticket), url, cacheFile, size);
}

bool CoverLoader::fetch(QObject *receiver, const QUrl &url, const QString &cacheFile, const QSize &size,
                        Delivery delivery)
{
    // Checked before start(), because a registered key that no reply redeems would keep
    // waitUntilIdle from ever becoming idle.
    if (!SecureRequest::isAllowed(url))
        return false;
    return startFetch(start(receiver, std::move(delivery)), url, cacheFile, size);
}

// The body of a cover's answer as it comes in, held by the answer itself.
class CoverBody : public QObject
{
public:
    // The class has no Q_OBJECT macro, so onReply finds it by this object name and casts it.
    static constexpr const char *kName = "coverBody";
    explicit CoverBody(QNetworkReply *reply) : QObject(reply), body(kMostCoverBytes) { setObjectName(kName); }
    BoundedBody body;
};

bool CoverLoader::startFetch(quint64 key, const QUrl &url, const QString &cacheFile, const QSize &size)
{
    // Held to the limits of the service's answers: size (counted unpacked), the request time-out, redirects.
    QNetworkReply *reply = PlatformClient::network().get(SecureRequest::make(url));
    SecureRequest::limitRedirects(reply);
    reply->setProperty(kKeyProperty, key);
    reply->setProperty(kCacheProperty, cacheFile);
    reply->setProperty(kSizeProperty, size);
    // Bounds what the reply holds unread, so the body is counted piece by piece as readyRead
    // drains it.
    reply->setReadBufferSize(kReadAheadBytes);
    // Limits the whole request, not just a silent stretch. As a child of the reply, the timer goes
    // when the reply does.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(ReaderSettings::current().requestTimeout());
    auto *body = new CoverBody(reply);
    // An abort here also ends in finished, so onReply still delivers a null picture and the key
    // does not stay waiting.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        if (!body->body.take(reply))
            reply->abort();
    });
    // A declared length above 16 MiB ends the request early. An unknown length is reported as -1
    // and passes, leaving the limit to the body's own count.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64, qint64 total) {
        if (total > kMostCoverBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReply(reply); });
    return true;
}

void CoverLoader::onReply(QNetworkReply *reply)
{
    // The reply is still emitting finished, so it may only be deleted later; its properties and
    // body stay usable until this function returns.
    reply->deleteLater();
    const quint64 key = reply->property(kKeyProperty).toULongLong();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect Qt did not follow (to another address, one too many, or a kind it never follows) is no
    // cover either.
    const bool answered = reply->error() == QNetworkReply::NoError && (status < 300 || status >= 400);
    auto *cover = static_cast<CoverBody *>(
        reply->findChild<QObject *>(QString::fromLatin1(CoverBody::kName), Qt::FindDirectChildrenOnly));
    // The second take picks up bytes that arrived after the last readyRead, and must come before
    // finish.
    if (!answered || cover == nullptr || !cover->body.take(reply) || !cover->body.finish())
    {
        // A label that is fetching keeps its fallback picture on a null one.
        deliver(key, QImage());
        return;
    }
    decode(key, cover->body.bytes(), reply->property(kCacheProperty).toString(),
           reply->property(kSizeProperty).toSize());
}

void CoverLoader::decode(quint64 key, QByteArray bytes, QString cacheFile, QSize size)
{
    m_pool.start([this, key, bytes, cacheFile, size] {
        QImage image;
        // JPEG is tried first; if that fails, Qt detects the format from the content.
        if (!image.loadFromData(bytes, "JPG") && !image.loadFromData(bytes))
            image = QImage();
        if (!image.isNull() && !cacheFile.isEmpty())
        {
            // Tiles of one book in both views may fetch it at once: each write replaces the file whole.
            QSaveFile cache(cacheFile);
            if (cache.open(QIODevice::WriteOnly))
            {
                // The suffix picks the format: "a.JPG" is written as jpg, a name without a suffix
                // as PNG.
                const QByteArray format = QFileInfo(cacheFile).suffix().toLower().toLatin1();
                image.save(&cache, format.isEmpty() ? "PNG" : format.constData());
                cache.commit();
            }
        }
        // Scaled only after caching, so the cache file keeps the full picture and serves any size.
        const QImage scaled = scaledImage(image, size);
        QMetaObject::invokeMethod(
            this, [this, key, scaled] { deliver(key, scaled); }, Qt::QueuedConnection);
    });
}

void CoverLoader::deliver(quint64 key, const QImage &image)
{
    // Taken out before the call, so each key delivers at most once and the callback may start
    // another load.
    const Waiting waiting = m_waiting.take(key);
    if (waiting.receiver && waiting.delivery)
        waiting.delivery(image);
}

bool CoverLoader::waitUntilIdle(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // Results arrive as queued calls, so blocking on the pool alone would never empty the table;
    // events and workers get short turns.
    while (!m_waiting.isEmpty() && !deadline.hasExpired())
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_pool.waitForDone(5);
    }
    QCoreApplication::processEvents();
    return m_waiting.isEmpty();
}
