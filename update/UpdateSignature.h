#pragma once

#include <QByteArray>
#include <QString>

// Checks the signature of an update answer with the configured public key (PEM): an Ed25519 key, or an
// RSA key whose signatures are RSA-PSS over SHA-256.
namespace UpdateSignature
{

bool verify(const QByteArray &publicKeyPem, const QByteArray &text, const QByteArray &signature, QString *error);

} // namespace UpdateSignature
