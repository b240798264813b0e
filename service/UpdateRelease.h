#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>

struct mg_connection;
struct ServiceRequest;

// The client release the service offers, from the data folder's "update/": "release.json" gives the
// version, date, description, force flag, the file names in order and, optionally, "signingKey", a PEM
// private key (Ed25519 or RSA) beside it. The files lie in "update/files/". The update answer
// ("/client/config.json") is made from them on every request: names, sizes, SHA-256 and, with a key, the
// signature; the files are served as "/client/Orlisk/<name>". Without "update/release.json" the service
// answers as before.
class UpdateRelease
{
public:
    void SetFolder(const QString &dataFolder) { m_folder = dataFolder + "/update"; }
    bool Exists() const;
    bool Serves(const QString &path) const;
    // Sends the answer or the file; the HTTP status sent.
    int Deliver(mg_connection *connection, const ServiceRequest &request, std::atomic<qint64> &cutNextDownloadAfter);

    // The update answer, or an empty object when the release cannot be read.
    QJsonObject Answer(QString *error) const;

private:
    QString m_folder;
};
