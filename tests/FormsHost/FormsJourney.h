#pragma once

// A forms service on loopback for journeys through the forms host, with the pages and control formats a
// journey writes below its application folder, and the looks into the host's pages a journey needs.

#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostOptions.h"
#include "service/forms/FormsServer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <vector>

// The text as the service and the formats carry it (GBK).
inline std::string JourneyGbk(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text).toStdString();
}

// A control format made by the form parser component; the journey adds what its page needs.
inline RefPtr<CExtendDataSection> NewJourneyFormat(const char *id)
{
    auto format = MakeRef<CExtendDataSection>();
    format->SetID(DataItem::CtrlFormatSection);
    format->SetString(DataItem::formatID, id);
    CExtendData *parser = format->AddSection(DataItem::ParserSection);
    parser->SetInt(5058, parsertype::kFormParser);
    const std::string classID(kParserComponentClassID);
    parser->SetString(5072, classID.substr(1, classID.size() - 2).c_str());
    parser->SetString(5073, "00020400-0000-0000-C000-000000000046");
    return format;
}

// Writes a file the service serves below its application folder (root ends with "/").
inline void WriteServedFile(const QString &root, const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(root + path).absolutePath());
    QSaveFile file(root + path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// Writes a control format where the service serves it, named by its format id.
inline void WriteServedFormat(const QString &root, CExtendDataSection *format)
{
    auto file = MakeRef<CExtendDataSection>();
    file->SetID(DataItem::RootSection);
    file->AddChild(format);
    const std::vector<unsigned char> bytes = SerializeChildren(file.Get());
    WriteServedFile(root,
                    QStringLiteral("format/release/format2/%1.xml")
                        .arg(QString::fromStdString(format->GetString(DataItem::formatID))),
                    QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size())));
}

class FormsJourneyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        formsservice::FormsServer::Options options;
        options.dataFolder = folder.path() + "/data";
        options.requestLog = folder.path() + "/requests.log";
        QString error;
        ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();
        root = options.dataFolder + "/" + options.appFolder + "/";
        requestLog = options.requestLog;
        hostOptions.systemURL = server.SystemURL();
        SetProcessSystemURL(hostOptions.systemURL.toStdString());
    }
    void TearDown() override { SetProcessSystemURL(""); }

    void Write(const QString &path, const QByteArray &bytes) { WriteServedFile(root, path, bytes); }
    void WriteFormat(CExtendDataSection *format) { WriteServedFormat(root, format); }
    static QString Js(CHtmlWnd *window, const QString &script)
    {
        return window->GetPage()->mainFrame()->evaluateJavaScript(script).toString();
    }
    // The host windows the main window's pages opened, shown.
    static std::vector<CHtmlWnd *> Opened(QWidget &main)
    {
        std::vector<CHtmlWnd *> found;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<CHtmlWnd *>(widget);
                window != nullptr && window->parentWidget() == &main && window->isVisible())
                found.push_back(window);
        return found;
    }
    QString RequestLog() const
    {
        QFile log(requestLog);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir folder;
    QString root;
    QString requestLog;
    formsservice::FormsServer server;
    FormsHostOptions hostOptions;
};
