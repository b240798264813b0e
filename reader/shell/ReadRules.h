#pragma once

#include <QString>

// What a book allows, as the service's "api/GetReadRule" answer says.
struct ReadRules
{
    QString message;
    bool canRead = false;
    bool canBorrow = false;
    bool canReserve = false;
    bool canPurchase = false;
    bool canPda = false;
};
