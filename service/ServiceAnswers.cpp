/*
 * Answers the reader's JSON interfaces and passes the web paths on to the HTML pages. Answer picks
 * a handler by the start of the path, and a handler returns an empty object for a name it does not
 * know, which becomes a 404. BookApi turns the session token into a user id before anything that
 * belongs to a user. Loans, positions, shelf and history live in one JSON state per user, read
 * through UserState and changed inside ChangeUserState, while marks go through the separate mark
 * store. A change is answered as a success only when the store reports it saved.
 */
#include "service/ServiceAnswers.h"

#include "service/AnswerShapes.h"
#include "service/MarkBook.h"
#include "service/SessionTokens.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <utility>

using namespace AnswerShapes;

namespace
{

// 720 hours, the length of a loan or a renewal when the book has no "loanHours" of its own.
constexpr qint64 kDefaultLoanHours = 24 * 30;
const QString kBadMarkList = QStringLiteral("书签数据格式错误");
const QString kMarksNotSaved = QStringLiteral("书签未能保存，请稍后重试");
const QString kMarksNotDeleted = QStringLiteral("书签未能删除，请稍后重试");
// Far more than a reader's book holds; an upload beyond it is refused whole.
constexpr int kLargestMarkUpload = 100000;
const QString kTooManyMarks = QStringLiteral("一次上传的书签过多（最多%1条）").arg(kLargestMarkUpload);

// Takes an array of ids or of objects with a "bookid", or a text of ids between commas. "12,
// 15,,12" gives 12, 15, 12: order and duplicates are kept and empty ids dropped.
QStringList IdList(const QJsonValue &value)
{
    QStringList ids;
    if (value.isArray())
    {
        for (const QJsonValue &entry : value.toArray())
            ids.append(entry.isObject() ? entry.toObject().value("bookid").toString() : entry.toVariant().toString());
    }
    else
    {
        for (const QString &id : value.toString().split(',', Qt::SkipEmptyParts))
            ids.append(id.trimmed());
    }
    ids.removeAll(QString());
    return ids;
}

// The library keeps a book's contents as {"title", "page", "children"}; the platform answers them as the
// reader's catalogue entries, with the levels below in "subcatalog".
QJsonArray CatalogueList(const QJsonArray &entries)
{
    QJsonArray list;
    // Counting starts anew in every nested list, so an id is unique only among the entries of one
    // level. The recursion ends at an entry without children, whose list is empty.
    int id = 0;
    for (const QJsonValue &value : entries)
    {
        const QJsonObject entry = value.toObject();
        // Entries may also be in the reader's own form ("text", "pageno", "subcatalog"); where
        // both names are present, the library's wins. A numeric page 12 is answered as the text
        // "12".
        const QJsonValue page = entry.contains("page") ? entry.value("page") : entry.value("pageno");
        list.append(QJsonObject{{"id", QString::number(++id)},
                                {"text", entry.contains("title") ? entry.value("title") : entry.value("text")},
                                {"pageno", page.isDouble() ? QString::number(page.toInt()) : page.toString()},
                                {"paraix", entry.value("paraix").toVariant().toString()},
                                {"subcatalog", CatalogueList(entry.contains("children") ? entry.value("children").toArray()
                                                                                        : entry.value("subcatalog").toArray())}});
    }
    return list;
}

qint64 NowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Whole hours a loan has left; negative once it has run out.
qint64 HoursLeft(const QJsonObject &loan)
{
    const qint64 seconds = static_cast<qint64>(loan.value("expire").toDouble()) - NowSeconds();
    // 7199 seconds left give 1 and 0 seconds give 0, which still counts as running. One second
    // past the end gives -1 and 3600 seconds past give -2. Plain division would turn that first
    // hour after the end into 0, and the loan would seem to run on.
    return seconds >= 0 ? seconds / 3600 : -1 - (-seconds) / 3600;
}

} // namespace

ServiceAnswers::ServiceAnswers(LibraryStore &store, QString baseUrl)
    : m_store(store), m_baseUrl(std::move(baseUrl)), m_shelfEntryTexts(ShelfEntryTexts())
{
}

