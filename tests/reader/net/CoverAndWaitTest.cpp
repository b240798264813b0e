/*
 * Checks how a cover picture gets from the cache file or the service to the screen, through a
 * CMyCover label, through ShelfCoverPictures for painted covers and through CoverLoader directly;
 * the last test covers the waiting window. Loading is asynchronous: a test sets up the data folder
 * and the service, asks for a picture, sees the fallback or a placeholder at once, and then waits
 * for a signal, a callback or the idle state. Fetched covers are written to the cache file of
 * their book. Flat colours tell the sources apart, such as red for a cached cover and blue for a
 * served one.
 */
#include "Gzip.h"
#include "ServiceFixture.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFolder.h"
#include "reader/net/PlatformClient.h"
#include "reader/net/SecureRequest.h"
#include "reader/view/CoverLoader.h"
#include "reader/view/DownWait.h"
#include "reader/view/MyCover.h"
#include "reader/view/ShelfCoverPictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

// Builds a picture of one colour in memory. JPEG is lossy, so the colour read back may be slightly
// off and is compared through Near().
QByteArray Jpeg(const QColor &colour)
{
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Samples the pixel at (10, 10), not the middle; for pictures of one flat colour any point inside
// does.
QColor CentreOf(const CMyCover &cover)
{
    return cover.pixmap(Qt::ReturnByValue).toImage().pixelColor(10, 10);
}

// Each channel may differ by up to 23, which absorbs JPEG and scaling losses: 254 against 255
// passes, while red against blue differs by 255 in two channels and fails.
bool Near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

class CoverTest : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        const QString root = QString::fromStdString(WorkPath("reader"));
        // Installed before a test asks for coverFile(), so cached covers land under the work path.
        DataFolder::install(DataFolder(root + "/data", root + "/state", root + "/program"));
    }
};

