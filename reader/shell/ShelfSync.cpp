#include "reader/shell/ShelfSync.h"

#include "reader/data/ShelfBook.h"

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/data/FileLog.h"
#include "reader/data/ShelfOrder.h"

#include <algorithm>

namespace
{

const QString kLogTag = QStringLiteral("shelfsync");

bool readsAsInteger(const QVariant &value, int &number)
{
    bool ok = false;
    number = value.toString().trimmed().toInt(&ok);
    if (!ok && value.userType() != QMetaType::QString && value.canConvert<int>())
    {
        number = value.toInt(&ok);
    }
    return ok;
}

} // namespace

ShelfSync::ShelfSync(DefaultShelf &shelf, const QString &programFolder, const QString &userId)
    : m_shelf(shelf), m_programFolder(programFolder), m_userId(userId)
{
}

ShelfSyncOutcome ShelfSync::apply(const QByteArray &answer)
{
    ShelfSyncOutcome outcome;
    const QVariant parsed = parseJson(answer);
    if (parsed.userType() != QMetaType::QVariantMap)
    {
        FileLog::write(kLogTag, "shelf list answer does not parse; shelf left unchanged");
        return outcome;
    }
    return apply(parsed.toMap());
}

ShelfSyncOutcome ShelfSync::apply(const QVariantMap &root)
{
    ShelfSyncOutcome outcome;
    if (root.isEmpty())
    {
        FileLog::write(kLogTag, "empty shelf list answer; shelf left unchanged");
        return outcome;
    }
    int status = -1;
    if (!readsAsInteger(root.value(QStringLiteral("rc")), status) || (status != 0 && status != 1))
    {
        outcome.kind = ShelfSyncOutcome::Kind::Ignored;
        return outcome;
    }
    const QVariantList out = root.value(QStringLiteral("out")).toList();
    if (out.isEmpty())
    {
        outcome.kind = ShelfSyncOutcome::Kind::NoList;
        return outcome;
    }
    const QVariantMap value = out.first().toMap().value(QStringLiteral("value")).toMap();
    int count = 0;
    readsAsInteger(value.value(QStringLiteral("rc")), count);
    const QVariantList books = value.value(QStringLiteral("dolist")).toList();
    outcome.kind = ShelfSyncOutcome::Kind::Merged;

    CategoryMap categories;
    // Skipped entries keep their local records: the removal below must not take a book the list names.
    QStringList keptTexts;
    if (count <= 0)
    {
        outcome.emptyShelf = true;
        m_shelf.removeMissingBooks(categories, m_userId);
        return outcome;
    }
    const bool keepLocalCategory = m_shelf.version().isEmpty();
    // One pass over the shelf instead of one search per listed book; the first match wins, as a search.
    m_records.clear();
    for (int position = m_shelf.bookCount() - 1; position >= 0; --position)
    {
        const QDomNamedNodeMap record = m_shelf.bookAt(position);
        const ShelfBook book = ShelfBook::fromAttributes(record, ShelfBook::Read::Listing);
        if (book.userId.isEmpty() || book.userId == m_userId)
            m_records.insert(book.bookId, record);
    }
    m_indexed = true;
    for (int entry = 0; entry < count && entry < books.size(); ++entry)
    {
        const QVariantMap book = books[entry].toMap();
        const QString bookId = book.value(QStringLiteral("bookId")).toString();
        if (!mergeServerBook(book, categories, keepLocalCategory))
        {
            outcome.skipped.append(bookId.isEmpty() ? QStringLiteral("#%1").arg(entry) : bookId);
            if (!bookId.isEmpty())
                keptTexts.append(QString::fromUtf8(serializeJson(QVariantMap{{"bookId", bookId}})));
            continue;
        }
        outcome.listedIds.append(bookId);
    }
    CategoryMap listed = categories;
    if (!keptTexts.isEmpty())
        listed.insert(QString(), keptTexts);
    m_indexed = false;
    m_records.clear();
    m_shelf.removeMissingBooks(listed, m_userId);
    outcome.moves = pushLocalCategories(categories);
    outcome.suppressMoveTip = keepLocalCategory && !outcome.moves.isEmpty();
    return outcome;
}