// False means that the path is none of those below, and the answer is then untouched. An unknown
// name under a known prefix still returns true, with a 404 and a JSON error.
bool ServiceAnswers::Answer(const ServiceRequest &request, ServiceAnswer *answer)
{
    static const QString kBookApi = "/ebookapisso/api/";
    static const QString kShelfApi = "/fxapi/";
    static const QString kAccountApi = "/uniauth/qvinter/";
    QJsonObject json;
    if (request.path.startsWith(kBookApi))
        json = BookApi(request.path.mid(kBookApi.size()), request);
    else if (request.path == kShelfApi + "SyncShlef")
    {
        // This path has to be tested before the general shelf prefix, which would match it too.
        // ShelfList gives finished bytes, so they skip the JSON conversion at the end.
        answer->body = ShelfList(request);
        return true;
    }
    else if (request.path.startsWith(kShelfApi))
        json = ShelfApi(request.path.mid(kShelfApi.size()), request);
    else if (request.path.startsWith(kAccountApi))
        json = AccountApi(request.path.mid(kAccountApi.size()), request);
    else if (request.path == "/connect/qrconnect" || request.path == "/uniauth/outLogin/wayFless")
    {
        answer->contentType = "text/html;charset=UTF-8";
        answer->body = LoginPage(request.path, request.query);
        // An empty page from LoginPage means that there is none for this request.
        answer->status = answer->body.isEmpty() ? 404 : 200;
        return true;
    }
    else if (request.path.startsWith("/web/"))
    {
        *answer = OnlineLibrary(request);
        return true;
    }
    else if (request.path == "/client/config.json")
        json = m_store.Library().value("client").toObject();
    else
        return false;
    // Handlers signal an unknown name with an empty object, so one must never return it as a real
    // result. A library without "client" settings ends here as well.
    if (json.isEmpty())
    {
        answer->status = 404;
        json = Api(-1, "unknown interface");
    }
    answer->body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    return true;
}

