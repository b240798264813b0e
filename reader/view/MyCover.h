#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// A book's cover at a fixed size. A cover named by a web address is shown from the cover cache
// (DataFolder::coverFile); until it is cached the fallback picture is shown and the cover fetched once.
class CMyCover : public QLabel
{
    Q_OBJECT
public:
    explicit CMyCover(QWidget *parent = nullptr);
    ~CMyCover() override;

    // Names the cache file; set before a cover given by a web address.
    void setBookId(const QString &bookId);
    void setCover(const QString &cover, int width, int height);

    QString cover() const { return m_cover; }
    QString cacheFile() const;

    static constexpr const char *kFallbackPicture = ":/mainWindow/Resources/lost.png";

public slots:
    void on_loadCover_slot(QNetworkReply *reply);

signals:
    // The fetched cover is shown (tests, and tiles that repaint).
    void signal_coverLoaded();

private:
    void requestCover();
    void showPicture(const QPixmap &picture);

    QString m_cover;
    QSize m_size{-1, -1};
    QString m_bookId;
    QNetworkAccessManager *m_manager = nullptr;
};
