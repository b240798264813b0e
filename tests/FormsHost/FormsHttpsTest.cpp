// The forms host against a forms service speaking HTTPS: given the service's address with "https://", the
// host loads the page, its format and the grid's records over TLS, verifying the service against the
// authority it was told to trust; trusting only the system's authorities it gets nothing. The record
// form's combo box drops its list down from the same service.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/PeerVerification.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "forms-host/FormsHostOptions.h"
#include "forms-host/FormsHostWindow.h"
#include "forms-host/RowEditor.h"
#include "forms-host/ServerTrust.h"
#include "service/forms/DemoForms.h"
#include "service/forms/FormsServer.h"
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{
// The service on a thread of its own: its TLS front runs on that thread's event loop, while the host's
// framework transfers block the test's thread.
class ServiceThread
{
public:
    ~ServiceThread()
    {
        if (m_context != nullptr)
            QMetaObject::invokeMethod(
                m_context, [this] { m_server.Stop(); }, Qt::BlockingQueuedConnection);
        delete m_context;
        m_thread.quit();
        m_thread.wait();
    }
    bool Start(const formsservice::FormsServer::Options &options, QString *error)
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        bool started = false;
        QMetaObject::invokeMethod(
            m_context, [&] { started = m_server.Start(options, error); }, Qt::BlockingQueuedConnection);
        return started;
    }
    const formsservice::FormsServer &Server() const { return m_server; }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    formsservice::FormsServer m_server;
};

class FormsHttpsTest : public testing::Test
{
protected:
    void SetUp() override { systemTrust = QSslConfiguration::defaultConfiguration(); }
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(systemTrust);
        SetTrustedAuthorityFile("");
        SetProcessSystemURL("");
    }

    QSslConfiguration systemTrust;
};

TEST_F(FormsHttpsTest, TheHostListsTheGridFromTheServiceOverHttpsTrustingOnlyTheNamedAuthority)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testsupport::TestCertificates certificates;
    QString error;
    ASSERT_TRUE(testsupport::MakeTestCertificates(folder.path() + "/tls", &certificates, &error))
        << error.toStdString();
    formsservice::FormsServer::Options service;
    service.dataFolder = folder.path() + "/data";
    service.certificate = certificates.server;
    service.requestLog = folder.path() + "/requests.log";
    ServiceThread thread;
    ASSERT_TRUE(thread.Start(service, &error)) << error.toStdString();
    ASSERT_TRUE(thread.Server().BaseUrl().startsWith("https://")) << thread.Server().BaseUrl().toStdString();

    FormsHostOptions options;
    ASSERT_TRUE(FormsHostOptions::Parse({"forms-host", "--system-url", "https://" + thread.Server().SystemURL()},
                                        options, error))
        << error.toStdString();
    EXPECT_TRUE(options.PageURL().startsWith("https://127.0.0.1:"));
    SetProcessSystemURL(options.SystemAddress().toStdString());

    // With the system's authorities the page does not load: the test authority is no one's.
    {
        FormsHostWindow window(options);
        window.show();
        window.Open();
        QSignalSpy loaded(window.HtmlWindow()->GetPage(), &QWebPage::loadFinished);
        ASSERT_TRUE(loaded.wait(30000));
        EXPECT_FALSE(loaded.at(0).at(0).toBool());
        EXPECT_EQ(window.Parser(), nullptr);
    }

    ASSERT_TRUE(TrustAuthorityFile(certificates.authority, error)) << error.toStdString();
    FormsHostWindow window(options);
    QSignalSpy shown(&window, &FormsHostWindow::signal_gridPageShown);
    window.show();
    window.Open();
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000)) << "the grid's first page did not come over HTTPS";
    QWebFrame *frame = window.HtmlWindow()->GetPage()->mainFrame();
    EXPECT_EQ(frame->evaluateJavaScript("document.getElementById('details').rows[1].cells[1].innerText").toString(),
              QStringLiteral("红楼梦"));
    EXPECT_EQ(frame->evaluateJavaScript("document.getElementById('_ctrlPart_grid1_Total').innerText").toString(),
              QString::number(formsservice::kDemoRowCount));

    options.record = "B02";
    options.page = formsservice::kRecordPage;
    options.format = formsservice::kRecordFormatID;
    FormsHostWindow record(options);
    QSignalSpy recordShown(&record, &FormsHostWindow::signal_recordShown);
    record.show();
    record.Open();
    ASSERT_TRUE(recordShown.count() > 0 || recordShown.wait(30000));
    ASSERT_TRUE(recordShown.at(0).at(0).toBool()) << recordShown.at(0).at(1).toString().toStdString();
    auto *combo = dynamic_cast<CHtmlComboBoxCtrl *>(record.Parser()->FindHtmlCtrl("cbCategory", 1));
    ASSERT_NE(combo, nullptr);
    RowEditor editor(record);
    QTest::mouseClick(editor.PageView(), Qt::LeftButton, Qt::NoModifier,
                      editor.CenterOf("document.querySelector('#cbCategory button')"));
    // The visible rows of the drop-down list: one per category.
    const auto rows = [&] {
        CPopupHtmlDataGrid *grid = combo->GetGrid();
        if (grid == nullptr || grid->GetPage() == nullptr)
            return 0;
        return grid->GetPage()
            ->mainFrame()
            ->evaluateJavaScript("(function(){var r=document.getElementById('MainTable').rows,n=0;"
                                 "for(var i=0;i<r.length;i++)if(r[i].style.display!='none')n++;return n;})()")
            .toInt();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return record.Parser()->GetRunningThreadCount() == 0 && rows() == 5; }, 30000))
        << rows();

    // Every page and file the two forms asked for was there.
    QFile log(service.requestLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString requests = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(requests.contains("GetDataGridCtrlResult.aspx 200")) << requests.toStdString();
    EXPECT_FALSE(requests.contains(" 404 ")) << requests.toStdString();
}

TEST(FormsHostTrustTest, AFileWithoutCertificatesIsRefused)
{
    QString error;
    EXPECT_FALSE(TrustAuthorityFile("/nonexistent/authority.pem", error));
    EXPECT_TRUE(error.contains("authority.pem"));
    EXPECT_EQ(GetTrustedAuthorityFile(), "");
}
} // namespace