// The checks are layered: public calls first, then calls that need a session, then calls that also
// need one existing book. Where a new call is placed decides which checks it gets.
QJsonObject ServiceAnswers::BookApi(const QString &name, const ServiceRequest &request)
{
    // The catalogue and the free-acquisition tips are public: the reader asks for them without a session.
    if (name == "GetCataLog")
    {
        const std::optional<QJsonObject> book = m_store.Book(request.Value("BookId"));
        if (!book)
            return Api(-1, "图书不存在");
        return Api(1, "success",
                   {{"resultentity", QJsonObject()}, {"cataloglist", CatalogueList(book->value("catalog").toArray())}});
    }
    if (name == "GetPdaTips")
        return Api(1, "success", {{"pdatips", "该书可由图书馆采购后借阅，是否继续？"}});

    QByteArray token = request.Token();
    // The mark upload carries the session only inside its marks.
    if (name == "AddBookMarkArrayByCreateTime")
    {
        const QJsonObject body = request.JsonBody();
        // Refused before the session is looked at, so AddMarks can count on a real array.
        if (!body.value("BookMarkList").isArray())
            return Api(-1, kBadMarkList);
        // Only the first mark is asked for the session. In an empty list at(0) gives an undefined
        // value, so the token stays empty and the upload is answered as not logged in.
        if (token.isEmpty())
            token = body.value("BookMarkList").toArray().at(0).toObject().value("SessionId").toString().toUtf8();
    }
    const QString userId = SessionTokens::UserIdOf(token, m_store.TokenKey());
    if (userId.isEmpty())
        return Api(-1, kNotLoggedIn);
    // Calls may name the book as "bookruid" instead; "BookId" wins when it has a value.
    const QString bookId = request.Value("BookId").isEmpty() ? request.Value("bookruid") : request.Value("BookId");
    // A missing book is not an error yet, because the calls up to the check further down bring
    // their own ids or look the book up themselves.
    const std::optional<QJsonObject> book = m_store.Book(bookId);

    if (name == "EditEBook")
        return EditBook(userId, request);
    if (name == "GetBookCaseListByRuid")
        return BookList(userId, request);
    if (name == "GetExpireTime")
        return ExpireTimes(userId, request);
    if (name == "EBookReturn" || name == "BatchReleaseBF")
    {
        // The list and the ids inside it may each come in two spellings, and the list's spelling
        // does not bind that of its items.
        const QJsonObject json = request.JsonBody();
        const QJsonArray list =
            json.contains("ReturnInfoList") ? json.value("ReturnInfoList").toArray() : json.value("returninfolist").toArray();
        QStringList ids;
        for (const QJsonValue &entry : list)
        {
            const QJsonObject item = entry.toObject();
            ids.append(item.contains("BookID") ? item.value("BookID").toString() : item.value("bookid").toString());
        }
        return ReturnBooks(userId, ids);
    }
    if (name == "AddBookMarkArrayByCreateTime")
        return AddMarks(userId, request);
    if (name == "GetBookMarkByTime")
        return MarksSince(userId, request);
    if (name == "DelBookMark")
    {
        // A deleted mark stays as a deletion, so that the reader's other machines learn of it.
        const QJsonArray ruids = request.JsonBody().value("RuidList").toArray();
        // The request names marks but not their books, so every book of the user has to be
        // searched.
        const bool saved = m_store.Marks().ChangeAll(
            userId, [&](const QString &, BookMarks &marks, const QDateTime &now) { return MarkBook::Delete(marks, ruids, now); });
        return saved ? Api(1, "success") : Api(-1, kMarksNotDeleted);
    }
    if (name == "AddOffReadBook")
    {
        // The body is parsed here because JsonBody yields only objects and would turn a bare list
        // into an empty one.
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        QStringList ids;
        // The reader sends its records as "offlinereadlist" beside the session; a bare list is taken too.
        const QJsonArray list = body.isArray() ? body.array()
                                : body.object().contains("offlinereadlist") ? body.object().value("offlinereadlist").toArray()
                                                                             : QJsonArray{body.object()};
        for (const QJsonValue &entry : list)
        {
            const QJsonObject item = entry.toObject();
            for (const char *key : {"BookId", "bookid", "BookID"})
                if (item.contains(key))
                    ids.append(item.value(key).toString());
        }
        // Ids the library does not know are passed over and the answer is still a success.
        // AddHistory puts each book in front, so records for 5 and then 7 leave 7 as the newest.
        if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
            for (const QString &id : ids)
                if (m_store.Book(id))
                    AddHistory(state, id);
        }))
            return Api(-1, kChangeNotSaved);
        return Api(1, "success");
    }

    // Every request below names one book of the library.
    if (!book)
        return Api(-1, "图书不存在");
    if (name == "AddPersonal")
        return Api(1, "荐购成功");
    if (name == "NonBorrow")
        return MayRead(userId, *book) ? Api(1, "success", {{"readHour", QString::number(kDefaultLoanHours)}})
                                      : Api(-1, "该书需借阅后阅读");
    if (name == "OnlineBorrow")
        return Borrow(userId, *book, true);
    if (name == "GetRoleInfo")
        return Api(1, "success", {{"totalpage", book->value("totalpage").toString()}});
    if (name == "GetReadRule")
        return ReadRule(userId, *book);
    if (name == "GetBookButton")
        return Api(1, "success", {{"detaildata", QJsonObject{{"buyoutflag", book->value("buyout").toBool()}}}});
    if (name == "GetReadingBook")
    {
        const QJsonObject position = m_store.UserState(userId).value("positions").toObject().value(book->value("bookid").toString()).toObject();
        return Api(1, "success", {{"startparar_charindex", position.value("startparar_charindex").toString()},
                                  {"ReadingTime", position.value("ReadingTime").toString()}});
    }
    if (name == "AddReadingBook")
    {
        // Paragraph 3 and character 15 are stored as "3_15", and GetReadingBook answers that text
        // unchanged.
        const QString position = request.Value("StartParam") + "_" + request.Value("StartCharIndex");
        if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
            // QJsonObject hands out copies, so the changed inner object has to be put back into
            // the state; without the insert the change would be lost. The other state changes
            // follow the same pattern.
            QJsonObject positions = state.value("positions").toObject();
            positions.insert(bookId, QJsonObject{{"startparar_charindex", position}, {"ReadingTime", NowText()}});
            state.insert("positions", positions);
            AddHistory(state, bookId);
        }))
            return Api(-1, kChangeNotSaved);
        return Api(1, "success");
    }
    if (name == "ImgReadingPosition")
    {
        // One name serves both directions: GET answers the stored page, and any other method
        // stores a new one.
        if (request.method == "GET")
        {
            const QJsonObject page = m_store.UserState(userId).value("pages").toObject().value(bookId).toObject();
            return Api(1, "success", {{"pageno", page.value("pageno").toString()},
                                      {"ReadingTime", page.value("ReadingTime").toString()}});
        }
        const QString pageNo = request.Value("PageNo");
        if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
            QJsonObject pages = state.value("pages").toObject();
            pages.insert(bookId, QJsonObject{{"pageno", pageNo}, {"ReadingTime", NowText()}});
            state.insert("pages", pages);
            AddHistory(state, bookId);
        }))
            return Api(-1, kChangeNotSaved);
        return Api(1, "success");
    }
    if (name == "Book_Reading_State")
    {
        const QJsonObject finished = m_store.UserState(userId).value("finished").toObject().value(bookId).toObject();
        return Api(1, "success", {{"isfinish", finished.value("isfinish").toBool()},
                                  {"readinglen", Integer(finished.value("readinglen"))}});
    }
    if (name == "AddBook_Reading_State")
    {
        if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
            QJsonObject finished = state.value("finished").toObject();
            // The existing entry is taken up first, so a "readinglen" stored in it survives and
            // only the flag changes.
            QJsonObject entry = finished.value(bookId).toObject();
            entry.insert("isfinish", true);
            finished.insert(bookId, entry);
            state.insert("finished", finished);
        }))
            return Api(-1, kChangeNotSaved);
        return Api(1, "标记成功");
    }
    return {};
}

