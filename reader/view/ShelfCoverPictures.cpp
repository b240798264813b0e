#include "reader/view/ShelfCoverPictures.h"

#include "reader/data/DataFolder.h"
#include "reader/view/MyCover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QThread>

namespace
{

const QPixmap &placeholder(const QSize &size, bool fallback)
{
    static QHash<QString, QPixmap> made;
    const QString key = QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(fallback ? 'f' : 'p');
    auto found = made.find(key);
    if (found == made.end())
    {
        QPixmap picture;
        if (fallback)
            picture = QPixmap(QString::fromLatin1(CMyCover::kFallbackPicture))
                          .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        else
        {
            picture = QPixmap(size);
            picture.fill(QColor(0xee, 0xee, 0xee));
        }
        found = made.insert(key, picture);
    }
    return *found;
}

} // namespace

ShelfCoverPictures::ShelfCoverPictures(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(2);
    // About three screens of covers at the shelf's sizes.
    m_pictures.setMaxCost(200);
}

ShelfCoverPictures::~ShelfCoverPictures()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QPixmap ShelfCoverPictures::picture(const QString &cover, const QString &bookId, const QSize &size)
{
    const bool web = cover.contains(QLatin1String("http"));
    const QString file = web ? DataFolder::current().coverFile(bookId) : cover;
    if (file.isEmpty())
        return web ? placeholder(size, true) : QPixmap();
    const QString key = QStringLiteral("%1|%2x%3").arg(file).arg(size.width()).arg(size.height());
    if (const QPixmap *loaded = m_pictures.object(key))
        return *loaded;
    if (m_missing.contains(key))
        return web ? placeholder(size, true) : QPixmap();
    if (!m_loading.contains(key))
    {
        if (!QFile::exists(file))
        {
            m_missing.insert(key);
            return web ? placeholder(size, true) : QPixmap();
        }
        m_loading.insert(key);
        // The destructor waits for the workers, and a queued call to a deleted object is dropped.
        m_pool.start([this, key, cover, file, size] {
            QImage image(file);
            if (!image.isNull())
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QMetaObject::invokeMethod(
                this, [this, key, cover, image] { arrived(key, cover, image); }, Qt::QueuedConnection);
        });
    }
    return placeholder(size, false);
}

void ShelfCoverPictures::arrived(const QString &key, const QString &cover, const QImage &image)
{
    m_loading.remove(key);
    if (image.isNull())
        m_missing.insert(key);
    else
        m_pictures.insert(key, new QPixmap(QPixmap::fromImage(image)));
    emit signal_coverReady(cover);
}

bool ShelfCoverPictures::waitUntilIdle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!m_loading.isEmpty())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
