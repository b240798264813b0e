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

#ifdef __cplusplus
}
#endif

#endif /* FOLVEX_FOLVEX_H */
