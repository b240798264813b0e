#pragma once

// The account as the reading controller's calls name it: the session, whether it is a guest's, and who
// reads for which institution.

#include "reader/shell/ReadingController.h"

class AccountController;

ReadingController::Account readingAccountOf(const AccountController &account, bool online);
