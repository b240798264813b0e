/*
 * Answers a paint request at once and lets the real picture follow. Each path and size pair has
 * one key, which sits in m_loading while its load runs and ends in m_pictures or m_missing when
 * arrived() gets the result. The signal sent from there makes the view ask again, and that request
 * is served from the cache.
 */
#include "reader/view/ShelfCoverPictures.h"

#include "reader/data/DataFolder.h"
#include "reader/view/CoverLoader.h"
#include "reader/view/MyCover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QThread>
#include <QUrl>

ShelfCoverPictures::ShelfCoverPictures(QObject *parent) : QObject(parent)
{
    // About three screens of covers at the shelf's sizes.
    m_pictures.setMaxCost(200);
}

ShelfCoverPictures::~ShelfCoverPictures() = default;

QPixmap ShelfCoverPictures::picture(const QString &cover, const QString &bookId, const QSize &size)
{
    const bool web = cover.contains(QLatin1String("http"));
    const QString file = web ? DataFolder::current().coverFile(bookId) : cover;
    if (file.isEmpty() || size.isEmpty())
        return web ? CMyCover::placeholder(size, true) : QPixmap();
    // The size is part of the key, so a cover at 90x120 and at 45x60 is loaded and kept twice.
    const QString key = QStringLiteral("%1|%2x%3").arg(file).arg(size.width()).arg(size.height());
    if (const QPixmap *loaded = m_pictures.object(key))
        return *loaded;
    // A load that failed is not started again on later repaints.
    if (m_missing.contains(key))
        return web ? CMyCover::placeholder(size, true) : QPixmap();
    if (m_loading.contains(key))
        return CMyCover::placeholder(size, web);
    auto delivery = [this, key, cover](const QImage &image) { arrived(key, cover, image); };
    if (QFile::exists(file))
    {
        m_loading.insert(key);
        // A cached cover that no longer decodes is fetched again, once.
        auto fromFile = [this, key, cover, file, size, web, delivery](const QImage &image) {
            // The retry delivers straight to arrived(), so a second failure ends in m_missing
            // instead of looping. The key stays in m_loading meanwhile.
            if (image.isNull() && web && CoverLoader::instance().fetch(this, QUrl(cover), file, size, delivery))
                return;
            arrived(key, cover, image);
        };
        CoverLoader::instance().loadFile(this, file, size, fromFile);
        return CMyCover::placeholder(size, false);
    }
    if (web && CoverLoader::instance().fetch(this, QUrl(cover), file, size, delivery))
    {
        m_loading.insert(key);
        return CMyCover::placeholder(size, true);
    }
    m_missing.insert(key);
    return web ? CMyCover::placeholder(size, true) : QPixmap();
}

void ShelfCoverPictures::arrived(const QString &key, const QString &cover, const QImage &image)
{
    m_loading.remove(key);
    if (image.isNull())
        m_missing.insert(key);
    else
        m_pictures.insert(key, new QPixmap(QPixmap::fromImage(image)));
    // Sent after a failure too, and last, so that a slot calling picture() finds the result
    // stored.
    emit signal_coverReady(cover);
}

bool ShelfCoverPictures::waitUntilIdle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!m_loading.isEmpty())
    {
        if (deadline.hasExpired())
            return false;
        // Arrivals need the event loop, so a plain sleep would never see m_loading empty.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
