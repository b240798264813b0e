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

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Interface log ---- */

/* Names the log file and starts a new run in it; the other exports log under that run from then on.
 * 0 when the first entry was written, -1 when the file could not be opened (nothing is logged then). */
FOLVEX_API int CreateLogFile(const char *path);

/* ---- Reflowable books (QVBF) ---- */

/* A book opened by OpenQVBF, freed by FreeQVBF; a page list made by Page, freed by FreePageInfo. Handles
 * that were freed, or never handed out, give the failure result (0, null or -1) and change nothing. */
typedef struct FolvexQvbfBook *QVBFHandle;
typedef struct FolvexQvbfPageList *QVBFPageList;

/* Pixel sizes of one text level; a style table has 6 rows: heading levels 1 to 5, then body text. */
typedef struct QvbfStyleEntry
{
    short fullWidth; /* cell of a full-width character */
    short unused1;
    short halfWidth; /* cell of a half-width character */
    short unused3;
    short lineHeight;
    short remarkWidth; /* remark marker */
    short remarkHeight;
} QvbfStyleEntry;

/* Opens the book at path (GBK). bookId names it in the image addresses of page HTML; with a non-empty
 * imageUrlPrefix (GBK) image k's address is imageUrlPrefix + "&imgix=k", otherwise the local page
 * server's address on 127.0.0.1. Null when the file is not a readable book. */
FOLVEX_API QVBFHandle OpenQVBF(const char *path, const char *bookId, const char *imageUrlPrefix);
/* Frees the book and every text it handed out. Null is allowed. */
FOLVEX_API void FreeQVBF(QVBFHandle book);
/* Lays the book out for pages of width x height pixels with the style table and stores the number of
 * pages (at least 1) in *pageCount. Texts handed out for earlier page lists stay valid. Null (and a
 * count of 0) on failure. */
FOLVEX_API QVBFPageList Page(QVBFHandle book, const QvbfStyleEntry *styles, int width, int height, int *pageCount);
/* Frees a page list; it holds only numbers, so this works after its book was freed too. */
FOLVEX_API void FreePageInfo(QVBFPageList pages);
/* Page pageNo (0-based) of a page list, rendered with the style table, width and height the list was
 * made with: as HTML (book text escaped) or as plain text. The text belongs to the book and stays valid
 * until FreeQVBF, whatever other calls on the book (from any thread) do meanwhile; never free it. Each
 * page of a layout is rendered once: asking for it again gives the same text, so the book's memory
 * grows with the distinct pages asked for, and FreeQVBF gives it all back. Null when the page is not in
 * the list, and for every page once the book's file was found cut short or rewritten while the book was
 * open (the interface log names the failure). */
FOLVEX_API const char16_t *PageHtml(QVBFHandle book, QVBFPageList pages, const QvbfStyleEntry *styles, int width,
                                    int height, int pageNo);
FOLVEX_API const char16_t *PageText(QVBFHandle book, QVBFPageList pages, const QvbfStyleEntry *styles, int width,
                                    int height, int pageNo);
/* Paragraphs fromParagraph to toParagraph (exclusive) as JSON, valid until FreeQVBF; empty for a
 * negative fromParagraph. */
FOLVEX_API const char16_t *ParagraphData(QVBFHandle book, int fromParagraph, int toParagraph);
/* Where page pageNo begins (paragraph and character); -1, -1 when it is not in the list. */
FOLVEX_API void PageInfo(QVBFPageList pages, int pageNo, int *paragraphIndex, int *charIndex);
FOLVEX_API int ParagraphCount(QVBFHandle book);
/* The paragraph's text, valid until FreeQVBF (empty when it has none); null outside the book. */
FOLVEX_API const char16_t *ParagraphText(QVBFHandle book, int paragraphIndex);
/* The paragraph at which printed page pageNo (0-based) begins, or -1. */
FOLVEX_API int FormatPageNO2Paragraph(QVBFHandle book, int pageNo);
FOLVEX_API int ImageCount(QVBFHandle book);
/* Offset and length of image imageIndex's bytes in the book file; both variables stay as they are when
 * the book has no such image. */
FOLVEX_API void ImagePosition(QVBFHandle book, int imageIndex, int64_t *offset, int *length);
/* The catalogue (GBK) without CR, LF and TAB, valid until FreeQVBF. */
FOLVEX_API const char *Catalog(QVBFHandle book);
/* Releases a buffer that an export handed out to be freed (key and cipher texts, container parts).
 * Null, and any pointer that is not such a live buffer, is ignored. */
FOLVEX_API void FreeBuffer(void *buffer);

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

/* ---- Page images of online containers, online export ---- */

/* The stored image of a 0-based page in an online container: its offset (the low 32 bits with
 * GetPageImgPosition) and length. The variables are left as they are when the file cannot be opened,
 * has no page-image table, or has no such page. */
FOLVEX_API void GetPageImgPosition(const char *path, int page, int *offset, int *length);
FOLVEX_API void GetPageImgPosition4(const char *path, int page, int64_t *offset, int *length);
/* Writes the online container (version 2: one JPEG file per page and a table locating them) of the
 * container at containerPath. 1 done; -1 the container could not be opened or a page could not be
 * rendered or stored; -3 the output file could not be created. */
FOLVEX_API int EBK2Online(const char *containerPath, const char *outputPath);

/* ---- PDF-based e-book containers ---- */

/* A container is the file at path (GBK) plus its part files "<path>.part<k>" beside it. Parts and pages are
 * 0-based. The buffers of GetEBKBuffer and GetAllEBKBuffer hold complete PDF files; the caller releases
 * them with FreeBuffer. The unused integer and text arguments are ignored. */

/* The book's page count; -1 when the container cannot be opened. A path ending in ".pdf" is not read
 * and gives 0. */
FOLVEX_API int GetEBKPageCount(const char *path, int unused1, int unused2);
/* One part of the book as PDF bytes, its length in *length; null when the container or the part cannot
 * be read (a part beyond the book, a missing or incomplete part file). */
FOLVEX_API char *GetEBKBuffer(const char *path, int part, int *length);
/* Every part merged into one PDF file with the parts' bookmarks; null when the container cannot be
 * opened or any part cannot be loaded. */
FOLVEX_API char *GetAllEBKBuffer(const char *path, int *length);
/* The number k of the part file "<path>.part<k>" that stores a part of a book of pageCount pages: for
 * the book's own part count when the container names one, else for ten parts (0 is the container
 * itself); -1 when the file does not exist or the part is outside the book. */
FOLVEX_API int GetPartNO(const char *path, int unused1, int unused2, int pageCount, int partIndex);
/* Converts the PDF file into a container of one part with the metadata "name=value&name=value" (GBK,
 * at most 999 bytes are kept, whole pairs first). 1 done, -1 the PDF file does not exist, -2 the PDF
 * could not be opened or the container not written. */
FOLVEX_API int DBF2EBK(const char *pdfPath, const char *containerPath, const char *unused, const char *metadata);

#ifdef __cplusplus
}
#endif

#endif /* FOLVEX_FOLVEX_H */
