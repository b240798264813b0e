// Book information of the main window: the requests about one book (buttons, reading position,
// catalogue, page count, reading rules, synchronisation), the shelf's book-information refresh, the
// book folder with its catalogue file, and the loan times of the shelf's borrowed books.
#include "reader/shell/MainWindow.h"

#include "reader/data/DataFolder.h"
#include "reader/data/Json.h"
#include "reader/shell/BookFiles.h"
#include "reader/shell/ResponseRules.h"
#include "reader/data/FileLog.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"

void MainWindow::requestBookButton(const QString &bookId)
{
    send(ServiceRequests::BookButton, ShelfRequests::bookButtonBody(bookId, ReaderSettings::current().appVersion(), connectionStateText(),
                                              QString::fromUtf8(token())), &MainWindow::onBookButtonAnswer);
}

void MainWindow::requestCatalogue(const QString &bookId)
{
    if (!isOnline())
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                       QStringLiteral("网络连接已中断，请联网后再下载"));
        return;
    }
    // The answer does not name its book: the request's context does.
    const QByteArray body = ShelfRequests::catalogueBody(bookId);
    send(ServiceRequests::Catalogue, body, &MainWindow::onCatalogueAnswer, ServiceRequest::catalogueBookId(body));
}

void MainWindow::requestRoleInfo(const QString &bookId)
{
    send(ServiceRequests::RoleInfo, ShelfRequests::roleInfoBody(bookId), &MainWindow::onRoleInfoAnswer);
}

void MainWindow::requestReadRule(const QString &bookId)
{
    send(ServiceRequests::ReadRule, ShelfRequests::readRuleBody(bookId, QString::fromUtf8(token())), &MainWindow::onReadRule);
}

void MainWindow::syncBook(const QString &bookId)
{
    m_requestForOpenBook = false;
    if (!m_syncedBooks.contains(bookId))
    {
        m_syncedBooks.append(bookId);
        send(ServiceRequests::SyncBook, ShelfRequests::syncBookBody(bookId), &MainWindow::onBookSyncAnswer);
        m_syncBookId = bookId;
    }
    if (isNotBorrowMode())
        startReading();
    else
        requestReadRule(bookId);
}

QString MainWindow::bookFolder(const QString &bookId) const
{
    return ::bookFolder(DataFolder::current().root(), userId(), !token().isEmpty(), bookId);
}

ServiceBookInfo MainWindow::parseBookListEntry(const QVariantList &list, int index)
{
    const ServiceBookInfo info = ServiceBookInfo::fromEntry(list.value(index).toMap());
    m_serviceBooks.append(info);
    return info;
}

void MainWindow::parseBookOperation(const QVariantMap &answer)
{
    m_bookOperation = BookOperation::fromAnswer(answer);
}

void MainWindow::requestExpireTimes(const QStringList &bookIds)
{
    m_expiryList = bookIds;
    send(ServiceRequests::ExpireTimes, ShelfRequests::bookListBody(QString::fromUtf8(token()), bookIds), &MainWindow::onExpireTimes);
}

void MainWindow::onExpireTimes(const ServiceAnswer &reply)
{
    m_shelfController->expireTimesAnswered(reply, m_expiryList, userId(), !isNotBorrowMode());
}

void MainWindow::onCatalogueAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    if (!answer.value("resultentity").toMap().isEmpty())
        return;
    const QString bookId = QString::fromUtf8(reply.context);
    const QString folder = bookFolder(bookId);
    if (folder.isEmpty())
    {
        FileLog::write("10009", "catalogue of a book whose id cannot name a folder skipped");
        return;
    }
    writeCatalogueFile(folder, bookId, serializeJson(answer.value("cataloglist").toList()));
}

void MainWindow::onRoleInfoAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    setBookAttribute(currentBookId(), "totalpagecount", answer.value("totalpage").toString());
}

void MainWindow::onBookButtonAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    const bool whole = answer.value("detaildata").toMap().value("buyoutflag").toBool();
    setBookAttribute(currentBookId(), "fullbook", whole ? "true" : "false");
}

void MainWindow::onBookSyncAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    const int status = reply.status;
    if (status != 0 && status != 1)
    {
        m_syncBookId.clear();
        return;
    }
    const QVariantMap value = answer.value("out").toList().value(0).toMap().value("value").toMap();
    const bool onSale = value.value("sjflag").toBool();
    const bool bought = value.value("ifbuy").toBool();
    const QString bookId = m_syncBookId.isEmpty() ? currentBookId() : m_syncBookId;
    if (!onSale && !bought && isWithdrawnBoxOpen())
    {
        setBookAttribute(bookId, "readenable", "false");
        m_openingBookId.reset();
    }
    else if (!onSale && !bought)
    {
        bool answered = false;
        const bool remove = askQuestion(this, QMessageBox::Information, QStringLiteral("下架"),
                                        QStringLiteral("该图书已下架，不可再阅读，是否进行本地删除？"),
                                        QStringLiteral("是"), QStringLiteral("否"), &answered);
        const QDomNamedNodeMap book = m_shelf.findBook("bookid", bookId, "userid", userId());
        if (remove && !book.isEmpty())
        {
            on_bookDelete_slot(attributeValue(book, "filepath"), bookId, true);
        }
        else
        {
            setBookAttribute(bookId, "readenable", "false");
            on_reloadShelf_slot(m_shelfList ? m_shelfList->classifyName() : QStringLiteral("全部分类"));
        }
        m_openingBookId.reset();
    }
    else
    {
        setBookAttribute(bookId, "complete", value.value("iffinish").toBool() ? "true" : "false");
        setBookAttribute(bookId, "readenable", "true");
    }
    m_syncBookId.clear();
}

