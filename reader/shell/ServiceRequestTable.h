#pragma once

// The requests the main window sends to the platform service: code, path, how it is sent and the
// number it is logged under. The topic files build the bodies; this table fixes the rest.

#include <QList>
#include <QString>

struct ServiceRequestRow
{
    enum class Sender
    {
        Post,          // POST to the service base
        AuthorizedGet, // GET with the "Authorization" header to the service base
        WebSiteGet,    // GET with the "Authorization" header to the web site address
    };

    int code;
    QString path;
    Sender sender;
    QString logNumber;
};

// Every row, in code order (code 37 has two paths).
const QList<ServiceRequestRow> &serviceRequestTable();
// The first row of a code; null for a code the main window never sends.
const ServiceRequestRow *findServiceRequest(int code);