TEST_F(CoverTest, ACachedCoverIsShownWithoutARequest)
{
    testsupport::ServiceBook book = Book("b1", 1, Bytes(100, 1));
    // The service would send blue and the cache holds red, so the colour shown tells which of them
    // was used.
    book.cover = Jpeg(Qt::blue);
    StartService({book});
    QFile cached(DataFolder::current().coverFile("b1"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(Jpeg(Qt::red));
    // Closing writes out buffered bytes; the loader would otherwise risk reading a file cut short.
    cached.close();

    CMyCover cover;
    cover.setBookId("b1");
    // The spy is connected before setCover(), so the signal cannot be missed.
    QSignalSpy loaded(&cover, &CMyCover::signal_coverLoaded);
    cover.setCover(m_base + "/covers/b1.jpg", 120, 160);
    // A placeholder of the cover's size stands in until the picture is read off the GUI thread.
    EXPECT_EQ(cover.pixmap(Qt::ReturnByValue).size(), QSize(120, 160));
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(cover.pixmap(Qt::ReturnByValue).size(), QSize(120, 160));
    EXPECT_TRUE(Near(CentreOf(cover), Qt::red));
    // This wait is meant to run out: a second signal would mean the cached picture was followed by
    // another one.
    EXPECT_FALSE(loaded.wait(300));
    EXPECT_TRUE(m_service.LoggedRequests().isEmpty());
}

TEST_F(CoverTest, AMissingCoverShowsTheFallbackThenTheFetchedCoverAndCachesIt)
{
    testsupport::ServiceBook book = Book("b1", 1, Bytes(100, 1));
    book.cover = Jpeg(Qt::blue);
    StartService({book});
    CMyCover cover;
    cover.setBookId("b1");
    QSignalSpy loaded(&cover, &CMyCover::signal_coverLoaded);
    cover.setCover(m_base + "/covers/b1.jpg", 120, 160);
    const QImage fallback = QImage(CMyCover::kFallbackPicture);
    ASSERT_FALSE(fallback.isNull());
    // No events have been processed since setCover(), so the label still shows the fallback here;
    // after the wait below it would be gone.
    EXPECT_TRUE(Near(CentreOf(cover), fallback.pixelColor(10, 10)));
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(Near(CentreOf(cover), Qt::blue));
    EXPECT_TRUE(QImage(DataFolder::current().coverFile("b1")).pixelColor(5, 5).blue() > 200);
    // The fetch went through the one network access manager of the run.
    const auto managers = QCoreApplication::instance()->findChildren<QNetworkAccessManager *>();
    // Managers are counted among the application's children, so a second one created under the
    // application would fail the test.
    ASSERT_EQ(managers.size(), 1);
    EXPECT_EQ(managers.first(), &PlatformClient::network());
}

TEST_F(CoverTest, AFailedFetchKeepsTheFallbackAndALocalPathThatDoesNotLoadLeavesNoPicture)
{
    StartService({Book("b1", 1, Bytes(100, 1))}); // no cover: the service answers 404
    CMyCover cover;
    cover.setBookId("b1");
    QSignalSpy loaded(&cover, &CMyCover::signal_coverLoaded);
    cover.setCover(m_base + "/covers/b1.jpg", 60, 80);
    // The signal must stay away for the whole 1.5 seconds, since a failed fetch delivers no
    // picture.
    EXPECT_FALSE(loaded.wait(1500));
    EXPECT_FALSE(cover.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(QFile::exists(DataFolder::current().coverFile("b1")));

    // The same label is used again, so its fallback from the failed fetch has to be cleared for
    // the pixmap to be null.
    cover.setCover(QString::fromStdString(WorkPath("absent.jpg")), 60, 80);
    EXPECT_TRUE(cover.pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(CoverTest, PaintedCoversAreFetchedOnceAndAFailedFetchKeepsTheFallback)
{
    testsupport::ServiceBook book = Book("b1", 1, Bytes(100, 1));
    book.cover = Jpeg(Qt::blue);
    StartService({book, Book("b2", 1, Bytes(100, 2))}); // b2 has no cover: 404
    ShelfCoverPictures pictures;
    QSignalSpy ready(&pictures, &ShelfCoverPictures::signal_coverReady);
    const QString cover = m_base + "/covers/b1.jpg";
    const QImage fallback = QImage(CMyCover::kFallbackPicture);
    ASSERT_FALSE(fallback.isNull());
    // The first call starts the load and returns the fallback straight away; the fetched picture
    // comes from a later call, after signal_coverReady.
    EXPECT_TRUE(
        Near(pictures.picture(cover, "b1", QSize(60, 80)).toImage().pixelColor(10, 10), fallback.pixelColor(10, 10)));
    // Asking again while the first load is still under way must join it: the checks below allow
    // one signal and one request for the two calls.
    pictures.picture(cover, "b1", QSize(60, 80));
    ASSERT_TRUE(pictures.waitUntilIdle());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(Near(pictures.picture(cover, "b1", QSize(60, 80)).toImage().pixelColor(10, 10), Qt::blue));
    EXPECT_TRUE(QFile::exists(DataFolder::current().coverFile("b1")));
    int fetched = 0;
    for (const QJsonObject &request : m_service.LoggedRequests())
        fetched += request.value("path").toString() == "/covers/b1.jpg";
    EXPECT_EQ(fetched, 1);

    const QString missing = m_base + "/covers/b2.jpg";
    pictures.picture(missing, "b2", QSize(60, 80));
    ASSERT_TRUE(pictures.waitUntilIdle());
    EXPECT_TRUE(
        Near(pictures.picture(missing, "b2", QSize(60, 80)).toImage().pixelColor(10, 10), fallback.pixelColor(10, 10)));
    // A 404 leaves no cache file, so the failure is not kept as if it were a cover.
    EXPECT_FALSE(QFile::exists(DataFolder::current().coverFile("b2")));
}

TEST_F(CoverTest, APaintedCoverWhoseCacheFileNoLongerDecodesIsFetchedAgain)
{
    testsupport::ServiceBook book = Book("b1", 1, Bytes(100, 1));
    book.cover = Jpeg(Qt::blue);
    StartService({book});
    QFile cached(DataFolder::current().coverFile("b1"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    // The cache file exists but does not decode, so its presence alone must not count as a hit.
    // The fetched cover then replaces it, as the blue pixel in the file shows.
    cached.write("not a picture");
    cached.close();
    ShelfCoverPictures pictures;
    const QString cover = m_base + "/covers/b1.jpg";
    pictures.picture(cover, "b1", QSize(60, 80));
    ASSERT_TRUE(pictures.waitUntilIdle());
    EXPECT_TRUE(Near(pictures.picture(cover, "b1", QSize(60, 80)).toImage().pixelColor(10, 10), Qt::blue));
    EXPECT_TRUE(QImage(DataFolder::current().coverFile("b1")).pixelColor(5, 5).blue() > 200);
    int fetched = 0;
    for (const QJsonObject &request : m_service.LoggedRequests())
        fetched += request.value("path").toString() == "/covers/b1.jpg";
    EXPECT_EQ(fetched, 1);
}

TEST_F(CoverTest, APictureForALabelThatIsGoneOrShowsAnotherCoverIsDropped)
{
    const QString first = QString::fromStdString(WorkPath("first.png"));
    const QString second = QString::fromStdString(WorkPath("second.png"));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(first));
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(second));

    // The label is deleted while its picture may still be loading; the delivery has to notice that
    // its receiver is gone.
    auto *gone = new CMyCover;
    gone->setCover(first, 60, 80);
    delete gone;

    CMyCover cover;
    QSignalSpy loaded(&cover, &CMyCover::signal_coverLoaded);
    // Two covers are set in a row with no events between them. Just the second may arrive, so one
    // signal is expected and the colour must be green.
    cover.setCover(first, 60, 80);
    cover.setCover(second, 60, 80);
    ASSERT_TRUE(CoverLoader::instance().waitUntilIdle());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(Near(CentreOf(cover), Qt::green));
}

TEST_F(CoverTest, ACoverFetchIsHeldToTheLimitsOfTheServiceAnswers)
{
    const QByteArray picture = Jpeg(Qt::blue);
    const std::string jpeg = "Content-Type: image/jpeg\r\n";
    // Each answer but the plain one would decode as the picture if it were taken whole.
    testsupport::LoopbackHttpServer server(
        [&](const testsupport::HttpRequest &request) {
            using Server = testsupport::LoopbackHttpServer;
            // A valid picture followed by 17 MiB of zeros. A decoder stops at the picture's end,
            // so only a limit on the size of the answer can turn this down.
            if (request.target == "/large.jpg")
                return Server::Answer(200, jpeg, (picture + QByteArray(qint64{17} << 20, '\0')).toStdString());
            // Small on the wire but 64 MiB once unpacked, so a limit on the received bytes alone
            // would not catch it.
            if (request.target == "/packed.jpg")
                return Server::Answer(200, jpeg + "Content-Encoding: gzip\r\n",
                                      readertest::GzipOf(picture, qint64{64} << 20).toStdString());
            if (request.target == "/endless.jpg")
            {
                // The picture is followed by 64 more bytes every 50 ms without end. Data keeps
                // arriving, so a timer that restarts with new bytes would never fire; the fetch
                // has to be bounded in total time.
                testsupport::HttpAnswer answer{"HTTP/1.1 200 OK\r\n" + jpeg + "\r\n" + picture.toStdString()};
                answer.more = [] { return std::string(64, '\0'); };
                answer.morePauseMs = 50;
                return answer;
            }
            // A 300 answer carries the picture itself and also points to a good one; neither may
            // be shown.
            if (request.target == "/choice.jpg")
                return Server::Answer(300, jpeg + "Location: /plain.jpg\r\n", picture.toStdString());
            if (request.target == "/loop.jpg")
                return Server::Answer(301, "Location: /loop.jpg\r\n", picture.toStdString());
            return Server::Answer(200, jpeg, picture.toStdString());
        },
        true);
    const ReaderSettings before = ReaderSettings::current();
    ReaderSettings quick = before;
    // Two seconds in place of the usual limit, so that the endless answer ends soon.
    quick.setValue("RequestTimeout", "2000");
    ReaderSettings::install(quick);
    const struct
    {
        const char *path;
        bool shown;
    } cases[] = {{"/plain.jpg", true},    {"/large.jpg", false},  {"/packed.jpg", false},
                 {"/endless.jpg", false}, {"/choice.jpg", false}, {"/loop.jpg", false}};
    for (const auto &c : cases)
    {
        const std::size_t asked = server.Requests().size();
        QObject receiver;
        // An empty optional means the callback has not run yet, while a null image inside it means
        // the fetch failed.
        std::optional<QImage> delivered;
        ASSERT_TRUE(CoverLoader::instance().fetch(&receiver, QUrl(QString::fromStdString(server.Url(c.path))),
                                                  QString(), QSize(60, 80),
                                                  [&](const QImage &image) { delivered = image; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.has_value(); }, 30000)) << c.path;
        EXPECT_EQ(!delivered->isNull(), c.shown) << c.path;
        // One first request plus at most kMostRedirects followed redirects; /loop.jpg, which
        // points to itself, is the case that tests this bound.
        EXPECT_LE(server.Requests().size() - asked, std::size_t(SecureRequest::kMostRedirects + 1)) << c.path;
    }
    ReaderSettings::install(before);
}

TEST(DownWaitTest, ShowsItsTextAboveTheAnimation)
{
    CDownWait wait;
    wait.setText("下载中...");
    EXPECT_EQ(wait.text(), "下载中...");
    // Opens the animation from the resources on its own, to show that it decodes and has more than
    // one frame.
    QMovie movie(":/image/Resources/image/6.gif");
    EXPECT_TRUE(movie.isValid());
    EXPECT_GT(movie.frameCount(), 1);
    // Dialog mode is switched off first, so the check after switching it on sees the flag change.
    wait.setDialogMode(false);
    EXPECT_FALSE(wait.windowFlags().testFlag(Qt::FramelessWindowHint));
    wait.setDialogMode(true);
    EXPECT_TRUE(wait.windowFlags().testFlag(Qt::FramelessWindowHint));
    wait.show();
    // save() does not create folders, so the folder has to exist beforehand.
    QDir().mkpath(QString(PROGRAM_FOLDER) + "/../screenshots");
    EXPECT_TRUE(wait.grab().save(QString(PROGRAM_FOLDER) + "/../screenshots/down-wait.png"));
}

} // namespace