QJsonObject ServiceAnswers::EditBook(const QString &userId, const ServiceRequest &request)
{
    // BookApi calls this before its own check for a missing book, so the check is made here, by
    // "BookId" alone.
    const std::optional<QJsonObject> book = m_store.Book(request.Value("BookId"));
    if (!book)
        return Api(-1, "图书不存在");
    // The state is keyed by the id as the library writes it, not by the text of the request.
    const QString bookId = book->value("bookid").toString();
    const QString condition = request.Value("Condition");
    if (condition == "Download")
    {
        // The refusal tells the reader what it can offer instead: "reserve" is set exactly when
        // the book cannot be lent.
        if (!MayRead(userId, *book))
            return Api(-1, "该书未借阅，请先借阅",
                       {{"borrowinfo", QJsonObject{{"borrowsuccess", false},
                                                   {"purchase", false},
                                                   {"reserve", !book->value("lendable").toBool(true)},
                                                   {"freepda", false},
                                                   {"downTtips", "该书未借阅"}}}});
        return Api(1, "success", {{"downinfo", BookAddresses(*book)}, {"borrowinfo", BookAddresses(*book)}});
    }
    if (condition == "Borrow")
        return Borrow(userId, *book, false);
    if (condition == "Reservation")
    {
        if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
            QJsonArray reservations = state.value("reservations").toArray();
            // Reserving a book twice keeps one entry and is still answered as a success.
            if (!reservations.contains(bookId))
                reservations.append(bookId);
            state.insert("reservations", reservations);
        }))
            return Api(-1, kChangeNotSaved);
        return Api(1, "预约成功");
    }
    if (condition == "Renew")
    {
        const QJsonObject loan = m_store.UserState(userId).value("loans").toObject().value(bookId).toObject();
        // A loan can be renewed once, as the flag set below stays with it until a new loan
        // replaces it. Without any loan there is nothing to renew.
        if (loan.isEmpty() || loan.value("renewed").toBool())
            return Api(-1, "该书不能续借", {{"renewsuccess", false}, {"renewtips", "该书不能续借"}});
        qint64 hours = 0;
        if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
            QJsonObject loans = state.value("loans").toObject();
            QJsonObject renewed = loans.value(bookId).toObject();
            // The time is added to the loan's old end, not to the present: with 10 hours left and
            // 720 hours per loan, the reader gets 730.
            renewed.insert("expire", renewed.value("expire").toDouble() +
                                         static_cast<double>(Integer(book->value("loanHours"), kDefaultLoanHours) * 3600));
            renewed.insert("renewed", true);
            // The new end exists only inside this callback, so the hours for the answer are worked
            // out here and carried out through the captured variable.
            hours = HoursLeft(renewed);
            loans.insert(bookId, renewed);
            state.insert("loans", loans);
        }))
            return Api(-1, kChangeNotSaved);
        return Api(1, "续借成功", {{"renewsuccess", true}, {"renewtips", "续借成功"}, {"renewtime", QString::number(hours)}});
    }
    if (condition == "Return")
        return ReturnBooks(userId, {bookId});
    return Api(-1, "未知操作");
}

