/*
 * Answers the shelf interface: the session token names the user, whose stored state holds the
 * arrays "shelf", "categories" and "history" that these methods read and edit. Edits run inside a
 * function handed to ChangeUserState, and when that call returns false the client is told that the
 * change was not saved. JSON arrays and objects are values here, so an edited copy has to be
 * inserted back into the state to count. The shelf list is the exception in form: it is joined
 * from prepared text, not built as a JSON tree.
 */
#include "service/AnswerShapes.h"
#include "service/JsonText.h"
#include "service/ServiceAnswers.h"
#include "service/SessionTokens.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace AnswerShapes;

// The token is checked before the name, so without a valid session even an unknown name gets the
// "not logged in" answer. With one, an unknown name yields an empty object.
QJsonObject ServiceAnswers::ShelfApi(const QString &name, const ServiceRequest &request)
{
    const QString userId = SessionTokens::UserIdOf(request.Token(), m_store.TokenKey());
    if (userId.isEmpty())
        return AnswerShapes::Shelf(-1, kNotLoggedIn);
    if (name == "borrowmode")
        return BorrowMode(userId);
    if (name == "SyncBook")
    {
        const auto book = m_store.Book(request.Value("bookid"));
        // An unknown book is no error: the answer is still a success, with "sjflag" false to show
        // that the library lacks it.
        if (!book)
            return AnswerShapes::Shelf(1, "success", {{"ifbuy", false}, {"sjflag", false}, {"ifborrow", false}, {"iffinish", false}});
        const QString bookId = book->value("bookid").toString();
        // A missing level anywhere in this chain reads as an empty object, so a book without an
        // entry counts as not finished.
        const bool finished =
            m_store.UserState(userId).value("finished").toObject().value(bookId).toObject().value("isfinish").toBool();
        return AnswerShapes::Shelf(1, "success", {{"ifbuy", MayRead(userId, *book)},
                                    {"sjflag", true},
                                    {"ifborrow", HasLoan(userId, bookId)},
                                    {"iffinish", finished}});
    }
    if (name == "BookShelfClassifyEdit")
        return EditCategory(userId, request);
    if (name == "BookShelfClassifyBatchEdit")
        return EditCategories(userId, request);
    if (name == "BookShelfBookEdit")
        return MoveBooks(userId, request);
    if (name == "myread")
        return History(userId, request);
    if (name == "deleteread")
    {
        // These are ids of history records, not of books. Empty pieces are dropped: "3,,7" removes
        // records 3 and 7, and ids that match nothing are ignored.
        const QStringList ids = request.Value("id").split(',', Qt::SkipEmptyParts);
        if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
            QJsonArray kept;
            for (const QJsonValue &entry : state.value("history").toArray())
                if (!ids.contains(entry.toObject().value("id").toString()))
                    kept.append(entry);
            state.insert("history", kept);
        }))
            return AnswerShapes::Shelf(-1, kChangeNotSaved);
        return AnswerShapes::Shelf(1, "success");
    }
    return {};
}

// Each text is deliberately left open, without its closing brace: ShelfList appends the user's own
// "time" and "className" and then closes the object. A member added here therefore appears in
// every user's list.
QHash<QString, QByteArray> ServiceAnswers::ShelfEntryTexts() const
{
    QHash<QString, QByteArray> texts;
    for (const QJsonValue &entry : m_store.Library().value("books").toArray())
    {
        const QString bookId = entry.toObject().value("bookid").toString();
        const auto book = m_store.Book(bookId);
        // When an id occurs twice in the library, the first occurrence makes the entry and later
        // ones are skipped.
        if (!book || texts.contains(bookId))
            continue;
        QByteArray text = "{";
        JsonText::AppendMember(text, "bookId", book->value("bookid"));
        JsonText::AppendMember(text, "fileType", book->value("fileType").toInt());
        JsonText::AppendMember(text, "filesize", book->value("filesize").toString());
        JsonText::AppendMember(text, "title", book->value("bookname"));
        JsonText::AppendMember(text, "cover", CoverUrl(*book));
        JsonText::AppendMember(text, "author", book->value("author"));
        JsonText::AppendMember(text, "press", book->value("press"));
        texts.insert(bookId, text);
    }
    return texts;
}

