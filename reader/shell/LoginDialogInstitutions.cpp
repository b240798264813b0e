/*
 * Turns a choice of institution into the state of the login page: account fields or an outside
 * page, then placeholders, remembered users and links.
 */
#include "reader/shell/LoginDialog.h"

#include "reader/common/ReaderSettings.h"

#include <QFrame>
#include <QPushButton>

void CLoginDialog::onInstitutionsReady(bool lastUserLogsIn)
{
    setControlsEnabled(true);
    if (lastUserLogsIn)
        m_accountPage->login();
}

void CLoginDialog::onInstitutionChosen()
{
    const LibraryInfo &info = m_account.currentInstitution();
    // Set first, because fillUsers(true) below may log in at once.
    m_serviceBase = info.uniauthurl.isEmpty() ? ReaderSettings::current().authServerUrl() + "/uniauth" : info.uniauthurl;
    // Type 1 with neither a federation identity nor a page of its own falls back to the account
    // fields.
    if (info.loginType == 0 || (info.loginType == 1 && info.carsiIdp.isEmpty() && info.m_url.isEmpty()))
    {
        const bool account = info.loginType == 0;
        m_accountPage->showAccountLogin(account);
        m_spacer->setVisible(account);
    }
    else
    {
        m_externalPage->openInstitutionLogin();
    }
    m_accountPage->applyInstitutionPlaceholders();
    m_accountPage->fillUsers(true);
    const bool platformLinks = info.serverUrl.isEmpty() || info.serverUrl == ReaderSettings::current().webSiteUrl();
    m_weChatPage->setLinkVisible(platformLinks);
    m_externalPage->setLinkVisible(platformLinks);
}
