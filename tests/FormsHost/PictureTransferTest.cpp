// Pictures through the forms service on loopback as the picture upload client sends them: each gets a new
// RUID, and the download page sends back exactly the bytes that went up.
#include "BaseLib/FormControls/PictureTransfer.h"
#include "service/forms/FormsServer.h"
#include "tests/service/HttpExchange.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Encodes a plain picture, 6 pixels high, in memory, so the test holds the exact bytes it later
// compares.
QByteArray PngBytes(QColor color, int width)
{
    QImage image(width, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PictureTransferTest, UploadedPicturesComeBackByTheirRuidByteForByte)
{
    // Declared before the server, so it is destroyed after it: the data folder outlives the server
    // that uses it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    formsservice::FormsServer::Options options;
    options.dataFolder = folder.path() + "/data";
    formsservice::FormsServer server;
    QString error;
    ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();

    // Colour and width both differ, so a mix-up of the two pictures would show in the bytes.
    const QList<QByteArray> pictures = {PngBytes(Qt::red, 8), PngBytes(Qt::blue, 12)};
    std::vector<std::string> paths;
    for (int index = 0; index < pictures.size(); ++index)
    {
        paths.push_back((folder.path() + QString("/picture%1.png").arg(index)).toStdString());
        // The file closes at the end of each pass, which puts its bytes on disk before the client
        // reads them.
        QFile file(QString::fromStdString(paths.back()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pictures[index]);
    }
    // Every call makes a new client, so no upload can lean on the state of an earlier one.
    const auto uploader = [&] {
        auto client = std::make_unique<CImageUploader>("", "D1");
        client->SetWebSite(std::string(), server.SystemURL().toStdString());
        return client;
    };
    const auto download = [&](const std::string &ruid) {
        return HttpExchange::Run("GET", "http://" + server.SystemURL() + "/system/DataSource/DownLoadImage.aspx?RUID=" +
                                            QString::fromStdString(ruid));
    };

    std::vector<std::string> ids;
    ASSERT_EQ(uploader()->UploadImages(paths, ids), 0);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    std::string single;
    ASSERT_EQ(uploader()->UploadImage(paths[1], single), 0);
    EXPECT_FALSE(single.empty());
    // The second picture went up twice, in the list and alone, and has to come back under both
    // RUIDs.
    const std::pair<std::string, QByteArray> stored[] = {
        {ids[0], pictures[0]}, {ids[1], pictures[1]}, {single, pictures[1]}};
    for (const auto &[ruid, bytes] : stored)
    {
        const HttpExchange answer = download(ruid);
        EXPECT_EQ(answer.status, 200) << ruid;
        EXPECT_EQ(answer.body, bytes) << ruid;
    }
    EXPECT_EQ(download("NO-SUCH").status, 404);

    // A list with a file that cannot be read fails at the client before anything is sent.
    const std::unique_ptr<CImageUploader> failing = uploader();
    // The first path is readable and only the second is missing, yet the whole call fails.
    EXPECT_EQ(failing->UploadImages({paths[0], (folder.path() + "/missing.png").toStdString()}, ids), -1);
    EXPECT_FALSE(failing->GetErrorMessage().empty());
    // ids still held the two RUIDs of the first upload, so an empty list shows that the failed
    // call cleared it.
    EXPECT_TRUE(ids.empty());
}
} // namespace
