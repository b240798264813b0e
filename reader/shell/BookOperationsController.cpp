/*
 * Turns the service's answers about books into changes of the shelf and into signals for the rest
 * of the shell. An operation's answer is sorted by its condition number and by the download flags
 * in m_downloads, and may start a further request. It is also kept in m_operation, from which
 * addListedBook later takes the file type and rules of a new record, so the operation has to be
 * answered first. Book lists refresh the records already on the shelf, while a single listed book
 * gets a newly built one. Catalogue, page count and buyout answers end in a file or one attribute.
 */
#include "reader/shell/BookOperationsController.h"

#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/data/FileLog.h"
#include "reader/data/Json.h"
#include "reader/shell/BookFiles.h"
#include "reader/shell/ServiceAnswer.h"
#include "reader/shell/ShelfRecord.h"

BookOperationsController::BookOperationsController(DefaultShelf &shelf, QObject *parent)
    : QObject(parent), m_shelf(shelf)
{
}

BookOperationsController::~BookOperationsController() = default;

void BookOperationsController::takeOperation(const QVariantMap &answer)
{
    m_operation = BookOperation::fromAnswer(answer);
}

namespace
{

// The loan's reading hours as the shelf keeps them; the service says "NUL" for none.
QString loanHours(const BookOffer &offer)
{
    // " 72 " is kept as "72" and "NUL" becomes an empty string. Empty hours are not a number, so
    // later checks take such a loan neither as running nor as ended.
    const QString hours = offer.readHour.trimmed();
    return hours == QLatin1String("NUL") ? QString() : hours;
}

} // namespace

// Conditions 2 and 3 are settled first and leave m_operation untouched. For the others a status of
// -1 comes next, then a whole-book download in progress, and only then the plain cases: an address
// for condition 0, or a loan for the rest.
void BookOperationsController::operationAnswered(const ServiceAnswer &reply, int condition, const QString &bookId)
{
    const QString &message = reply.message;
    if (condition == 2)
    {
        emit signal_tip(message);
        emit signal_offerBoxRearmed();
        return;
    }
    if (condition == 3)
    {
        renewalAnswered(reply, bookId);
        return;
    }
    takeOperation(reply.values);
    const BookOffer &offer = m_operation.offer;
    if (reply.status == -1)
    {
        emit signal_waitDone();
        // A refusal that still leaves a way to get the book becomes an offer, and the download
        // flags stay as they are. Any other refusal is shown and clears all three flags, so no
        // download is left pending.
        if (!offer.borrowSuccess && (offer.purchase || offer.reserve || offer.freePda))
        {
            emit signal_offerWanted(message, 6);
            return;
        }
        emit signal_message(QMessageBox::Warning, QStringLiteral("提示"), message);
        m_downloads->fullDownload = false;
        m_downloads->requested = false;
        m_downloads->operationPending = false;
        return;
    }
    const bool borrowed = offer.borrowSuccess;
    if (m_downloads->fullDownload)
    {
        // The record is marked as lent and unfinished before the download is asked for. If it
        // breaks off, the "-1" keeps the book from being opened and lets addListedBook carry on
        // from the part reached.
        QMap<QString, QString> values{{"returned", "false"}, {"download", "-1"}};
        // Hours are written only when this answer made the loan; otherwise those in the record
        // stay.
        if (condition == 1 && borrowed)
            values.insert("readEnableHour", loanHours(offer));
        emit signal_bookAttributes(values);
        m_downloads->requested = true;
        emit signal_wholeBookWanted(condition);
        return;
    }
    if (condition == 0)
    {
        if (m_operation.download.downloadUrl().isEmpty())
        {
            emit signal_message(QMessageBox::Warning, QStringLiteral("错误"),
                                QStringLiteral("无法获得下载地址，下载失败。"));
            emit signal_waitDone();
            return;
        }
        emit signal_downloadAddressKnown();
        return;
    }
    if (borrowed)
    {
        emit signal_backToShelf();
        emit signal_bookAttributes({{"readEnableHour", loanHours(offer)}, {"renewEnable", offer.renew ? "true" : "false"}});
        // The flag is raised before the download operation is sent, so that its answer takes the
        // whole-book branch above. A fresh loan thus passes through this method twice: once as
        // borrowed, once as a download.
        m_downloads->fullDownload = true;
        emit signal_bookOperation(QStringLiteral("Download"));
        return;
    }
    emit signal_offerWanted(QString(), 4);
}