void MainWindow::onBookListAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    if (!m_fullShelfSync)
    {
        addListedBook(answer);
        return;
    }
    m_serviceBooks.clear();
    m_expiryList.clear();
    const QVariantList entries = answer.value("booklist").toList();
    QStringList expiryIds;
    for (int index = 0; index < entries.size(); ++index)
    {
        const ServiceBookInfo info = parseBookListEntry(entries, index);
        const int position = m_shelf.indexOfBook(userId(), info.bookId);
        if (position < 0)
            continue;
        const QDomNamedNodeMap book = m_shelf.bookAt(position);
        QMap<QString, QString> attributes{{"complete", info.ifReadFinish ? "true" : "false"},
                                          {"readenable", info.readEnable() ? "true" : "false"},
                                          {"showfreepda", entries[index].toMap().value("pda").toString().trimmed()},
                                          {"author", info.author},
                                          {"booknameori", info.bookName},
                                          {"publisher", info.press}};
        if (!isNotBorrowMode() && attributeValue(book, "local") != QLatin1String("true") &&
            attributes.value("readenable") != QLatin1String("false") && info.ifBorrow)
        {
            attributes.insert("returned", "false");
            expiryIds.append(info.bookId);
            m_expiryList.append(info.bookId);
        }
        m_shelf.setAttributes(book, attributes);
    }
    m_shelf.save();
    if (!expiryIds.isEmpty())
    {
        requestExpireTimes(expiryIds);
        return;
    }
    deleteWaitBox();
    const QString shown = m_shelfList ? m_shelfList->classifyName() : QString();
    on_reloadShelf_slot(shown.isEmpty() ? QStringLiteral("全部分类") : shown);
}

void MainWindow::addListedBook(const QVariantMap &answer)
{
    const QVariantList entries = answer.value("booklist").toList();
    if (entries.isEmpty())
        return;
    m_serviceBooks.clear();
    const ServiceBookInfo info = parseBookListEntry(entries, 0);
    const QString bookId = info.bookId.trimmed();
    const DownloadInfo &download = m_bookOperation.download;
    const int fileType = !download.streamingReadFlag ? 0 : download.fileType == 2 ? 2 : 1;
    const QString path = serviceBookPath(DataFolder::current().root(), userId(), bookId, fileType);
    if (path.isEmpty())
    {
        FileLog::write("10012", "listed book skipped: its id cannot name a file");
        return;
    }
    QString category;
    const int index = m_shelf.indexOfBook(userId(), bookId);
    if (index >= 0)
    {
        category = attributeValue(m_shelf.bookAt(index), "classify");
        m_shelf.removeBookAt(index);
    }
    else if (m_shelfList)
    {
        category = m_shelfList->classifyName();
    }
    if (download.fileType == 2 && m_downloadRequested)
        m_downloadRequested = false;

    NewShelfRecord fresh;
    fresh.filePath = path;
    fresh.cover = info.pic;
    fresh.name = info.bookName;
    fresh.fileSize = info.fileSize.isEmpty() ? QStringLiteral("0Byte") : info.fileSize;
    fresh.category = m_shelfList ? m_shelfList->classifyName() : QString();
    fresh.userId = userId();
    fresh.rules = ruleAttributes(m_bookOperation, m_editCondition);
    fresh.info = info;
    const QDomNamedNodeMap record = makeShelfRecord(fresh);
    if (index >= 0)
    {
        m_shelf.insertBook(record, index);
    }
    else
    {
        m_shelf.addBook(record, bookId);
        m_shelf.save();
    }

    if (info.readEnable())
    {
        m_shelfController->setHistoryAction(bookId, QStringLiteral("阅读"));
    }
    else
    {
        m_downloadRequested = false;
    }
    const bool ownCategory =
        !category.isEmpty() && category != DefaultShelf::kUnclassified && category != QStringLiteral("全部分类");
    if (ownCategory)
        setBookAttribute(bookId, "classify", category);
    if (m_shelfPage)
        m_shelfPage->refreshBook(false, bookId, record);
    m_operationPending = false;
    m_shelfController->awaitAddedBookMove();

    requestBookButton(bookId);
    if (!isNotBorrowMode())
        requestExpireTimes({bookId});
    if (!download.streamingReadFlag)
        requestCatalogue(bookId);
    sendBookMoves(QString(), ownCategory ? category : QStringLiteral("书架"), {bookId});
}
