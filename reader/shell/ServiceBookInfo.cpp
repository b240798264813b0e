/*
 * Reads the service's loosely typed maps into plain structs and turns a book operation into shelf
 * attributes. The helpers text and flag settle what a missing or oddly typed value means, and the
 * static readers build on them. BookOperation::fromAnswer splits one answer into renewal, download
 * and offer; ruleAttributes later picks the download or the offer by the edit condition. Keys are
 * matched by exact case, so "ifbuy" and "ifBorrow" must stay spelled as they are.
 */
#include "reader/shell/ServiceBookInfo.h"

namespace
{

QString text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// Accepts a real boolean, a number or a text. Texts are compared strictly because
// QVariant::toBool() would take any text other than empty, "0" or "false" as true: here "1" and
// "true" are true, while "yes" and "True" are false.
bool flag(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (value.userType() == QMetaType::QString)
        return value.toString() == QLatin1String("true") || value.toString() == QLatin1String("1");
    return value.toBool();
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An MD5 digest written in hexadecimal has 32 digits, so anything after them is cut off; a shorter
// text stays as it is.
QString md5Text(const QVariantMap &map)
{
    return text(map, "qvbfmd5").left(32);
}

} // namespace

ServiceBookInfo ServiceBookInfo::fromEntry(const QVariantMap &entry)
{
    ServiceBookInfo info;
    info.pda = flag(entry, "pda");
    // Only "pda" lies on the entry itself; the other fields come from the nested "ebookdata". If
    // that is missing, toMap() gives an empty map and they read as empty or false.
    const QVariantMap data = entry.value(QStringLiteral("ebookdata")).toMap();
    info.bookId = text(data, "bookid");
    info.bookName = text(data, "bookname");
    info.author = text(data, "author");
    info.isbn = text(data, "isbn");
    info.press = text(data, "press");
    info.publishDate = text(data, "publishdate");
    info.rank = text(data, "rank");
    info.introduce = text(data, "introduce");
    info.downloadCount = text(data, "downloadcount");
    info.pic = text(data, "pic");
    info.fileSize = text(data, "filesize");
    info.sjflag = flag(data, "sjflag");
    info.ifbuy = flag(data, "ifbuy");
    info.recommendationCount = text(data, "recommendationcount");
    info.typeCode = text(data, "typecode");
    info.qvbfFlag = text(data, "qvbfflag");
    info.iftsbook = flag(data, "iftsbook");
    info.ifBorrow = flag(data, "ifBorrow");
    info.ifReadFinish = flag(data, "ifreadfinish");
    return info;
}

DownloadInfo DownloadInfo::fromMap(const QVariantMap &map)
{
    DownloadInfo info;
    info.totalPage = text(map, "totalpage");
    info.bookUrl = text(map, "bookurl");
    info.qvbfUrl = text(map, "qvbfurl");
    info.streamingReadFlag = flag(map, "streamingReadFlag");
    info.qvbfMd5 = md5Text(map);
    info.pda = flag(map, "pda");
    info.watermarkUrl = text(map, "gwatermarkImgUrl");
    info.fileType = map.value(QStringLiteral("FileType")).toInt();
    return info;
}

BookOffer BookOffer::fromMap(const QVariantMap &map)
{
    BookOffer offer;
    offer.bookUrl = text(map, "bookurl");
    offer.qvbfUrl = text(map, "qvbfurl");
    offer.borrowSuccess = flag(map, "borrowsuccess");
    // The key has a double "t" that the field's name lacks; any other spelling would read as
    // empty.
    offer.downTips = text(map, "downTtips");
    offer.purchase = flag(map, "purchase");
    offer.reserve = flag(map, "reserve");
    offer.readHour = text(map, "readHour");
    offer.streamingReadFlag = flag(map, "streamingReadFlag");
    offer.totalPage = text(map, "totalpage");
    offer.qvbfMd5 = md5Text(map);
    offer.renew = flag(map, "renew");
    offer.freePda = flag(map, "freepda");
    offer.pda = flag(map, "pda");
    offer.fileType = map.value(QStringLiteral("FileType")).toInt();
    return offer;
}

// The renewal fields lie at the top of the answer, the other two parts in maps of their own. An
// answer without "borrowinfo" still gives a complete offer with every field at its default.
BookOperation BookOperation::fromAnswer(const QVariantMap &answer)
{
    BookOperation operation;
    operation.renewal.success = flag(answer, "renewsuccess");
    operation.renewal.tips = text(answer, "renewtips");
    operation.renewal.time = text(answer, "renewtime");
    operation.download = DownloadInfo::fromMap(answer.value(QStringLiteral("downinfo")).toMap());
    operation.offer = BookOffer::fromMap(answer.value(QStringLiteral("borrowinfo")).toMap());
    return operation;
}

QVariantMap ruleAttributes(const BookOperation &operation, int editCondition)
{
    // The same eight names are present for each condition, so a caller finds an empty text rather
    // than a missing attribute.
    QVariantMap attributes{{"downloadURL", QString()},   {"watermark", QString()},   {"totalpagecount", QString()},
                           {"readEnableHour", QString()}, {"renewenable", QString()}, {"showfreepda", QString()},
                           {"qvbfflag", QString()},       {"filetype", QString()}};
    if (editCondition == 1)
    {
        const BookOffer &offer = operation.offer;
        // The service's "NUL" is stored as an empty text; a value such as "48" is kept unchanged.
        const QString hours = offer.readHour == QLatin1String("NUL") ? QString() : offer.readHour;
        // The address and "qvbfflag" follow the same streamingReadFlag: when it is true, the QVBF
        // address is stored together with "true". An offer carries no watermark address, so that
        // attribute stays empty.
        attributes = {{"downloadURL", offer.downloadUrl()},
                      {"watermark", QString()},
                      {"totalpagecount", offer.totalPage},
                      {"readEnableHour", hours},
                      {"renewenable", boolText(offer.renew)},
                      {"showfreepda", boolText(offer.pda)},
                      {"qvbfflag", boolText(offer.streamingReadFlag)},
                      {"filetype", QString::number(offer.fileType)}};
    }
    else if (editCondition == 0)
    {
        // The download information has neither reading hours nor a renewal flag, hence the two
        // empty texts below.
        const DownloadInfo &info = operation.download;
        attributes = {{"downloadURL", info.downloadUrl()},
                      {"watermark", info.watermarkUrl},
                      {"totalpagecount", info.totalPage},
                      {"readEnableHour", QString()},
                      {"renewenable", QString()},
                      {"showfreepda", boolText(info.pda)},
                      {"qvbfflag", boolText(info.streamingReadFlag)},
                      {"filetype", QString::number(info.fileType)}};
    }
    return attributes;
}