void BookOperationsController::renewalAnswered(const ServiceAnswer &reply, const QString &bookId)
{
    const QString &message = reply.message;
    // Success is recognised only by these words in the service's message. Any other text is shown
    // as it came and the record stays unchanged.
    if (!message.contains(QStringLiteral("续借成功")))
    {
        emit signal_message(QMessageBox::Information, QStringLiteral("提示"), message);
        return;
    }
    const QDomNamedNodeMap record = m_shelf.findBook("userid", m_host.userId(), "bookid", bookId);
    if (!record.isEmpty())
    {
        // The new hours replace the old ones, and the record no longer offers a renewal. A book
        // missing from the shelf gets only the tip below.
        m_shelf.setAttributes(record, {{"readEnableHour", reply.values.value("renewtime").toString().trimmed()},
                                       {"renewenable", "false"}});
        m_shelf.save();
        emit signal_recordChanged(record);
    }
    emit signal_tip(message);
}

// The entry is also appended to m_serviceBooks, so callers clear that list before the first one.
// An index out of range gives an empty map, not a crash.
ServiceBookInfo BookOperationsController::takeListEntry(const QVariantList &list, int index)
{
    const ServiceBookInfo info = ServiceBookInfo::fromEntry(list.value(index).toMap());
    m_serviceBooks.append(info);
    return info;
}

namespace
{

// A loan time that has not run out: remaining hours, zero or more.
bool countsLoanHours(const QString &readEnableHour)
{
    // "0" and "12" count as time left; "-1" and an empty value do not.
    bool number = false;
    const qint64 hours = readEnableHour.trimmed().toLongLong(&number);
    return number && hours >= 0;
}

} // namespace

// Updates only books this user already has on the shelf; the others are merely noted in
// m_serviceBooks. The file is saved once after the loop, and the method ends in exactly one of two
// signals.
void BookOperationsController::mergeBookList(const QVariantMap &answer)
{
    m_serviceBooks.clear();
    const QString userId = m_host.userId();
    const QVariantList entries = answer.value("booklist").toList();
    QStringList expiryIds;
    for (int index = 0; index < entries.size(); ++index)
    {
        const ServiceBookInfo info = takeListEntry(entries, index);
        const int position = m_shelf.indexOfBook(userId, info.bookId);
        if (position < 0)
            continue;
        const QDomNamedNodeMap book = m_shelf.bookAt(position);
        QMap<QString, QString> attributes{{"complete", info.ifReadFinish ? "true" : "false"},
                                          {"readenable", info.readEnable() ? "true" : "false"},
                                          {"showfreepda", entries[index].toMap().value("pda").toString().trimmed()},
                                          {"author", info.author},
                                          {"booknameori", info.bookName},
                                          {"publisher", info.press}};
        // Loans matter only in borrow mode, for books that are neither local nor withdrawn. Of a
        // lent book, one given back with "5" hours on record and one given back with "-1", the
        // first two are asked after.
        if (m_host.borrowMode() && attributeValue(book, "local") != QLatin1String("true") &&
            attributes.value("readenable") != QLatin1String("false"))
        {
            if (info.ifBorrow)
            {
                attributes.insert("returned", "false");
                expiryIds.append(info.bookId);
            }
            else if (countsLoanHours(attributeValue(book, "readEnableHour")))
            {
                // The service no longer lends it, but the record still counts hours: its answer ends them.
                expiryIds.append(info.bookId);
            }
        }
        m_shelf.setAttributes(book, attributes);
    }
    m_shelf.save();
    // With hours to ask for, the merge is not announced here; the expiry request goes out in its
    // place.
    if (!expiryIds.isEmpty())
    {
        emit signal_expiryWanted(expiryIds);
        return;
    }
    emit signal_listMerged();
}

