#pragma once

// Trust for HTTPS peers. Every HTTPS transfer of the framework verifies the peer's certificate and host
// name, against the system's certificate authorities or, when set, the authorities of one PEM file (tests
// point it at a test authority of their own).

#include <string>

// The PEM file of trusted authorities; empty for the system's.
void SetTrustedAuthorityFile(const std::string &path);
std::string GetTrustedAuthorityFile();
// Turns peer and host verification on for a libcurl handle and names the trusted authorities.
void ApplyPeerVerification(void *curlHandle);
