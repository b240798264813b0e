#pragma once

#include <QString>
#include <QtGlobal>

// What the service said about the logged-in account ("fxapi/borrowmode").
struct LoginInfo
{
    QString mode;            // "borrow": borrow mode
    QString oldInterfaceUrl; // replaces the service base when set
    int userType = 0;        // 3: guest
    int type = 0;            // 3: guest
    QString institutionId;   // "pinstruid"
    bool pdaEnabled = false;
    QString pcWebUrl;
    bool coinEnabled = false;
    qint64 coinSum = 0;
    qint64 coinsUsed = 0;
};