QJsonObject ServiceAnswers::Borrow(const QString &userId, const QJsonObject &book, bool online)
{
    const QString bookId = book.value("bookid").toString();
    // A book without a "lendable" member can be lent. The refusal points the reader to a
    // reservation.
    if (!book.value("lendable").toBool(true))
        return Api(-1, "该书不可借阅", {{"borrowinfo", QJsonObject{{"borrowsuccess", false}, {"reserve", true}}}});
    const qint64 loanHours = Integer(book.value("loanHours"), kDefaultLoanHours);
    if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
        QJsonObject loans = state.value("loans").toObject();
        // Borrowing again during a running loan neither moves its end nor clears "renewed"; only a
        // missing loan or one that has run out is replaced.
        if (!loans.contains(bookId) || HoursLeft(loans.value(bookId).toObject()) < 0)
            loans.insert(bookId, QJsonObject{{"expire", static_cast<double>(NowSeconds() + loanHours * 3600)},
                                             {"renewed", false}});
        state.insert("loans", loans);
        // The same state change puts the book on the shelf, so the loan and the shelf entry are
        // saved or refused together.
        AddToShelf(state, bookId, QString());
    }))
        return Api(-1, kChangeNotSaved);
    QJsonObject offer = BookAddresses(book);
    offer.insert("borrowsuccess", true);
    offer.insert("readHour", QString::number(loanHours));
    offer.insert("renew", true);
    offer.insert("downTtips", "借阅成功");
    // The answer carries the addresses under the same two names as a "Download" answer.
    QJsonObject members{{"borrowinfo", offer}, {"downinfo", BookAddresses(book)}};
    if (online)
        members.insert("renewsuccess", true);
    return Api(1, "借阅成功", members);
}

// Only the loans are removed; shelf, history and positions stay. Ids without a loan are ignored,
// so returning a book twice succeeds both times.
QJsonObject ServiceAnswers::ReturnBooks(const QString &userId, const QStringList &bookIds)
{
    if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
        QJsonObject loans = state.value("loans").toObject();
        for (const QString &id : bookIds)
            loans.remove(id);
        state.insert("loans", loans);
    }))
        return Api(-1, kChangeNotSaved);
    return Api(1, "归还成功");
}

QJsonObject ServiceAnswers::ExpireTimes(const QString &userId, const ServiceRequest &request)
{
    const QJsonObject loans = m_store.UserState(userId).value("loans").toObject();
    QJsonArray list;
    for (const QString &id : IdList(request.JsonBody().value("BookIDList")))
    {
        const QJsonObject loan = loans.value(id).toObject();
        // A book without a loan answers -1, the same as a loan that ran out within the last hour,
        // so any negative number means that no loan is running. Every id asked for gets an entry,
        // known to the library or not.
        const qint64 hours = loan.isEmpty() ? -1 : HoursLeft(loan);
        list.append(QJsonObject{{"BookID", id},
                                {"ExpireTime", hours},
                                {"renew", !loan.isEmpty() && hours >= 0 && !loan.value("renewed").toBool()}});
    }
    return Api(1, "success", {{"expiredatalist", list}});
}

QJsonObject ServiceAnswers::BookList(const QString &userId, const ServiceRequest &request)
{
    QJsonArray list;
    for (const QString &id : IdList(request.JsonBody().value("BookIDList")))
        if (const auto book = m_store.Book(id))
            list.append(BookListEntry(userId, *book));
    return Api(1, "success", {{"booklist", list}});
}

QJsonObject ServiceAnswers::ReadRule(const QString &userId, const QJsonObject &book)
{
    const bool mayRead = MayRead(userId, book);
    const bool lendable = book.value("lendable").toBool(true);
    // A lendable book offers either reading or borrowing, never both. Reservation and purchase
    // depend only on "lendable", so a free book that cannot be lent offers them beside reading.
    return Api(1, "success",
               {{"mess", mayRead ? QString() : QString("该书需借阅后阅读")},
                {"buttondata", QJsonObject{{"read", mayRead},
                                           {"borrow", lendable && !mayRead},
                                           {"reserve", !lendable},
                                           {"purchase", !lendable},
                                           {"pda", false}}}});
}

