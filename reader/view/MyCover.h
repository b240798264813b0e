#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>

// A book's cover at a fixed size. The picture is read and scaled off the GUI thread (CoverLoader);
// until it arrives the label shows a plain placeholder. A cover named by a web address is shown from
// the cover cache (DataFolder::coverFile); until it is cached the fallback picture is shown and the
// cover fetched once.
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

    // A loaded picture for the cover asked for with the ticket; older tickets are ignored.
    void showLoaded(quint64 ticket, const QImage &picture);

    static constexpr const char *kFallbackPicture = ":/mainWindow/Resources/lost.png";
    // The picture shown until a cover arrives: the fallback picture, or a plain grey one; made once per
    // size, so that a screen of covers shares them.
    static const QPixmap &placeholder(const QSize &size, bool fallback);

signals:
    // The loaded cover is shown (tests, and tiles that repaint).
    void signal_coverLoaded();

private:
    void showPlaceholder(bool fallback);

    QString m_cover;
    QSize m_size{-1, -1};
    QString m_bookId;
    quint64 m_ticket = 0;
    // A fetched cover that fails to decode keeps the fallback; a file that fails leaves no picture.
    bool m_fetching = false;
};
