#pragma once

// A main window logged in as a test reader, and what such tests share: the reader's token and PDF books
// written into the work folder.

#include "reader/data/Json.h"
#include "reader/shell/MainWindow.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace readertest
{

// A login token for the user, as the service hands it out: only its payload is read. extra adds claims.
inline QByteArray tokenFor(const QString &userId, const QVariantMap &extra = {})
{
    QVariantMap claims{{"uruid", userId}, {"nm", QStringLiteral("读者")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        claims.insert(it.key(), it.value());
    const QByteArray payload = serializeJson(claims);
    return "e30." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".sig";
}

class MainWindowTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->switchAccount(tokenFor("u1"), nullptr, false);
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QApplication::processEvents();
        ReaderTest::TearDown();
    }

    // A PDF of the pages, each with a line of text, in the work folder; its path.
    QString writeTextPdf(const QString &name, int pages)
    {
        const QString path = QString::fromStdString(WorkPath(name.toStdString()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = testsupport::MakeTextPdf(pages);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace readertest
