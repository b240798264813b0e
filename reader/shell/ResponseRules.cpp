/*
 * Judges the platform service's answers and converts their parts into the reader's own values.
 * Rules that depend on the request compare the address of the ServiceRequest with the shared
 * objects in ServiceRequests, so a caller passes those very objects. ServiceAnswerFrame applies
 * the status, message, failure and form rules; serverMark builds one mark out of the smaller
 * conversions for time, colour, position and label. Nothing is remembered from one call to the
 * next, and only applyExpireTimes writes anything, to the shelf it is given.
 */
#include "reader/shell/ResponseRules.h"

#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/shell/MarkSync.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace ResponseRules
{

bool isHtmlAnswer(const QByteArray &data)
{
    return data.contains("html");
}

namespace
{

// Compares addresses, not contents: a copy of a ServiceRequest matches no entry, even with equal
// members.
bool isOneOf(const ServiceRequest &request, std::initializer_list<const ServiceRequest *> entries)
{
    return std::find(entries.begin(), entries.end(), &request) != entries.end();
}

bool reportsWithRc(const ServiceRequest &request)
{
    using namespace ServiceRequests;
    return isOneOf(request, {&ShelfSync, &SyncBook, &ClassifyEdit, &ClassifyBatchEdit, &BookEdit, &ReadHistory,
                             &DeleteHistory});
}

} // namespace

// A missing or non-numeric status reads as 0 through toInt(), so it counts as a failure wherever 1
// is the success value.
int statusOf(const ServiceRequest &request, const QVariantMap &answer)
{
    if (&request == &ServiceRequests::RoleInfo)
        return 1;
    return answer.value(reportsWithRc(request) ? "rc" : "code").toInt();
}

QString messageOf(const ServiceRequest &request, const QVariantMap &answer)
{
    if (&request == &ServiceRequests::RoleInfo)
        return QStringLiteral("success");
    return answer.value("text").toString();
}

// A request listed here gets its failed answer handed on by ServiceAnswerFrame, so its handler has
// to look at the status. The "rc" requests are included through reportsWithRc; the four named here
// report with "code".
bool handlesOwnFailure(const ServiceRequest &request)
{
    using namespace ServiceRequests;
    return isOneOf(request, {&EditBook, &NonBorrow, &OnlineBorrow, &DeleteMarks}) || reportsWithRc(request);
}

// Walks down out[0].value.dolist for the shelf list. A missing "out", an empty list or a missing
// "dolist" is readable and means no books; a wrong type on the way is not. For example,
// {"out":[{"value":{"dolist":[1]}}]} is refused because the entry 1 is not an object.
bool hasReadableForm(const ServiceRequest &request, const QVariantMap &answer)
{
    if (&request != &ServiceRequests::ShelfSync || !answer.contains("out"))
        return true;
    const QVariant out = answer.value("out");
    if (out.userType() != QMetaType::QVariantList)
        return false;
    const QVariantList entries = out.toList();
    if (entries.isEmpty())
        return true;
    if (entries.first().userType() != QMetaType::QVariantMap)
        return false;
    const QVariant value = entries.first().toMap().value("value");
    if (value.userType() != QMetaType::QVariantMap)
        return false;
    const QVariant books = value.toMap().value("dolist");
    if (!books.isValid())
        return true;
    if (books.userType() != QMetaType::QVariantList)
        return false;
    for (const QVariant &book : books.toList())
        if (book.userType() != QMetaType::QVariantMap)
            return false;
    return true;
}

// An empty message suppresses the tip even when "renewtips" holds text. Otherwise OnlineBorrow has
// its fixed text, and other requests prefer "renewtips" over the message.
QString successTip(const ServiceRequest &request, const QVariantMap &answer, const QString &message)
{
    if (!answer.value("renewsuccess").toBool() || message.isEmpty())
        return {};
    if (&request == &ServiceRequests::OnlineBorrow)
        return QStringLiteral("免费PDA成功");
    const QString renewTips = answer.value("renewtips").toString();
    return renewTips.isEmpty() ? message : renewTips;
}

QString createTimeOf(const QString &serverTime)
{
    const QStringList parts = serverTime.split('T');
    return parts.size() == 2 ? parts.join(' ') : serverTime;
}

QString markColorOf(const QString &serverColor)
{
    return serverColor == "#FFFF00" ? QStringLiteral("#F3A200") : serverColor;
}

// Text of nothing but white space counts as blank. In a book of 10 pages, index 0 gives "封面",
// index 9 "封底" and index 4 "第5页". The front cover is tested first, so the page of a one-page book
// is "封面".
QString bookmarkLabel(const QString &text, int pageIndex, int totalPages)
{
    static const QRegularExpression blank("^\\s*$");
    if (!blank.match(text).hasMatch())
        return text;
    if (pageIndex == 0)
        return QStringLiteral("封面");
    if (pageIndex + 1 == totalPages)
        return QStringLiteral("封底");
    return QStringLiteral("第%1页").arg(pageIndex + 1);
}

bool hasPositionForm(const QString &position, bool qvbf)
{
    // At most nine digits keep each number within an int: 999999999 is below 2147483647, so a
    // later toInt() cannot overflow.
    static const QRegularExpression paragraphAndCharacter("^[0-9]{1,9}_[0-9]{1,9}$");
    static const QRegularExpression page("^[0-9]{1,9}$");
    return (qvbf ? paragraphAndCharacter : page).match(position).hasMatch();
}

MarkRecord serverMark(const QVariantMap &entry, bool qvbf, int totalPages)
{
    MarkRecord record;
    record.ruid = entry.value("Ruid").toString();
    if (qvbf)
    {
        // StartParam 12 with StartCharIndex 5 gives "12_5". A missing part leaves its side of the
        // "_" empty, which the check of the form below turns down.
        record.position = entry.value("StartParam").toString() + "_" + entry.value("StartCharIndex").toString();
        record.end = entry.value("EndParam").toString() + "_" + entry.value("EndCharIndex").toString();
    }
    else
    {
        record.position = entry.value("StartParam").toString();
        // The coordinates arrive as JSON text inside a string value, so they need a parse of their
        // own.
        const QVariant parsed = parseJson(entry.value("coordinate").toString().toUtf8());
        // Exchanging the keys pairwise is its own inverse: the upload's conversion brings them back.
        record.end = QString::fromUtf8(serializeJson(marksync::toServerCoordinates(parsed)));
    }
    record.createTime = createTimeOf(entry.value("CreateTime").toString());
    record.content = entry.value("Text").toString().remove(QChar(0));
    record.note = entry.value("Note").toString();
    record.type = entry.value("Type").toString();
    record.operation = entry.value("operation").toString();
    record.color = markColorOf(entry.value("Color").toString());
    // Positions become keys of the local records and of the reading page's script: only their own form
    // is taken.
    const bool bookmark = record.type == "BOOKMARK";
    // The end is checked only for QVBF marks that are not bookmarks: in a PDF book it is a
    // coordinate map in JSON, not a position. A rejected record keeps its other fields, so callers
    // must test the position and not whether the record is empty.
    if (!hasPositionForm(record.position, qvbf) || (qvbf && !bookmark && !hasPositionForm(record.end, true)))
    {
        record.position.clear();
        record.end.clear();
        return record;
    }
    // A PDF position counts pages from 1 and bookmarkLabel from 0: position "5" becomes index 4
    // and is labelled "第5页" again.
    if (record.content.isEmpty() && bookmark)
        record.content = bookmarkLabel(QString(), record.position.toInt() - 1, totalPages);
    return record;
}

QStringList applyExpireTimes(DefaultShelf &shelf, const QStringList &requested, const QString &userId,
                             const QVariantList &entries, bool borrowMode)
{
    QStringList expired;
    // Entries beyond the requested books name no book the reader asked about: they are left alone.
    const int count = std::min<int>(entries.size(), requested.size());
    for (int i = 0; i < count; ++i)
    {
        const QVariantMap entry = entries.at(i).toMap();
        // The record is looked up before the write because the current "fullbook" value decides
        // below whether that attribute is written.
        const QDomNamedNodeMap book = shelf.findBookById(userId, requested.at(i));
        const qint64 expireTime = entry.value("ExpireTime").toLongLong();
        QMap<QString, QString> attributes;
        // An ExpireTime of -1 in borrow mode resets the position and progress to "0", stores "-1"
        // as readEnableHour and reports the book. Outside borrow mode the same entry only stores
        // its time. A missing ExpireTime reads as 0 and does not count as run out.
        if (expireTime < 0 && borrowMode)
        {
            attributes.insert("position", "0");
            attributes.insert("readprogress", "0");
            expired.append(requested.at(i));
        }
        attributes.insert("readEnableHour", QString::number(expireTime));
        attributes.insert("renewenable", entry.value("renew").toString());
        // Written only over an existing "true", so a book without this attribute does not gain it
        // here.
        if (book.count() > 0 && book.namedItem("fullbook").nodeValue() == "true")
            attributes.insert("fullbook", "false");
        shelf.setBookAttributes(userId, requested.at(i), attributes);
    }
    return expired;
}

} // namespace ResponseRules
