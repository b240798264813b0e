/* The exports of the e-book library libFolvex.so: plain C functions with undecorated names.
 * Narrow texts are in the system code page (GBK), wide texts are UTF-16 (char16_t). No export throws.
 * Each family of exports has its own section below. */
#ifndef FOLVEX_FOLVEX_H
#define FOLVEX_FOLVEX_H

#if defined(__GNUC__)
#define FOLVEX_API __attribute__((visibility("default")))
#else
#define FOLVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Interface log ---- */

/* Names the log file and starts a new run in it; the other exports log under that run from then on.
 * 0 when the first entry was written, -1 when the file could not be opened (nothing is logged then). */
FOLVEX_API int CreateLogFile(const char *path);

/* ---- Text crypto ---- */

/* Every result is a new zero-terminated text that the caller releases with FreeBuffer; null when an
 * argument is null, a key or cipher text is not of its form, or the cipher library fails. A wrong key
 * of the right form gives a wrong text, not a failure.
 * Key pair: "<public key>;<private key>", each "5", the exponent's digit count (2 digits), the exponent,
 * one filler digit and the modulus, all decimal. RSA cipher text: per plain byte "0" (negative byte) or
 * "1", the value's digit count (2 digits) and its digits, least significant first. AES: AES-128-CBC of
 * the text padded to whole blocks, as Base64 with CR LF after every 76 characters; the key is the first
 * 16 bytes of the key text (zero bytes after a shorter one). */
FOLVEX_API char *CreateKeyPair(void);
FOLVEX_API char *RSAEncryptText(const char *publicKey, const char *text);
FOLVEX_API char *RSADecryptText(const char *privateKey, const char *cipherText);
FOLVEX_API char *AESCBCEncryptText(const char *key, const char *text);
FOLVEX_API char *AESCBCDecryptText(const char *key, const char *cipherText);

#ifdef __cplusplus
}
#endif

#endif /* FOLVEX_FOLVEX_H */
