#pragma once

#include <QString>

// One member institution as the login service lists it.
struct LibraryInfo
{
    QString libName;
    QString libID;
    int customerCode = 0;
    QString serverUrl;
    QString uniauthurl;
    QString m_url;
    QString app_url;
    // 0 account login, 1 card number (or an external page), 2 external page; also the user group.
    int loginType = 0;
    QString webUrl;
    QString carsiIdp;
};