QJsonObject ServiceAnswers::MarksSince(const QString &userId, const ServiceRequest &request)
{
    // The marks are looked up by the id alone, so they do not depend on the book still being in
    // the library.
    const QJsonArray marks = m_store.Marks().Marks(userId, request.Value("BookId"));
    return Api(1, "success", {{"bookmark", MarkBook::ChangedSince(marks, request.Value("DateTime"))}});
}

// Every mark is answered as stored, with its id, so that the reader learns the ids of the marks it made.
// The answer's time is where the reader's next fetch of the book starts.
QJsonObject ServiceAnswers::AddMarks(const QString &userId, const ServiceRequest &request)
{
    const QJsonArray items = request.JsonBody().value("BookMarkList").toArray();
    // Checked before anything is stored: 100000 marks pass, and 100001 are refused without keeping
    // the first ones.
    if (items.size() > kLargestMarkUpload)
        return Api(-1, kTooManyMarks);
    QJsonArray stored;
    // The items by book, in their order.
    QStringList books;
    // A hash has no order, so the list beside it remembers the books as they first appear. Items
    // A1, B1, A2 give the books A, B and the groups A1, A2 and B1, so each book is handed to the
    // store once.
    QHash<QString, QJsonArray> itemsOfBook;
    for (const QJsonValue &entry : items)
    {
        const QString bookId = entry.toObject().value("BookId").toString();
        if (!itemsOfBook.contains(bookId))
            books.append(bookId);
        itemsOfBook[bookId].append(entry);
    }
    QDateTime changedAt;
    const bool saved = m_store.Marks().Change(
        userId, books,
        [&](const QString &bookId, BookMarks &marks, const QDateTime &now) {
            // Two lists are filled: "stored" answers every uploaded item, while "changed" names to
            // the store only the marks that TakeUpload reports as kept, which are the ones written
            // to its log.
            QJsonArray changed;
            for (const QJsonValue &entry : itemsOfBook.value(bookId))
            {
                QJsonObject kept;
                stored.append(MarkBook::TakeUpload(marks, entry.toObject(), now, &kept));
                if (!kept.isEmpty())
                    changed.append(kept);
            }
            return changed;
        },
        &changedAt);
    // Nothing of a failed upload was kept: the reader must not take its ids or its time.
    if (!saved)
        return Api(-1, kMarksNotSaved);
    // The format drops the milliseconds: a change at 10:15:30.900 is answered as 10:15:30, so the
    // next fetch starts no later than the change itself.
    return Api(1, "success", {{"createtime", changedAt.toString("yyyy-MM-ddThh:mm:ss")}, {"BookMarkList", stored}});
}

// A user the store does not know counts as not in this mode.
bool ServiceAnswers::IsBorrowMode(const QString &userId) const
{
    const auto user = m_store.UserById(userId);
    return user && user->value("mode").toString() == "borrow";
}

bool ServiceAnswers::HasLoan(const QString &userId, const QString &bookId) const
{
    const QJsonObject loan = m_store.UserState(userId).value("loans").toObject().value(bookId).toObject();
    // A loan that has run out stays in the state until it is returned or replaced, so finding one
    // is not enough. Zero hours left is the loan's last hour and still counts.
    return !loan.isEmpty() && HoursLeft(loan) >= 0;
}

// The one rule for the right to read, shared by downloads, the reading rules, the book list and
// the web pages: free books need no loan, others need a running one.
bool ServiceAnswers::MayRead(const QString &userId, const QJsonObject &book) const
{
    return book.value("free").toBool() || HasLoan(userId, book.value("bookid").toString());
}

QString ServiceAnswers::CoverUrl(const QJsonObject &book) const
{
    // The "cover" member only tells whether there is a cover; the address is made from the book's
    // id. An empty result means no cover, and the web pages then leave the image out.
    return book.value("cover").toString().isEmpty() ? QString()
                                                    : m_baseUrl + "/covers/" + book.value("bookid").toString() + ".jpg";
}

