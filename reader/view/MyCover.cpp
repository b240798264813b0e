#include "reader/view/MyCover.h"

#include "reader/data/DataFolder.h"
#include "reader/net/SecureRequest.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>

// The resources live in the reader's static library; naming them here keeps them linked in.
static void InitialiseCoverResources()
{
    Q_INIT_RESOURCE(CoverAndWait);
}

CMyCover::CMyCover(QWidget *parent) : QLabel(parent)
{
    InitialiseCoverResources();
    setScaledContents(true);
}

CMyCover::~CMyCover() = default;

void CMyCover::setBookId(const QString &bookId)
{
    m_bookId = bookId;
}

QString CMyCover::cacheFile() const
{
    return DataFolder::current().coverFile(m_bookId);
}

void CMyCover::setCover(const QString &cover, int width, int height)
{
    m_cover = cover;
    m_size = QSize(width, height);
    if (cover.contains("http"))
    {
        const QString cached = cacheFile();
        QPixmap picture;
        if (!cached.isEmpty() && QFile::exists(cached) && picture.load(cached))
        {
            showPicture(picture);
            return;
        }
        picture.load(kFallbackPicture);
        showPicture(picture);
        requestCover();
        return;
    }
    showPicture(QPixmap(cover));
}

void CMyCover::showPicture(const QPixmap &picture)
{
    if (picture.isNull())
    {
        clear();
        return;
    }
    setPixmap(picture.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void CMyCover::requestCover()
{
    const QUrl url(m_cover);
    if (!SecureRequest::isAllowed(url))
        return;
    if (m_manager == nullptr)
    {
        m_manager = new QNetworkAccessManager(this);
        connect(m_manager, &QNetworkAccessManager::finished, this, &CMyCover::on_loadCover_slot);
    }
    m_manager->get(SecureRequest::make(url));
}

void CMyCover::on_loadCover_slot(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || reply->url() != QUrl(m_cover))
        return;
    const QByteArray bytes = reply->readAll();
    QPixmap picture;
    if (!picture.loadFromData(bytes, "JPG") && !picture.loadFromData(bytes))
        return;
    const QString cached = cacheFile();
    if (!cached.isEmpty())
        picture.save(cached);
    showPicture(picture);
    repaint();
    emit signal_coverLoaded();
}