ShelfContent ShelfSync::firstScreen(const QVariantMap &root, int sortMode, int count) const
{
    const QVariantMap value =
        root.value(QStringLiteral("out")).toList().value(0).toMap().value(QStringLiteral("value")).toMap();
    int listed = 0;
    readsAsInteger(value.value(QStringLiteral("rc")), listed);
    const QVariantList books = value.value(QStringLiteral("dolist")).toList();
    listed = std::min<int>(listed, books.size());
    if (listed <= count)
        return {};
    // New books have no reading time: the shelf orders them by their addition time and their ids.
    QVector<QVariantMap> entries;
    entries.reserve(listed);
    for (int entry = 0; entry < listed; ++entry)
        entries.append(books[entry].toMap());
    const std::vector<int> order = shelfOrder(
        listed, sortMode,
        [&entries, this](int entry, const QString &name) {
            if (name == QLatin1String("addtime"))
                return entries[entry].value(QStringLiteral("time")).toString();
            return name == QLatin1String("userid") ? m_userId : QString();
        },
        [&entries](int entry) { return entries[entry].value(QStringLiteral("bookId")).toString().trimmed(); });
    DefaultShelf made;
    ShelfSync merge(made, m_programFolder, m_userId);
    merge.setPageCategory(m_pageCategory);
    CategoryMap categories;
    for (size_t at = 0; at < order.size() && made.bookCount() < count; ++at)
        merge.mergeServerBook(entries[order[at]], categories, true);
    ShelfContent content;
    content.classifies = made.classifies();
    content.keys = made.bookKeys();
    for (int position = 0; position < made.bookCount(); ++position)
        content.books.append(made.bookAt(position));
    content.sortMode = sortMode;
    return content;
}

bool ShelfSync::mergeServerBook(const QVariantMap &book, CategoryMap &categories, bool keepLocalCategory)
{
    const QString bookId = book.value(QStringLiteral("bookId")).toString().trimmed();
    const QString className = book.value(QStringLiteral("className")).toString();
    int fileType = 0;
    const QVariant fileTypeValue = book.value(QStringLiteral("fileType"));
    const bool fileTypeOk = fileTypeValue.isNull() || readsAsInteger(fileTypeValue, fileType);
    if (!DataFolder::isSafeName(bookId) || !fileTypeOk || fileType < 0 ||
        (!isNoClassName(className) && !isAcceptableCategory(className)))
    {
        FileLog::write(kLogTag, "skipped a listed book with unusable values: id \"" + bookId.left(80).toUtf8() +
                                    "\", class \"" + className.left(80).toUtf8() + "\"");
        return false;
    }
    const QString path = serviceBookPath(m_programFolder, m_userId, bookId, fileType);
    if (path.isEmpty())
    {
        FileLog::write(kLogTag, "skipped a listed book: the user id cannot name a folder");
        return false;
    }
    QString time = book.value(QStringLiteral("time")).toString();
    time.replace(QLatin1Char('/'), QLatin1Char('-'));

    QDomNamedNodeMap record = m_indexed ? m_records.value(bookId)
                                        : m_shelf.findBook(QStringLiteral("userid"), m_userId, QStringLiteral("bookid"), bookId);
    QMap<QString, QString> attributes;
    if (record.isEmpty())
    {
        NewShelfRecord fresh;
        fresh.filePath = path;
        fresh.cover = book.value(QStringLiteral("cover")).toString();
        fresh.name = book.value(QStringLiteral("title")).toString();
        fresh.fileSize = book.value(QStringLiteral("filesize")).toString();
        fresh.category = m_pageCategory;
        fresh.userId = m_userId;
        record = makeShelfRecord(fresh);
        m_shelf.addBook(record, bookId);
        if (m_indexed)
            m_records.insert(bookId, record);
        attributes = {{"bookid", bookId},
                      {"addtime", time},
                      {"userid", m_userId},
                      {"author", book.value(QStringLiteral("author")).toString()},
                      {"publisher", book.value(QStringLiteral("press")).toString()},
                      {"qvbfflag", fileType != 0 ? QStringLiteral("true") : QStringLiteral("false")},
                      {"filetype", QString::number(fileType)},
                      {"download", QStringLiteral("0")},
                      {"complete", QString()},
                      {"readenable", QString()}};
    }
    const QString local = ShelfBook::fromAttributes(record).classify;
    const QString category =
        mergedCategory(className, local == DefaultShelf::kUnclassified ? QString() : local, keepLocalCategory);
    attributes.insert(QStringLiteral("classify"), category);
    m_shelf.setAttributes(record, attributes);
    m_shelf.mergeClassify(category, time);
    categories[category].append(QString::fromUtf8(serializeJson(book)));
    return true;
}

QVariantList ShelfSync::pushLocalCategories(const CategoryMap &categories)
{
    QVariantList moves;
    for (auto category = categories.cbegin(); category != categories.cend(); ++category)
    {
        for (const QString &text : category.value())
        {
            const QVariantMap book = parseJson(text).toMap();
            const QString className = book.value(QStringLiteral("className")).toString();
            const bool agrees = (category.key() == DefaultShelf::kUnclassified &&
                                 (className.isEmpty() || className == QStringLiteral("书架"))) ||
                                category.key() == className;
            if (!agrees)
                moves.append(QVariantMap{{"oldBookShelfClassName", className},
                                         {"newBookShelfClassName", category.key()},
                                         {"bookId", book.value(QStringLiteral("bookId")).toString()}});
        }
    }
    return moves;
}
