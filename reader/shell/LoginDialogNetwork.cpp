/*
 * Handles changes of connection, the update check and answers that are no usable data. When the
 * network comes back, a login kept from the start goes first and a login by address is tried
 * otherwise; when the site is out of reach at the check, the remembered user goes on offline.
 * m_ipLoginTried and m_quietUpdate carry the decision between these methods.
 */
#include "reader/shell/LoginDialog.h"

#include "reader/common/ReaderVersion.h"
#include "reader/data/DataFolder.h"
#include "reader/data/Json.h"
#include "reader/net/Heartbeat.h"
#include "reader/net/PlatformClient.h"
#include "reader/common/ReaderSettings.h"

#include <QProcess>

#include <utility>

void CLoginDialog::prepareRelogin()
{
    m_accountPage->prepareRelogin();
}

void CLoginDialog::on_networkState_slot(bool online)
{
    m_account.login.online = online;
    if (!online)
        return;
    // What was queued while the service could not be reached goes out now.
    emit signal_networkBack();
    if (!m_startToken.isEmpty())
    {
        // The start's own login comes first: no login by address may take its place meanwhile.
        m_quietUpdate = false;
        // std::exchange empties the kept token and user as they are read, so the next return of
        // the network does not repeat this login.
        m_account.login.accessToken = std::exchange(m_startToken, QByteArray());
        requestBorrowMode(m_account.login.accessToken, std::exchange(m_startUser, QString()));
        return;
    }
    // With no list yet, the address login gets another try, since its answer also triggers the
    // request for the list.
    if (!m_institutionPage->showsList() && m_account.institutions().isEmpty())
        m_ipLoginTried = false;
    if (m_ipLoginTried || !m_quietUpdate)
        return;
    m_ipLoginTried = true;
    requestIpLogin();
}

void CLoginDialog::checkUpdate(bool)
{
    if (CHeartbeat::isReachable(QUrl(ReaderSettings::current().webSiteUrl()), 30000))
    {
        sendCall(loginCall(ServiceRequests::UpdateDescription,
                           ReaderSettings::current().clientApiUrl() + "/config.json", QString(), QByteArray()),
                 [this](const QByteArray &answer) { onUpdateAnswer(answer); });
        return;
    }
    m_accountPage->loadUsers(0);
    m_accountPage->loadUsers(1);
    // Must precede login, which takes the offline way by this flag; the users of both groups are
    // loaded before it for the same reason.
    m_account.login.online = false;
    m_accountPage->login();
}

bool CLoginDialog::isHtmlAnswer(const QByteArray &answer, const ServiceRequest &request)
{
    if (answer.isEmpty())
    {
        // A login that got no answer may be tried again.
        m_account.login.busy = false;
        // Requests are told apart by address, so callers have to pass the ServiceRequests object
        // itself and not a copy.
        if (&request == &ServiceRequests::IpLogin && !m_account.login.mainWindowShown)
        {
            m_ipLoginTried = true;
            // An address login without an answer still has to lead to the institution list, as
            // onIpLoginAnswer does after a real one.
            m_institutionPage->requestList();
        }
        return true;
    }
    const QByteArray lower = answer.toLower();
    if (!lower.contains("<html") && !lower.contains("java"))
        return false;
    if (m_account.login.busy)
        m_account.login.busy = false;
    else if (&request == &ServiceRequests::UpdateDescription && (m_shellShown && m_shellShown()))
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("您安装的已经是最新版本"));
    m_quietUpdate = true;
    return true;
}

void CLoginDialog::onUpdateAnswer(const QByteArray &answer)
{
    const QVariantMap description = parseJson(answer).toMap();
    const QString updater = DataFolder::current().programFolder() + "/update";
    // The updater reads the same settings; those this run took from its command line go along.
    QStringList arguments;
    const ReaderSettings &settings = ReaderSettings::current();
    for (const ReaderSettings::Definition &definition : ReaderSettings::definitions())
    {
        if (settings.source(definition.name) == ReaderSettings::Source::CommandLine)
            arguments << QString::fromLatin1(definition.option) << settings.value(definition.name);
    }
    arguments << QString::fromUtf8(answer);
    if (description.value("force").toBool())
    {
        QProcess process;
        process.start(updater, arguments);
        // A forced update holds the reader here, with no time limit, until the updater ends; the
        // other branch lets it run on its own.
        if (process.waitForStarted())
            process.waitForFinished(-1);
    }
    else
    {
        QProcess::startDetached(updater, arguments);
    }
    // A quiet check shows no message, and the flag is used up by it.
    if (m_quietUpdate)
    {
        m_quietUpdate = false;
        return;
    }
    if (compareVersions(fileVersion(), description.value("version").toString()) >= 0)
        showMessageBox(this, QMessageBox::NoIcon, QStringLiteral("升级"), QStringLiteral("PC 阅读器已是最新"));
}

// Compares part by part as numbers, so 1.10 is above 1.9. When the common parts are equal the
// longer version is the higher one: 1.2 against 1.2.0 gives -1. A part that is no number gives -2,
// which onUpdateAnswer's test for 0 or more treats like an older version.
int CLoginDialog::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split('.');
    const QStringList right = b.split('.');
    const int shorter = std::min(left.size(), right.size());
    for (int i = 0; i < shorter; ++i)
    {
        bool leftNumber = false;
        bool rightNumber = false;
        const qlonglong l = left.at(i).toLongLong(&leftNumber);
        const qlonglong r = right.at(i).toLongLong(&rightNumber);
        if (!leftNumber || !rightNumber)
            return -2;
        if (l != r)
            return l < r ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

QString CLoginDialog::fileVersion()
{
    // The program's four-part version, as the version resource of the program file reads.
    QStringList parts = QString::fromLatin1(kReaderVersion).split('.');
    // Padding matters because compareVersions ranks a shorter version lower: 1.2 becomes 1.2.0.0.
    while (parts.size() < 4)
        parts.append("0");
    return parts.mid(0, 4).join('.');
}