// Builds a new record for the first listed book. If the shelf has the book already, the old record
// is removed and the new one takes its position, with its category and any unfinished download
// carried over.
void BookOperationsController::addListedBook(const QVariantMap &answer)
{
    const QVariantList entries = answer.value("booklist").toList();
    // An empty list leaves the shelf and the earlier m_serviceBooks as they were.
    if (entries.isEmpty())
        return;
    m_serviceBooks.clear();
    const ServiceBookInfo info = takeListEntry(entries, 0);
    const QString bookId = info.bookId.trimmed();
    const QString userId = m_host.userId();
    const DownloadInfo &download = m_operation.download;
    // Without the streaming flag the result is 0 whatever the file type says. With it, file type 2
    // gives 2 and every other type gives 1.
    const int fileType = !download.streamingReadFlag ? 0 : download.fileType == 2 ? 2 : 1;
    const QString path = serviceBookPath(m_host.dataRoot(), userId, bookId, fileType);
    // This check comes before the old record is removed, so an unusable id costs the shelf
    // nothing.
    if (path.isEmpty())
    {
        FileLog::write("10012", "listed book skipped: its id cannot name a file");
        return;
    }
    const QString shown = m_host.shownCategory();
    QString category;
    const int index = m_shelf.indexOfBook(userId, bookId);
    // A download left unfinished keeps where it stopped, and the page count its parts were cut by: it goes
    // on from there, not from the start.
    QMap<QString, QString> unfinished;
    if (index >= 0)
    {
        const QDomNamedNodeMap old = m_shelf.bookAt(index);
        category = attributeValue(old, "classify");
        // A part of "3" is carried over, while an empty one reads as 0 and the download starts
        // afresh. Empty attributes are not copied, so they cannot blank the values of the new
        // record.
        if (attributeValue(old, "download") == "-1" && attributeValue(old, "part").toInt() >= 1)
            for (const char *name : {"download", "downprogress", "part", "downloadall", "totalpagecount"})
                if (!attributeValue(old, name).isEmpty())
                    unfinished.insert(name, attributeValue(old, name));
        m_shelf.removeBookAt(index);
    }
    else
    {
        category = shown;
    }
    if (download.fileType == 2)
        m_host.dropDownloadWish();

    NewShelfRecord fresh;
    fresh.filePath = path;
    fresh.cover = info.pic;
    fresh.name = info.bookName;
    fresh.fileSize = info.fileSize.isEmpty() ? QStringLiteral("0Byte") : info.fileSize;
    fresh.category = shown;
    fresh.userId = userId;
    fresh.rules = ruleAttributes(m_operation, m_host.editCondition());
    fresh.info = info;
    const QDomNamedNodeMap record = makeShelfRecord(fresh);
    if (index >= 0)
    {
        m_shelf.insertBook(record, index);
        if (!unfinished.isEmpty())
            m_shelf.setAttributes(record, unfinished);
    }
    else
    {
        m_shelf.addBook(record, bookId);
        m_shelf.save();
    }

    if (info.readEnable())
        emit signal_historyAction(bookId, QStringLiteral("阅读"));
    else
        m_host.dropDownloadWish();
    // The new record is made with the category on display, so an existing book's own category has
    // to be put back afterwards. A book kept under a category of its own returns there; one that
    // is unclassified or under "全部分类" moves to "书架".
    const bool ownCategory =
        !category.isEmpty() && category != DefaultShelf::kUnclassified && category != QStringLiteral("全部分类");
    if (ownCategory)
        emit signal_attribute(bookId, "classify", category);
    // The book is announced before the requests below, because their answers are matched to it by
    // its id.
    emit signal_bookListed(bookId, record);

    emit signal_bookButtonWanted(bookId);
    if (m_host.borrowMode())
        emit signal_expiryWanted({bookId});
    if (!download.streamingReadFlag)
        emit signal_catalogueWanted(bookId);
    emit signal_bookMoved(QString(), ownCategory ? category : QStringLiteral("书架"), {bookId});
}

void BookOperationsController::catalogueAnswered(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    // An answer with a filled "resultentity" carries no catalogue to store, so an existing file is
    // not overwritten.
    if (!answer.value("resultentity").toMap().isEmpty())
        return;
    const QString bookId = QString::fromUtf8(reply.context);
    const QString folder = m_host.bookFolder(bookId);
    if (folder.isEmpty())
    {
        FileLog::write("10009", "catalogue of a book whose id cannot name a folder skipped");
        return;
    }
    // A missing list reads as an empty one, so an empty catalogue is written in that case.
    writeCatalogueFile(folder, bookId, serializeJson(answer.value("cataloglist").toList()));
}

void BookOperationsController::roleInfoAnswered(const QString &bookId, const ServiceAnswer &reply)
{
    // Without a "totalpage" the value is empty, and BookOpener::open then asks for it again the
    // next time the book is opened online.
    emit signal_attribute(bookId, "totalpagecount", reply.values.value("totalpage").toString());
}

void BookOperationsController::bookButtonAnswered(const QString &bookId, const ServiceAnswer &reply)
{
    // A missing "detaildata" or flag reads as false, so the book counts as whole only when the
    // service says so.
    const bool whole = reply.values.value("detaildata").toMap().value("buyoutflag").toBool();
    emit signal_attribute(bookId, "fullbook", whole ? "true" : "false");
}
