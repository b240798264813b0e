/*
 * Builds the address of an outside login page, shows it in one web window and waits there for a
 * navigation that brings a token. The two opening methods only pick the arguments; outLogin
 * composes the address and openLoginPage creates the window. onNavigation ends the exchange by
 * noting the kind of user, handing the token to the host and closing the window.
 */
#include "reader/shell/LoginDialogExternalPage.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/shell/LoginAccount.h"
#include "reader/shell/LoginPageWidgets.h"
#include "reader/shell/LoginWebWindow.h"
#include "reader/view/MyWebPage.h"

#include <QFrame>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

LoginDialogExternalPage::LoginDialogExternalPage(LoginPageHost &host, LoginAccount &account, QWidget *frame,
                                                 QObject *parent)
    : QObject(parent), m_host(host), m_account(account)
{
    m_link = makeLoginLink(QStringLiteral("CARSI"), LoginLinkLook::Social, frame);
    m_icon = makeLoginIcon(":/login/Resources/login/carsi.png", m_link, frame);
}

void LoginDialogExternalPage::setLinkVisible(bool visible)
{
    m_link->setVisible(visible);
    m_icon->setVisible(visible);
}

void LoginDialogExternalPage::openPortal(bool institutionChosen)
{
    const QString identity = m_account.currentInstitution().carsiIdp;
    // Without a federation identity the portal opens whatever institutionChosen says; with one,
    // nothing opens until the choice counts.
    if (identity.isEmpty())
        outLogin(QString(), true, false);
    else if (institutionChosen)
        outLogin(identity, true, true);
}

void LoginDialogExternalPage::openInstitutionLogin()
{
    const LibraryInfo &info = m_account.currentInstitution();
    const bool federated = !info.carsiIdp.isEmpty();
    if (info.loginType == 1 || info.loginType == 2)
        outLogin(federated ? info.libID : info.m_url, federated, true);
}

void LoginDialogExternalPage::outLogin(const QString &url, bool portal, bool withInstitution)
{
    const QString portalPage = ReaderSettings::current().authServerUrl() + "/uniauth/outLogin/wayFless?gotoUrl=2";
    QString page = url;
    // Percent-encoding keeps a character such as & inside the pinst value from starting another
    // parameter: a&b goes out as a%26b.
    if (portal)
        page = withInstitution ? portalPage + "&pinst=" + QString::fromUtf8(QUrl::toPercentEncoding(url)) : portalPage;
    openLoginPage(page, portal);
}

void LoginDialogExternalPage::openLoginPage(const QString &url, bool large)
{
    // One window at a time: a further request is ignored until closeWindow has cleared the pointer
    // or the window is gone.
    if (m_window)
        return;
    auto *frame = new QFrame;
    if (large)
        frame->setFixedSize(700, 800);
    else
        frame->setFixedSize(450, 780);
    m_window = frame;
    m_webPage = openLoginWebWindow(frame, url, large);
    connect(m_webPage, &MyWebPage::signal_requestUrl, this, [this](QUrl &url) { onNavigation(url); });
}

void LoginDialogExternalPage::closeWindow()
{
    // This can run inside a signal of the page in that window, so the deletion waits for the event
    // loop, while the cleared pointers let a new page open at once.
    if (m_window)
        m_window->deleteLater();
    m_window = nullptr;
    m_webPage = nullptr;
}

void LoginDialogExternalPage::onNavigation(const QUrl &url)
{
    if (!acceptsLoginNavigation(url))
        return;
    const QString token = QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded);
    if (!token.isEmpty() && m_window)
    {
        // The scroll bars tell the portal from an institution's own page; the flag is set before
        // the host starts the login.
        if (m_webPage && m_webPage->scrollBarsVisible())
            m_account.login.carsiUser = true;
        else
            m_account.login.externalUser = true;
        m_host.loginWithToken(token.toUtf8());
    }
    closeWindow();
}
