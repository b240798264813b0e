/*
 * Checks the shell's small system helpers: cover pictures from PDFs, texts for the system version,
 * connection and last error, memory use, and waking a reader that already runs. Where a helper can
 * be called both with and without arguments, the tests pin its rules with given values first and
 * then call it bare, where it reads the settings, errno or the machine. Files are made under the
 * test's work path.
 */
#include "reader/shell/SystemHelpers.h"

#include "reader/shell/InstanceChannel.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace
{

class SystemHelpersTest : public readertest::ReaderTest
{
protected:
    QString workFile(const QString &name) const { return QString::fromStdString(WorkPath(name.toStdString())); }
};

TEST_F(SystemHelpersTest, CoverThumbnailOfAnIllustratedPdfIs110By140)
{
    const QString png = workFile("cover.png");
    ASSERT_TRUE(makeCoverThumbnail(readertest::writeExamplePdf(workFile("four.pdf"), 4).toUtf8(),
                                   png.toUtf8(), 0));
    QImage image(png, "PNG");
    ASSERT_FALSE(image.isNull());
    // One pixel either way is allowed for rounding when the page is scaled.
    EXPECT_NEAR(image.width(), 110, 1);
    EXPECT_NEAR(image.height(), 140, 1);
    // A page of text on white: mostly white, not all.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // Both loops stop at the first dark pixel, so a picture with ink costs little more than the
    // rows above it.
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixelColor(x, y).lightness() < 200;
    EXPECT_TRUE(inked);
}

TEST_F(SystemHelpersTest, CoverThumbnailTakesLongPathsAndFailsWithoutAFile)
{
    // The three names add up to 302 characters with their slashes, yet each stays short enough for
    // a single file name. Counted in bytes, as the helper takes UTF-8.
    QString folder = workFile(QString(120, 'a') + "/" + QString(120, 'b') + "/" + QString(60, 'c'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString png = folder + "/封面.png";
    ASSERT_GT(png.toUtf8().size(), 260);
    const QString onePage = readertest::writeExamplePdf(workFile("one.pdf"), 1);
    EXPECT_TRUE(makeCoverThumbnail(onePage.toUtf8(), png.toUtf8(),
                                   0));
    EXPECT_FALSE(QImage(png).isNull());

    const QString none = workFile("none.png");
    QFile notPdf(workFile("not.pdf"));
    ASSERT_TRUE(notPdf.open(QIODevice::WriteOnly));
    notPdf.write("this is not a PDF");
    notPdf.close();
    // The three failures share one target name, so the single check afterwards shows that none of
    // them left a file. The PDF that worked with 0 fails with 99, having one page.
    EXPECT_FALSE(makeCoverThumbnail(workFile("missing.pdf").toUtf8(), none.toUtf8(), 0));
    EXPECT_FALSE(makeCoverThumbnail(workFile("not.pdf").toUtf8(), none.toUtf8(), 0));
    EXPECT_FALSE(makeCoverThumbnail(onePage.toUtf8(),
                                    none.toUtf8(), 99));
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_FALSE(makeCoverThumbnail(onePage.toUtf8(),
                                    workFile("no/such/folder/x.png").toUtf8(), 0));
}

TEST_F(SystemHelpersTest, WindowsVersionTable)
{
    // The last two rows show that a value outside the table gives an empty text rather than a
    // nearby version.
    const std::pair<int, const char *> table[] = {
        {0x0030, "5.0"}, {0x0040, "5.1"}, {0x0050, "5.2"}, {0x0080, "6.0"}, {0x0090, "6.1"},
        {0x00a0, "6.2"}, {0x00b0, "6.3"}, {0x00c0, "10.0"}, {0x00d0, ""},   {0, ""},
    };
    for (const auto &[value, text] : table)
        EXPECT_EQ(windowsVersionText(value), text) << value;
    // Without an argument the answer is 10.0 until the WindowsVersion setting names another.
    EXPECT_EQ(windowsVersionText(), "10.0");
    ReaderSettings settings;
    settings.setValue("WindowsVersion", "6.1");
    ReaderSettings::install(settings);
    EXPECT_EQ(windowsVersionText(), "6.1");
}

TEST_F(SystemHelpersTest, ConnectionStateTable)
{
    // The flags are tried in order: a false first one gives OFFLINE whatever follows, then the
    // second gives MODEM, the third LAN and the fourth PROXY. Online with none of them set gives
    // an empty text.
    EXPECT_EQ(connectionStateText(false, true, true, true), "OFFLINE");
    EXPECT_EQ(connectionStateText(true, true, true, false), "MODEM");
    EXPECT_EQ(connectionStateText(true, false, true, true), "LAN");
    EXPECT_EQ(connectionStateText(true, false, false, true), "PROXY");
    EXPECT_EQ(connectionStateText(true, false, false, false), "");
    QString state = connectionStateText();
    // Depends on the machine running the test, so both plausible answers pass.
    EXPECT_TRUE(state == "LAN" || state == "OFFLINE") << state.toStdString();
}

TEST_F(SystemHelpersTest, ErrorTexts)
{
    EXPECT_EQ(lastErrorText(2, "No such file or directory"), "错误码：2\t错误信息：No such file or directory");
    // An empty message drops the tab and the second label too.
    EXPECT_EQ(lastErrorText(1234, ""), "错误码：1234");
    errno = ENOENT;
    // The message itself comes from the system, so just the part before it is compared.
    EXPECT_TRUE(lastErrorText().startsWith("错误码：2\t错误信息：")) << lastErrorText().toStdString();
    errno = 0;
    EXPECT_EQ(lastErrorText(), "错误码：0");
}

TEST_F(SystemHelpersTest, WorkingSet)
{
    EXPECT_GT(workingSetSize(), 0u);
    EXPECT_TRUE(workingSetExceeds(1));
    // The limit is four times the current size plus 4 GiB, leaving room for growth between the two
    // calls.
    EXPECT_FALSE(workingSetExceeds(workingSetSize() * 4 + (uint64_t(1) << 32)));
    EXPECT_FALSE(workingSetExceeds(uint64_t(1) << 32));
    // Nothing is measured afterwards: the calls must simply return, even for the largest possible
    // value.
    trimWorkingSet(200000000);
    trimWorkingSet(UINT64_MAX);
}

TEST_F(SystemHelpersTest, ActivationReachesTheRunningReader)
{
    activateRunningInstance(); // no reader: nothing happens
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    InstanceChannel second;
    // While one channel listens, a second can't; this is how a later start can tell that a reader
    // is running.
    EXPECT_FALSE(second.listen());

    QWidget window;
    // The window carries the reader's title and is minimised, so that its being restored can be
    // seen at the end.
    window.setWindowTitle(InstanceChannel::kWindowTitle);
    window.show();
    window.showMinimized();
    QSignalSpy messages(&channel, &InstanceChannel::signal_message);
    // The sending runs on another thread while this one runs the event loop that receives. Both
    // messages come from that one thread, which fixes their order.
    QThread *other = QThread::create([] {
        activateRunningInstance();
        InstanceChannel::send("&token=abc&userid=1");
    });
    other->start();
    // One wait may bring both messages, so the count is tested first; a wait that times out ends
    // the loop and the ASSERT below reports it.
    while (messages.count() < 2 && messages.wait(10000))
    {
    }
    // Deleting a QThread that is still running aborts the program.
    other->wait();
    delete other;
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages[0][0].toByteArray(), "activate");
    EXPECT_EQ(messages[1][0].toByteArray(), "&token=abc&userid=1");
    EXPECT_FALSE(window.isMinimized());
}

} // namespace