QByteArray ServiceAnswers::ShelfList(const ServiceRequest &request) const
{
    const QString userId = SessionTokens::UserIdOf(request.Token(), m_store.TokenKey());
    if (userId.isEmpty())
        return QJsonDocument(AnswerShapes::Shelf(-1, kNotLoggedIn)).toJson(QJsonDocument::Compact);
    // Written as text, each book's own part made once: built as a tree of values per request, a list of
    // 5,000 books took the service longer than the reader takes to show its first screen. The shape is
    // AnswerShapes::Shelf's, its value holding the list and its count.
    QByteArray answer = R"({"rc":1,"text":"success","msg":"success","out":[{"value":{"dolist":[)";
    const QJsonArray shelf = m_store.UserState(userId).value("shelf").toArray();
    // Counts the entries written, not those visited, and drives both the commas and the final
    // "rc". With three shelf items of which the middle one has no prepared text, the answer holds
    // two objects, one comma and "rc":2.
    int listed = 0;
    for (const QJsonValue &entry : shelf)
    {
        const QJsonObject item = entry.toObject();
        const auto text = m_shelfEntryTexts.constFind(item.value("bookId").toString());
        if (text == m_shelfEntryTexts.constEnd())
            continue;
        if (listed++ > 0)
            answer.append(',');
        answer.append(*text);
        JsonText::AppendMember(answer, "time", item.value("time"));
        // The conversion to a string makes a missing category an empty string, whereas "time" is
        // passed on just as it is stored.
        JsonText::AppendMember(answer, "className", item.value("className").toString());
        answer.append('}');
    }
    // The brackets close, in order, the list, the "value" object, its wrapper, the "out" array and
    // the answer; they must match the opening text above.
    answer.append(R"(],"rc":)").append(QByteArray::number(listed)).append("}}]}");
    return answer;
}

namespace
{

// Category operation codes: 0 create, 1 rename, 2 delete. Books of a deleted category stay on the shelf
// without category.
void ApplyCategoryOperation(QJsonObject &state, int operation, const QString &oldName, const QString &newName)
{
    // Both arrays are copies, changed below and written back at the end. An operation that fits
    // none of the branches writes them back unchanged.
    QJsonArray categories = state.value("categories").toArray();
    QJsonArray shelf = state.value("shelf").toArray();
    // Captures the shelf by reference so that its edits reach the copy written back below. An
    // element cannot be edited in place through toObject(), hence the step of taking it out,
    // changing it and storing it again.
    auto renameBooks = [&shelf](const QString &from, const QString &to) {
        for (int i = 0; i < shelf.size(); ++i)
        {
            QJsonObject item = shelf[i].toObject();
            if (item.value("className").toString() == from)
            {
                item.insert("className", to);
                shelf[i] = item;
            }
        }
    };
    // Creating a category with an empty name or one already in the list changes nothing.
    if (operation == 0 && !newName.isEmpty() && !categories.contains(newName))
        categories.append(newName);
    else if (operation == 1 && !newName.isEmpty())
    {
        // The new name takes the old one's place, so the order of the categories is kept. The
        // books carry the category by name, not by reference, and have to be renamed along with
        // it.
        for (int i = 0; i < categories.size(); ++i)
            if (categories[i].toString() == oldName)
                categories[i] = newName;
        renameBooks(oldName, newName);
    }
    else if (operation == 2)
    {
        // Runs backwards because removeAt moves the later elements down. Deleting "A" from
        // ["A","A","B"] removes index 1, then index 0; a forward loop would step over the second
        // "A".
        for (int i = categories.size() - 1; i >= 0; --i)
            if (categories[i].toString() == oldName)
                categories.removeAt(i);
        renameBooks(oldName, QString());
    }
    state.insert("categories", categories);
    state.insert("shelf", shelf);
}

} // namespace

QJsonObject ServiceAnswers::EditCategory(const QString &userId, const ServiceRequest &request)
{
    // For missing or non-numeric text toInt returns 0, which is the code for creating; only this
    // flag tells the two apart.
    bool known = false;
    const int operation = request.Value("operateType").toInt(&known);
    if (!known || operation < 0 || operation > 2)
        return AnswerShapes::Shelf(-1, "未知操作");
    if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
        // The reader sends these names as raw GBK bytes.
        ApplyCategoryOperation(state, operation, request.GbkQueryValue("oldBookShelfClassName"),
                               request.GbkQueryValue("newBookShelfClassName"));
    }))
        return AnswerShapes::Shelf(-1, kChangeNotSaved);
    return AnswerShapes::Shelf(1, "success");
}

// The whole list is applied in one change of the state and in its given order, so later operations
// see the results of earlier ones: creating "A" and then renaming "A" to "B" leaves "B". Text that
// is no JSON array gives an empty list, which leaves the categories and the shelf as they are.
QJsonObject ServiceAnswers::EditCategories(const QString &userId, const ServiceRequest &request)
{
    const QJsonArray list = QJsonDocument::fromJson(request.Value("lists").toUtf8()).array();
    if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
        for (const QJsonValue &entry : list)
        {
            const QJsonObject item = entry.toObject();
            // Going through QVariant accepts the code both as a number and as text, 2 as well as
            // "2". A code other than 0, 1 or 2 has no effect, and the rest of the list still runs.
            const int operation = item.value("operateType").toVariant().toInt();
            ApplyCategoryOperation(state, operation, item.value("oldBookShelfClassName").toString(),
                                   item.value("newBookShelfClassName").toString());
        }
    }))
        return AnswerShapes::Shelf(-1, kChangeNotSaved);
    return AnswerShapes::Shelf(1, "success");
}

