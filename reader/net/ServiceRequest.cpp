/*
 * Turns a request entry into what is sent: content type, address and user agent. The address
 * depends on the entry's sender: a PlainGet takes the base whole, a POST gets only the path, and
 * another GET gets its content as the query. byCode searches the list in all(), so an entry left
 * out there cannot be found by its code.
 */
#include "reader/net/ServiceRequest.h"

#include "reader/common/ReaderSettings.h"

QByteArray ServiceRequest::contentType() const
{
    return body == Body::Json ? "application/json;charset=UTF-8" : "application/x-www-form-urlencoded;charset=UTF-8";
}

QUrl ServiceRequest::url(const QString &base, const QByteArray &content, const QString &ownPath) const
{
    if (sender == Sender::PlainGet)
        return QUrl(base);
    const QString address = base + "/" + (ownPath.isEmpty() ? QString::fromUtf8(path) : ownPath);
    if (!isGet())
        return QUrl(address);
    // Content "a=1", a NUL and more bytes gives the query "a=1"; without a NUL all of it is used.
    const int end = content.indexOf('\0');
    const QByteArray query = end < 0 ? content : content.left(end);
    // The query's bytes go out as they are (GBK category names, UTF-8 JSON); only what a URL cannot
    // carry is percent-encoded, and separators and existing escapes are kept.
    const QByteArray encoded = query.toPercentEncoding("!$&'()*+,;=:@/?%");
    return QUrl::fromEncoded(address.toUtf8() + "?" + encoded, QUrl::TolerantMode);
}

QByteArray ServiceRequest::userAgent()
{
    return QString("QVReader/%1(Windows)").arg(ReaderSettings::current().appVersion()).toUtf8();
}

QByteArray ServiceRequest::catalogueBookId(const QByteArray &body)
{
    // The 7 skips "BookId" and the "=". In "a=1&BookId=12" the name starts at 4, so the rest from
    // 11 is "12"; the id has to come last, because mid runs to the end.
    return body.mid(body.indexOf("BookId") + 7);
}

namespace ServiceRequests
{

const QList<const ServiceRequest *> &all()
{
    static const QList<const ServiceRequest *> entries{
        &EditBook,     &Catalogue,         &Recommend,     &PdaTips,        &NonBorrow,       &BookList,
        &RoleInfo,     &ExpireTimes,       &OnlineBorrow,  &ReturnBooks,    &ReadingBook,     &AddReadingBook,
        &ServerMarks,  &UploadMarks,       &OfflineReading, &DeleteMarks,   &ReadRule,        &ReadingPosition,
        &SaveReadingPosition, &ReadingState, &ReadingFinished, &BookButton, &ShelfSync,       &SyncBook,
        &ClassifyEdit, &ClassifyBatchEdit, &BookEdit,      &ReleaseBooks,   &ReadHistory,     &DeleteHistory,
        &Institutions, &RegisterStep,      &AccountLogin,  &WeChatLogin,    &BorrowMode,      &IpLogin,
        &SetPassword,  &VerifyCode,        &UpdateDescription,
    };
    return entries;
}

const ServiceRequest *byCode(int code)
{
    // The order of all() decides between entries that share a code: 37 gives ClassifyEdit, and
    // ClassifyBatchEdit is reached only by its name.
    for (const ServiceRequest *entry : all())
    {
        if (entry->code == code)
            return entry;
    }
    return nullptr;
}

} // namespace ServiceRequests
