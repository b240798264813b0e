#pragma once

// Signatures and digests of downloaded texts: the public key is a PEM text of an Ed25519 key, or of an
// RSA key whose signatures are RSA-PSS over SHA-256.

#include <string>

namespace platform
{

enum class SignatureResult
{
    Valid,
    UnreadableKey,    // the PEM text holds no public key
    MissingSignature, // the signature is empty
    UnsupportedKey,   // neither Ed25519 nor RSA
    Invalid,          // the signature does not match the text
};

SignatureResult VerifySignature(const std::string &publicKeyPem, const std::string &text, const std::string &signature);
// The SHA-256 digest of the bytes as 64 lower-case hexadecimal characters.
std::string Sha256Hex(const std::string &bytes);
// The same for a file's content; empty when the file cannot be read.
std::string FileSha256Hex(const std::string &path);

} // namespace platform
