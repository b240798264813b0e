/*
 * Turns the service's answer about a book into plain flags and a message, with every permission
 * off until the answer grants it.
 */
#pragma once

#include <QString>
#include <QVariantMap>

// What a book allows, as the service's "api/GetReadRule" answer says.
struct ReadRules
{
    QString message;
    bool canRead = false;
    bool canBorrow = false;
    bool canReserve = false;
    bool canPurchase = false;
    bool canPda = false;

    // A missing "buttondata" gives an empty map, and a missing key in it reads as false, so an
    // incomplete or empty answer allows nothing.
    static ReadRules fromAnswer(const QVariantMap &answer)
    {
        const QVariantMap buttons = answer.value("buttondata").toMap();
        ReadRules rules;
        rules.message = answer.value("mess").toString();
        rules.canRead = buttons.value("read").toBool();
        rules.canBorrow = buttons.value("borrow").toBool();
        rules.canReserve = buttons.value("reserve").toBool();
        rules.canPurchase = buttons.value("purchase").toBool();
        rules.canPda = buttons.value("pda").toBool();
        return rules;
    }
};
