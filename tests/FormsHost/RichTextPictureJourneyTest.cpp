// A picture from the user's disk in a book's introduction: 图片 puts it into the rich-text box, 保存
// uploads it to the service, which keeps it under a RUID the stored introduction names through the
// picture download page, and the record opened again shows the picture from the service.

#include "BaseLib/FormControls/RichTextCtrl.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace
{
using journey::HostJourney;

const QString kContent = QStringLiteral("document.getElementById('_ctrlPart_rtIntro_Content_0')");
const QString kToolbar = QStringLiteral("document.getElementById('_ctrlPart_rtIntro_Toolbar_0')");

class RichTextPictureJourneyTest : public HostJourney
{
protected:
    void TearDown() override
    {
        CHtmlRichTextCtrl::SetAddressPrompt(nullptr);
        HostJourney::TearDown();
    }
    // Clicks the tool bar button of the event where it is in the view; false while it is not there.
    bool ClickToolbar(FormsHostWindow &window, const char *event)
    {
        const QStringList point =
            Js(window, QStringLiteral("(function(){var f=%1,d=f&&f.contentDocument,b=d&&d.getElementById('%2');"
                                      "if(!b||d.readyState!='complete')return '-1,-1';var r=f.getBoundingClientRect(),"
                                      "s=b.getBoundingClientRect();return (r.left+f.clientLeft+s.left+s.width/2)+','+"
                                      "(r.top+f.clientTop+s.top+s.height/2);})()")
                           .arg(kToolbar, QLatin1String(event)))
                .split(',');
        const QPoint centre(static_cast<int>(point.value(0).toDouble()), static_cast<int>(point.value(1).toDouble()));
        if (centre.x() < 0)
            return false;
        QTest::mouseClick(View(window), Qt::LeftButton, Qt::NoModifier, centre);
        return true;
    }
};

TEST_F(RichTextPictureJourneyTest, APictureFromDiskIsUploadedOnSavingAndShownFromTheServiceAgain)
{
    // A small picture on the user's disk.
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter(&image).fillRect(8, 8, 32, 16, Qt::yellow);
    const QString path = folder.path() + QStringLiteral("/intro-picture.png");
    ASSERT_TRUE(image.save(path, "PNG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::string asked;
    CHtmlRichTextCtrl::SetAddressPrompt([&](const std::string &command) {
        asked = command;
        return "file://" + path.toStdString();
    });

    hostOptions.width = 820;
    hostOptions.height = 660;
    auto window = OpenRecord(QStringLiteral("B02"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, kContent + QStringLiteral(" !== null")) == "true"; }));
    Click(*window, kContent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ClickToolbar(*window, "OnInsertImage"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, kContent + QStringLiteral(".innerHTML")).contains("<img"); }))
        << Js(*window, kContent + QStringLiteral(".innerHTML")).toStdString();
    EXPECT_EQ(asked, "InsertImage");

    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_EQ(saved.count(), 1);
    ASSERT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();

    // The stored introduction names the picture by the download page and the RUID the service gave it.
    const std::string introRUID = Stored("B02", "INTRORUID");
    const QString stored = QString::fromStdString(
        database->Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=?", {introRUID}).value_or("<none>"));
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("DownLoadImage\\.aspx\\?RUID=([A-Za-z0-9]+)")).match(stored);
    ASSERT_TRUE(named.hasMatch()) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("file:"))) << stored.toStdString();
    const std::string pictureRUID = named.captured(1).toStdString();
    EXPECT_EQ(database->Scalar("SELECT IMAGEKIND || ' ' || FILESIZE FROM SYSTEM_IMAGE3 WHERE RUID=?", {pictureRUID})
                  .value_or("<none>"),
              "png " + std::to_string(bytes.size()));
    window.reset();

    // Opened again, the introduction shows the picture as the service sends it.
    window = OpenRecord(QStringLiteral("B02"));
    ASSERT_TRUE(window);
    const QString loaded =
        kContent + QStringLiteral(" && %1.querySelector('img') && %1.querySelector('img').complete && "
                                  "%1.querySelector('img').naturalWidth")
                       .arg(kContent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(*window, loaded) == QStringLiteral("48"); }, 10000))
        << Js(*window, kContent + QStringLiteral(".innerHTML")).toStdString();
    Shoot(*window, QStringLiteral("journey-rich-text-picture"));
}
} // namespace
