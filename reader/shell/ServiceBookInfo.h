#pragma once

// The service's descriptions of a book: one entry of its book list, and the download and borrow
// information and the renewal result of a book-operation answer. A missing key reads as an empty text,
// false or 0.

#include <QString>
#include <QVariantMap>

struct ServiceBookInfo
{
    bool pda = false;
    QString bookId, bookName, author, isbn, press, publishDate, rank, introduce, downloadCount, pic, fileSize;
    bool sjflag = false; // on sale
    bool ifbuy = false;
    QString recommendationCount, typeCode, qvbfFlag;
    bool iftsbook = false, ifBorrow = false, ifReadFinish = false;

    // Readable: bought or on sale.
    bool readEnable() const { return ifbuy || sjflag; }
    static ServiceBookInfo fromEntry(const QVariantMap &entry);
};

struct DownloadInfo
{
    QString totalPage, bookUrl, qvbfUrl;
    bool streamingReadFlag = false;
    QString qvbfMd5;
    bool pda = false;
    QString watermarkUrl;
    int fileType = 0;

    // The address to fetch: the QVBF file for a streamed book, else the container.
    QString downloadUrl() const { return streamingReadFlag ? qvbfUrl : bookUrl; }
    static DownloadInfo fromMap(const QVariantMap &map);
};

struct BookOffer
{
    QString bookUrl, qvbfUrl;
    bool borrowSuccess = false;
    QString downTips;
    bool purchase = false, reserve = false;
    QString readHour;
    bool streamingReadFlag = false;
    QString totalPage, qvbfMd5;
    bool renew = false, freePda = false, pda = false;
    int fileType = 0;

    QString downloadUrl() const { return streamingReadFlag ? qvbfUrl : bookUrl; }
    static BookOffer fromMap(const QVariantMap &map);
};

struct RenewalResult
{
    bool success = false;
    QString tips, time;
};

// The last book-operation answer as the main window keeps it.
struct BookOperation
{
    RenewalResult renewal;
    DownloadInfo download;
    BookOffer offer;
    static BookOperation fromAnswer(const QVariantMap &answer);
};

// The reading-rule attributes of a new service record from the last book operation: condition 0
// (download) takes them from the download information, 1 (borrow) from the borrow information, any
// other condition leaves them empty. Attribute names as the shelf stores them.
QVariantMap ruleAttributes(const BookOperation &operation, int editCondition);
