/*
 * Copies token, user and institution into one plain value for the reading controller's calls. It
 * is a snapshot: a later login or loss of the network does not change it.
 */
#include "reader/shell/ReadingAccount.h"

#include "reader/shell/AccountController.h"

ReadingController::Account readingAccountOf(const AccountController &account, bool online)
{
    ReadingController::Account reading;
    reading.token = account.token();
    reading.online = online;
    reading.guest = account.isGuest();
    reading.userId = account.identity().userId;
    reading.userName = account.identity().userName;
    reading.institutionId = account.loginInfo().institutionId;
    return reading;
}
