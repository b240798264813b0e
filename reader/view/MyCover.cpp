/*
 * Shows a placeholder at once and swaps in the real picture when CoverLoader delivers it to
 * showLoaded. Each setCover takes a new ticket, and a delivery counts only if its ticket is still
 * the current one. A web cover is read from its cache file if that exists and is fetched
 * otherwise; a local cover is only read.
 */
#include "reader/view/MyCover.h"

#include "reader/data/DataFolder.h"
#include "reader/view/CoverLoader.h"

#include <QFile>
#include <QHash>
#include <QPixmap>
#include <QUrl>

// The resources live in the reader's static library; naming them here keeps them linked in.
static void InitialiseCoverResources()
{
    // The macro declares an external function, so this helper must stay outside any namespace.
    Q_INIT_RESOURCE(CoverAndWait);
}

CMyCover::CMyCover(QWidget *parent) : QLabel(parent)
{
    InitialiseCoverResources();
    setScaledContents(true);
}

const QPixmap &CMyCover::placeholder(const QSize &size, bool fallback)
{
    static QHash<QString, QPixmap> made;
    // Size and kind make the key, such as "100x140f" and "100x140p". If the fallback picture can't
    // be loaded, the grey one is kept under the 'f' key.
    const QString key = QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(fallback ? 'f' : 'p');
    auto found = made.find(key);
    if (found == made.end())
    {
        // Painted entries ask for it before any cover label has registered the resources.
        InitialiseCoverResources();
        QPixmap picture;
        if (fallback && picture.load(CMyCover::kFallbackPicture))
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        else
        {
            picture = QPixmap(size);
            picture.fill(QColor(0xee, 0xee, 0xee));
        }
        found = made.insert(key, picture);
    }
    return *found;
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
    // Counted up before the early returns, so that a picture still on its way can't reappear on a
    // label that has since been cleared.
    const quint64 ticket = ++m_ticket;
    m_fetching = false;
    if (m_size.isEmpty())
    {
        clear();
        return;
    }
    CoverLoader &loader = CoverLoader::instance();
    if (cover.contains("http"))
    {
        const QString cached = cacheFile();
        if (!cached.isEmpty() && QFile::exists(cached))
        {
            showPlaceholder(false);
            loader.loadFile(this, ticket, cached, m_size);
            return;
        }
        showPlaceholder(true);
        m_fetching = true;
        loader.fetch(this, ticket, QUrl(cover), cached, m_size);
        return;
    }
    if (cover.isEmpty() || !QFile::exists(cover))
    {
        clear();
        return;
    }
    showPlaceholder(false);
    loader.loadFile(this, ticket, cover, m_size);
}

void CMyCover::showPlaceholder(bool fallback)
{
    const QPixmap &picture = placeholder(m_size, fallback);
    if (picture.isNull())
        clear();
    else
        setPixmap(picture);
}

void CMyCover::showLoaded(quint64 ticket, const QImage &picture)
{
    if (ticket != m_ticket)
        return;
    if (picture.isNull())
    {
        // A failed fetch ends here with the fallback still showing. Because the flag is set before
        // the retry below, a damaged cache file leads to one fetch and not to a loop.
        if (m_fetching)
            return;
        if (m_cover.contains("http"))
        {
            // A cache file that no longer decodes is fetched again.
            showPlaceholder(true);
            m_fetching = true;
            CoverLoader::instance().fetch(this, m_ticket, QUrl(m_cover), cacheFile(), m_size);
            return;
        }
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(picture));
    update();
    emit signal_coverLoaded();
}
