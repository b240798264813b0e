#pragma once

// Which authorities the forms host trusts for an HTTPS forms server: the system's, or those of one PEM
// file, for the framework's own transfers and for the pages the browser control loads alike. Peers are
// always verified.

#include <QString>

// False with the reason when the file holds no certificate; nothing changes then.
bool TrustAuthorityFile(const QString &pemFile, QString &error);