QJsonObject ServiceAnswers::MoveBooks(const QString &userId, const ServiceRequest &request)
{
    const QJsonArray list = QJsonDocument::fromJson(request.Value("lists").toUtf8()).array();
    if (!m_store.ChangeUserState(userId, [&](QJsonObject &state) {
        for (const QJsonValue &entry : list)
        {
            const QJsonObject item = entry.toObject();
            const QString bookId = item.value("bookId").toString();
            // A book the library does not have is passed over; the other books of the request are
            // still moved.
            if (!m_store.Book(bookId))
                continue;
            const QString category = item.value("newBookShelfClassName").toString();
            AddToShelf(state, bookId, category);
            // Read only after AddToShelf has worked on the state: a copy taken earlier would
            // overwrite its changes at the insert below. The loop then sets the category on the
            // book's entry whether or not it was on the shelf before.
            QJsonArray shelf = state.value("shelf").toArray();
            for (int i = 0; i < shelf.size(); ++i)
            {
                QJsonObject book = shelf[i].toObject();
                if (book.value("bookId").toString() == bookId)
                {
                    book.insert("className", category);
                    shelf[i] = book;
                }
            }
            state.insert("shelf", shelf);
        }
    }))
        return AnswerShapes::Shelf(-1, kChangeNotSaved);
    return AnswerShapes::Shelf(1, "移动成功");
}

QJsonObject ServiceAnswers::History(const QString &userId, const ServiceRequest &request)
{
    // A missing or non-numeric size reads as 0 and becomes 1, and 500 becomes 100. The page number
    // starts at 1, and smaller values are raised to it.
    const int pageSize = qBound(1, request.Value("ps").toInt(), 100);
    const int page = qMax(1, request.Value("pn").toInt());
    const QString word = request.Value("word");
    const QJsonObject state = m_store.UserState(userId);
    QJsonArray matching;
    for (const QJsonValue &entry : state.value("history").toArray())
    {
        const QJsonObject record = entry.toObject();
        const auto book = m_store.Book(record.value("dataid").toString());
        // Records whose book is gone from the library are left out before paging, so they neither
        // count nor leave gaps in a page. An empty search word matches every title.
        if (!book || (!word.isEmpty() && !book->value("bookname").toString().contains(word, Qt::CaseInsensitive)))
            continue;
        bool onShelf = false;
        // Compared as JSON values, so the two ids must agree in type as well as in content. The
        // result goes out as "ifbuy", which here means that the book is on the shelf; in SyncBook
        // the same name tells whether the user may read it.
        for (const QJsonValue &item : state.value("shelf").toArray())
            onShelf = onShelf || item.toObject().value("bookId") == book->value("bookid");
        matching.append(QJsonObject{{"id", record.value("id")},
                                    {"dataid", book->value("bookid")},
                                    {"bookid", book->value("bookid")},
                                    {"userid", userId},
                                    {"title", book->value("bookname")},
                                    {"author", book->value("author")},
                                    {"publisher", book->value("press")},
                                    {"pubdate", book->value("publishdate")},
                                    {"filesize", book->value("filesize").toString()},
                                    {"cover", CoverUrl(*book)},
                                    {"time", record.value("time")},
                                    {"ifbuy", onShelf},
                                    {"dropoff", false}});
    }
    QJsonArray pageRecords;
    // With 25 matches and 10 per page, page 3 covers indexes 20 to 24, and page 4 starts at 30 and
    // stays empty. In the answer "rc" is then the total of 25, while "ps" is the number of records
    // on this page, not the size asked for.
    for (int i = (page - 1) * pageSize; i < matching.size() && i < page * pageSize; ++i)
        pageRecords.append(matching[i]);
    return AnswerShapes::Shelf(1, "success", {{"rc", matching.size()}, {"ps", pageRecords.size()}, {"dolist", pageRecords}});
}

QJsonObject ServiceAnswers::BorrowMode(const QString &userId)
{
    const auto user = m_store.UserById(userId);
    // A token can be valid and still name a user the store does not have; that is answered like a
    // missing login.
    if (!user)
        return Account(-1, kNotLoggedIn);
    // A user record without these fields gets the mode "borrow" and 1 for both types. Unlike the
    // other shelf answers this one has the account shape, where success is 0 and not 1.
    const QJsonObject value{{"mode", user->value("mode").toString("borrow")},
                            {"oldinterfaceurl", ""},
                            {"usertype", user->value("usertype").toInt(1)},
                            {"type", user->value("type").toInt(1)},
                            {"pinstruid", user->value("cusid").toString()},
                            {"pdaEnable", false},
                            {"pcweburl", m_baseUrl + "/web/"},
                            {"coin", QJsonObject{{"coinEnable", false}, {"sum", 0}, {"used", 0}}}};
    return Account(0, "success", QJsonArray{QJsonObject{{"value", value}}});
}
