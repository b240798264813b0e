#pragma once

// Cover pictures for painted shelf and history entries: read and scaled off the GUI thread (CoverLoader),
// kept while the screen may show them again, and announced when they arrive so the view repaints those
// entries. A cover named by a web address is read from the cover cache, or fetched into it once (also
// when the cached file no longer decodes); until then the fallback picture shows.

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>

class ShelfCoverPictures : public QObject
{
    Q_OBJECT
public:
    explicit ShelfCoverPictures(QObject *parent = nullptr);
    ~ShelfCoverPictures() override;

    // The picture to paint now: the loaded cover, or a placeholder while it loads (the load starts
    // here), or a null pixmap when there is no picture to show.
    QPixmap picture(const QString &cover, const QString &bookId, const QSize &size);
    // Waits until every started load has arrived (tests and screenshots); false on time-out.
    bool waitUntilIdle(int milliseconds = 10000);

signals:
    void signal_coverReady(QString cover);

private:
    void arrived(const QString &key, const QString &cover, const QImage &image);

    QCache<QString, QPixmap> m_pictures;
    QSet<QString> m_loading;
    QSet<QString> m_missing;
};