// A book with fileType 1 gets its address in "qvbfurl", with a checksum, and any other in
// "bookurl"; the member that does not apply stays empty, so the reader can tell the two kinds
// apart.
QJsonObject ServiceAnswers::BookAddresses(const QJsonObject &book) const
{
    const bool qvbf = book.value("fileType").toInt() == 1;
    const QString address = m_baseUrl + "/files/" + book.value("bookid").toString();
    QString md5;
    if (qvbf)
    {
        // Each call reads the whole file again to get its checksum, in pieces rather than all into
        // memory. If the file cannot be opened, the checksum stays empty and the address is still
        // answered.
        QFile file(m_store.FilesFolder() + "/" + book.value("file").toString());
        if (file.open(QIODevice::ReadOnly))
        {
            QCryptographicHash hash(QCryptographicHash::Md5);
            hash.addData(&file);
            md5 = QString::fromLatin1(hash.result().toHex());
        }
    }
    return QJsonObject{{"totalpage", book.value("totalpage").toString()},
                       {"bookurl", qvbf ? QString() : address},
                       {"qvbfurl", qvbf ? address : QString()},
                       {"streamingReadFlag", qvbf},
                       {"qvbfmd5", md5},
                       {"pda", false},
                       {"gwatermarkImgUrl", ""},
                       {"FileType", qvbf ? 1 : 0}};
}

QJsonObject ServiceAnswers::BookListEntry(const QString &userId, const QJsonObject &book) const
{
    const QString bookId = book.value("bookid").toString();
    const bool finished =
        m_store.UserState(userId).value("finished").toObject().value(bookId).toObject().value("isfinish").toBool();
    // "ifbuy" tells whether the user may read the book and "ifBorrow" whether a loan is running,
    // so a free book without a loan has true and false. "qvbfflag" is the text "true" or "false",
    // unlike the real booleans beside it.
    QJsonObject data{{"bookid", bookId},
                     {"bookname", book.value("bookname")},
                     {"author", book.value("author")},
                     {"isbn", book.value("isbn")},
                     {"press", book.value("press")},
                     {"publishdate", book.value("publishdate")},
                     {"rank", "0"},
                     {"introduce", book.value("introduce")},
                     {"downloadcount", "0"},
                     {"pic", CoverUrl(book)},
                     {"filesize", book.value("filesize").toString()},
                     {"sjflag", true},
                     {"ifbuy", MayRead(userId, book)},
                     {"recommendationcount", "0"},
                     {"typecode", book.value("typecode")},
                     {"qvbfflag", book.value("fileType").toInt() == 1 ? "true" : "false"},
                     {"iftsbook", false},
                     {"ifBorrow", HasLoan(userId, bookId)},
                     {"ifreadfinish", finished}};
    return QJsonObject{{"pda", false}, {"ebookdata", data}};
}

void ServiceAnswers::AddToShelf(QJsonObject &state, const QString &bookId, const QString &category) const
{
    QJsonArray shelf = state.value("shelf").toArray();
    // A book already on the shelf keeps its entry, with its time and category, so borrowing it
    // again does not move it.
    for (const QJsonValue &entry : shelf)
        if (entry.toObject().value("bookId").toString() == bookId)
            return;
    shelf.append(QJsonObject{{"bookId", bookId}, {"time", NowText()}, {"className", category}});
    state.insert("shelf", shelf);
}

// Changes only the state passed in, so it has to run inside a ChangeUserState callback to be
// saved. Each book has one entry, newest first.
void ServiceAnswers::AddHistory(QJsonObject &state, const QString &bookId) const
{
    QJsonArray history = state.value("history").toArray();
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (int i = history.size() - 1; i >= 0; --i)
        if (history[i].toObject().value("dataid").toString() == bookId)
            history.removeAt(i);
    // The counter is kept in the state instead of being taken from the list's length, which
    // shrinks when entries are removed and would give an id twice. A book opened again moves to
    // the front under a new id.
    const qint64 next = Integer(state.value("nextHistoryId"), 1);
    state.insert("nextHistoryId", next + 1);
    history.prepend(QJsonObject{{"id", QString::number(next)}, {"dataid", bookId}, {"time", NowText()}});
    state.insert("history", history);
}
