/*
 * Connects the shelf document, its list view, the reading-history page and the service. User
 * actions change the shelf and then ask for a reload by signal; requests leave through send and
 * their answers come back to a member function. A list from the service may be merging in slices,
 * held in m_merge, while the window stays usable. So search, sorting, importing, moving, category
 * edits and new answers about the shelf call finishMerge before they do their own work.
 */
#include "reader/shell/ShelfController.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/FileLog.h"
#include "reader/data/Json.h"
#include "reader/shell/PaintThenRun.h"
#include "reader/shell/ResponseRules.h"
#include "reader/shell/ServiceAnswer.h"
#include "reader/shell/ShelfActions.h"
#include "reader/shell/ShelfListAnswer.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfSync.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfBookMenu.h"
#include "reader/view/ShelfList.h"

#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace
{

// The list's title when it is not narrowed to one category. Handlers compare with it to decide
// whether a change affects which books are shown.
const QString kAll = QStringLiteral("全部分类");

} // namespace

// One list on its way into the shelf. The shared pointer keeps the answer alive between slices,
// and begun tells finishMerge whether the start is still to be made.
struct ShelfController::ListMerge
{
    std::shared_ptr<const ShelfListAnswer> list;
    ShelfSync sync;
    bool begun = false;
};

// m_shelf refers to the object m_ownShelf owns, so m_ownShelf has to stay declared before it:
// members are initialised in the order of declaration.
ShelfController::ShelfController(QObject *parent)
    : QObject(parent), m_ownShelf(std::make_unique<DefaultShelf>()), m_shelf(*m_ownShelf)
{
    // Single shot, because mergeSlice starts the timer again only while books are left.
    m_mergeTurn.setSingleShot(true);
    connect(&m_mergeTurn, &QTimer::timeout, this, &ShelfController::mergeSlice);
}

// The shelf belongs to the caller here and must outlive the controller; m_ownShelf stays empty.
ShelfController::ShelfController(DefaultShelf &shelf, QStackedWidget *stack, QObject *parent)
    : QObject(parent), m_shelf(shelf), m_stack(stack)
{
    m_mergeTurn.setSingleShot(true);
    connect(&m_mergeTurn, &QTimer::timeout, this, &ShelfController::mergeSlice);
}

// Defined here, where ListMerge and ShelfActions are complete types, as the unique pointers need
// to delete them.
ShelfController::~ShelfController() = default;

void ShelfController::setPages(QStackedWidget *stack)
{
    m_stack = stack;
}

void ShelfController::attachShelf(ShelfList *list, ShelfPage *page, const QString &dataRoot)
{
    m_list = list;
    m_page = page;
    // The actions keep references to the shelf and to this page, so they are made anew for each
    // page attached.
    m_actions = std::make_unique<ShelfActions>(m_shelf, *page, dataRoot);
    connect(list, &ShelfList::signal_sortBook, this, &ShelfController::sortBooks);
}

void ShelfController::search(const QString &text)
{
    finishMerge();
    m_searchText = text;
    if (!m_list)
        return;
    m_list->hideAllItems();
    emit signal_reloadWanted(m_list->classifyName(), true);
}

void ShelfController::sortBooks(int mode)
{
    finishMerge();
    if (!m_list || !m_page)
        return;
    m_page->sortBooks(mode);
    m_list->clearItems();
    emit signal_reloadWanted(m_list->classifyName(), false);
}

void ShelfController::importFile(QWidget *parent, int categoryIndex)
{
    finishMerge();
    if (!m_actions)
        return;
    m_shelf.load();
    FilePrompt prompt;
    prompt.parent = parent;
    prompt.caption = QStringLiteral("导入本地 PDF 文件");
    prompt.folder = importFolder(m_lastImportFolder);
    prompt.filter = QStringLiteral("PDF (*.pdf)");
    const QStringList chosen = ReaderPrompter::current().chooseFiles(prompt);
    if (chosen.isEmpty())
        return;
    // Remembered as soon as files are chosen, even if none of them can be imported.
    m_lastImportFolder = QFileInfo(chosen.first()).absolutePath();
    const QStringList imported = m_actions->importPdfs(chosen, categoryIndex);
    if (imported.isEmpty())
        return;
    // A book without a category is on the shelf only: the tree has no entry "未分类" to name.
    const QString category = categoryIndex >= 0 ? m_shelf.classifyName(categoryIndex) : QString();
    // Only the last title is named, however many books came in.
    emit signal_tip(category.isEmpty() ? QStringLiteral("《%1》已导入到书架").arg(imported.last())
                                       : QStringLiteral("《%1》已导入到分类“%2”").arg(imported.last(), category));
}

QString ShelfController::importFolder(const QString &lastFolder)
{
    // A folder that does not exist would reach the file dialog as a file name to preselect.
    for (const QString &folder : {lastFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    // Reached when neither folder exists, for example on a first import on a machine without a
    // documents folder.
    return QDir::homePath();
}

void ShelfController::moveBooks(int categoryIndex, const QString &path)
{
    finishMerge();
    if (!m_actions || !m_list)
        return;
    QStringList paths, ids;
    collectCheckedBooks(paths, ids, path, QString());
    const QStringList moved = m_actions->moveBooks(paths, categoryIndex);
    if (!moved.isEmpty())
        emit signal_booksMoved(QString(),
                               categoryIndex == kUnclassifiedIndex ? QStringLiteral("书架") : m_shelf.classifyName(categoryIndex),
                               moved);
    // With all categories shown a move does not change which books are listed, so the list is left
    // alone.
    if (m_list->classifyName() != kAll)
    {
        m_list->hideAllItems();
        emit signal_reloadWanted(m_list->classifyName(), true);
    }
}

void ShelfController::classifyEdited(int type, const QString &oldName, const QString &newName)
{
    finishMerge();
    emit signal_classifyChanged(type, oldName, newName);
    const QString shown = m_list ? m_list->classifyName() : kAll;
    // After an addition or a renaming the shown category is loaded again. After a removal the
    // shown category may be the one that went, so the view returns to all categories; if it is
    // there already, only the file is read again.
    if (type == 0 || type == 1)
        emit signal_reloadWanted(shown, true);
    else if (shown != kAll)
        emit signal_reloadWanted(kAll, true);
    else
        m_shelf.load();
}

// The two lists run in parallel, one id per path. With a and b checked, giving b adds nothing,
// while giving c makes a, b, c.
void ShelfController::collectCheckedBooks(QStringList &paths, QStringList &ids, const QString &path,
                                          const QString &id) const
{
    bool anyPdf = false;
    if (m_list)
        m_list->checkedBooks(paths, ids, anyPdf);
    if (!paths.contains(path))
    {
        paths.append(path);
        ids.append(id);
    }
}

CReadedWidget *ShelfController::historyPage() const
{
    return m_historyPage;
}

void ShelfController::readingRecordAdded(const QString &bookId)
{
    if (!m_historyPage)
        return;
    int row = -1;
    // Row 0 means the book is already on top, so the order still holds. Without an id this cannot
    // be checked, and the page counts as stale.
    if (!bookId.isEmpty() && m_historyPage->findRowOnFirstPage(bookId, row) && row == 0)
        return;
    markHistoryStale();
}

void ShelfController::forgetHistoryPage()
{
    m_historyPage = nullptr;
}

bool ShelfController::isHistoryShown() const
{
    return m_historyPage && m_stack && m_stack->indexOf(m_historyPage) >= 0;
}

void ShelfController::showHistory(const QString &userId, int width, bool refresh)
{
    // Noted before the page is made: a new page has no earlier position to return to and starts at
    // page 1.
    const bool existed = m_historyPage != nullptr;
    if (!existed)
    {
        // The user id is passed only here. An existing page keeps the user it was made for, so it
        // has to be dropped when the account changes.
        m_historyPage = new CReadedWidget(m_shelf, userId);
        connect(m_historyPage, &CReadedWidget::signal_getReaded, this, &ShelfController::requestHistoryPage);
        connect(m_historyPage, &CReadedWidget::signal_click, this,
                [this](QString bookId, int, bool) { emit signal_historyBookChosen(bookId); });
        connect(m_historyPage, &CReadedWidget::signal_deleteBatch, this, &ShelfController::deleteHistory);
    }
    else
    {
        m_historyPage->setShelf(m_shelf);
    }
    if (m_stack)
    {
        if (m_stack->indexOf(m_historyPage) < 0)
            m_stack->insertWidget(1, m_historyPage);
        m_stack->setCurrentWidget(m_historyPage);
    }
    m_historyPage->resize(width, m_historyPage->height());
    m_historyPage->setLineWidth(width);
    // A refresh on page 3 asks for page 3 again. If the list is stale the records may have
    // shifted, and page 1 is asked for instead.
    if (existed && refresh && !m_historyStale)
    {
        m_historyPage->clearList();
        requestHistoryPage(m_historyPage->currentPage());
        return;
    }
    // Cleared when the request is made, not when it is answered, so a record added in between
    // marks the page stale again.
    m_historyStale = false;
    m_historyPage->clearList();
    m_historyPage->setCurrentPage(1);
    requestHistoryPage(1);
}

void ShelfController::requestHistoryPage(int page)
{
    if (!m_historyPage)
        return;
    m_historyPage->setCurrentPage(page);
    // The service is asked for at least one row per page, even when the page reports no room for
    // rows.
    send(ServiceRequests::ReadHistory,
         ShelfRequests::readHistoryBody(0, std::max(1, m_historyPage->rowsPerPage()), page, QString()),
         &ShelfController::historyAnswered);
    emit signal_waitShown(QStringLiteral("加载中..."));
}

void ShelfController::deleteHistory(const QStringList &recordIds)
{
    send(ServiceRequests::DeleteHistory, ShelfRequests::deleteHistoryBody(recordIds), &ShelfController::historyDeleted);
}

void ShelfController::send(const ServiceRequest &request, const QByteArray &body,
                           void (ShelfController::*answered)(const ServiceAnswer &))
{
    if (!m_send)
        return;
    // The answer may come after the controller is gone; the guarded pointer is then null and the
    // answer is dropped.
    m_send(request, body, [self = QPointer<ShelfController>(this), answered](const ServiceAnswer &answer) {
        if (self)
            (self.data()->*answered)(answer);
    });
}

void ShelfController::historyAnswered(const ServiceAnswer &reply)
{
    // Each missing step yields an empty value, so an answer of another shape ends in the early
    // return below, which still takes the wait box away.
    const QVariantMap value = reply.values.value("out").toList().value(0).toMap().value("value").toMap();
    if ((reply.status != 0 && reply.status != 1) || value.isEmpty() || !m_historyPage)
    {
        emit signal_waitDone();
        return;
    }
    const int total = value.value("rc").toInt();
    const int count = value.value("ps").toInt();
    m_historyPage->setTotal(total);
    // The text for an empty history needs both numbers to be zero.
    if (total == 0 && count == 0)
        m_historyPage->setEmptyText(QStringLiteral("您还未读过书，赶快去阅读吧"));
    const QVariantList records = value.value("dolist").toList();
    if (!records.isEmpty())
    {
        // The rows are replaced only when containsAll holds for the whole answer. Then the smaller
        // number wins: a count of 10 with 7 records appends 7 rows.
        if (m_historyPage->containsAll(records))
        {
            m_historyPage->clearList();
            for (int index = 0; index < count && index < records.size(); ++index)
                m_historyPage->appendRecord(records[index].toMap());
        }
        else
        {
            emit signal_historyOutdated();
        }
    }
    emit signal_waitDone();
}

void ShelfController::historyDeleted(const ServiceAnswer &reply)
{
    // The current page is asked for again instead of removing rows here, so later records move up.
    // After a failure the rows stay.
    if ((reply.status == 0 || reply.status == 1) && m_historyPage)
        requestHistoryPage(m_historyPage->currentPage());
}

void ShelfController::shelfSyncAnswered(const ServiceAnswer &reply, const QString &userId)
{
    // An earlier list has to be in the shelf first: the book count tested below depends on it, and
    // m_merge holds one list at a time.
    finishMerge();
    // A shelf with no books yet (the first start on this machine) shows the first screen of the service's
    // list at once, as a returning start shows the first books of its file; the whole list merges once
    // that screen is drawn, a slice per turn of the event loop, so that the frame reaches the screen and
    // the window keeps answering while thousands of books merge.
    const std::shared_ptr<const ShelfListAnswer> list =
        reply.shelfList ? reply.shelfList : std::make_shared<const ShelfListAnswer>(serializeJson(reply.values));
    if (showListedFirstScreen(*list, userId))
    {
        emit signal_waitDone();
        // The merge is stored but not begun. If finishMerge runs before the first screen is
        // painted, the mergeSlice call set up below finds m_merge empty and returns.
        m_merge.reset(new ListMerge{list, ShelfSync(m_shelf, DataFolder::current().root(), userId)});
        paintThenRun(m_list, this, [this] { mergeSlice(); });
        return;
    }
    // A shelf that already has books, or an active search, takes this way: the whole list merges
    // in this call.
    ShelfSync sync(m_shelf, DataFolder::current().root(), userId);
    sync.setPageCategory(m_list ? m_list->classifyName() : kAll);
    listMerged(sync.apply(*list));
}

bool ShelfController::showListedFirstScreen(const ShelfListAnswer &answer, const QString &userId)
{
    // More than a screen of tiles at any window size.
    constexpr int kFirstScreen = 100;
    if (!m_page || !m_list || !m_searchText.isEmpty() || m_shelf.bookCount() > 0)
        return false;
    // A separate sync, used for this screen only; the merge that follows gets its own.
    ShelfSync sync(m_shelf, DataFolder::current().root(), userId);
    sync.setPageCategory(m_list->classifyName());
    if (!m_page->showFirstBooks(sync.firstScreen(answer, m_shelf.sortMode(), kFirstScreen), kFirstScreen))
        return false;
    m_list->setClassifyTitle(kAll);
    return true;
}

void ShelfController::mergeSlice()
{
    if (!m_merge)
        return;
    // When begin reports nothing to merge in slices, the merge ends at once, and finish still
    // gives the outcome.
    if (!m_merge->begun && !beginMerge())
    {
        endMerge();
        return;
    }
    // True once no books are left. A list of 600 books takes three turns: 250, 250 and 100.
    if (m_merge->sync.mergeSome(kMergeSlice))
    {
        endMerge();
        return;
    }
    // A timer of zero lets waiting window events run before the next slice.
    m_mergeTurn.start(0);
}

bool ShelfController::beginMerge()
{
    m_merge->begun = true;
    // Taken when the merge starts, not when the answer came, so it is the category shown at that
    // time.
    m_merge->sync.setPageCategory(m_list ? m_list->classifyName() : kAll);
    return m_merge->sync.begin(*m_merge->list);
}

// Stops the timer, makes the start if it is still due, and leaves the remaining books to finish in
// endMerge. The signals of listMerged are emitted before this returns, so a caller must expect the
// shelf to have been reloaded by then.
void ShelfController::finishMerge()
{
    if (!m_merge)
        return;
    m_mergeTurn.stop();
    if (!m_merge->begun)
        beginMerge();
    endMerge();
}

void ShelfController::endMerge()
{
    // Taken first: what the outcome sets off may ask for a merge again.
    const std::unique_ptr<ListMerge> merge = std::move(m_merge);
    listMerged(merge->sync.finish());
}

void ShelfController::listMerged(const ShelfSyncOutcome &outcome)
{
    switch (outcome.kind)
    {
    case ShelfSyncOutcome::Kind::Unparsable:
    case ShelfSyncOutcome::Kind::Ignored:
        emit signal_waitDone();
        emit signal_listMerged();
        return;
    case ShelfSyncOutcome::Kind::NoList:
        // The wait box is not ended here, unlike in the other cases, since the books are still to
        // be asked for.
        emit signal_shelfInfoWanted();
        emit signal_listMerged();
        return;
    case ShelfSyncOutcome::Kind::Merged:
        break;
    }
    emit signal_booksListed(outcome.listedIds);
    if (outcome.emptyShelf && m_list)
        m_list->setEmptyText(QStringLiteral("暂无图书，赶快去添加图书吧"));
    if (!outcome.emptyShelf)
    {
        // Set before the request goes out, because booksMovedAnswered reads it when the answer
        // comes.
        m_moveTipSuppressed = outcome.suppressMoveTip;
        if (!outcome.moves.isEmpty())
            requestBookEdit(outcome.moves);
        emit signal_categoriesChanged();
    }
    emit signal_waitDone();
    // The reload comes after the categories are announced, and signal_listMerged closes every
    // outcome, so listeners can rely on it as the last signal.
    emit signal_reloadWanted(kAll, true);
    emit signal_listMerged();
}

void ShelfController::expireTimesAnswered(const ServiceAnswer &reply, const QStringList &bookIds, const QString &userId,
                                          bool borrowMode)
{
    finishMerge();
    const QVariantList entries = reply.values.value("expiredatalist").toList();
    const QStringList expired = ResponseRules::applyExpireTimes(m_shelf, bookIds, userId, entries, borrowMode);
    for (const QString &bookId : expired)
    {
        // Entries match the ids by position: with ids 7 and 9 asked for and 9 expired, its entry
        // is number 1.
        const QVariantMap entry = entries.value(bookIds.indexOf(bookId)).toMap();
        FileLog::write("10028", QString("%1剩余时间: %2").arg(bookId, entry.value("ExpireTime").toString()).toUtf8());
    }
    // An empty answer changes no loan times, so the file is not written, but the signals below
    // still go out.
    if (!entries.isEmpty())
        m_shelf.save();
    emit signal_expireTimesApplied();
    FileLog::write("10021", QStringLiteral("同步时间结束").toUtf8());
    emit signal_reloadWanted(QString(), true);
}

void ShelfController::requestBookEdit(const QVariantList &moves)
{
    send(ServiceRequests::BookEdit, ShelfRequests::bookEditBody(moves), &ShelfController::booksMovedAnswered);
}

void ShelfController::booksMovedAnswered(const ServiceAnswer &)
{
    // Each flag serves one answer, and the waiting book comes first. With both set, the first
    // answer starts the download, the second passes silently and the third shows the notice.
    if (m_addedBookWaits)
    {
        m_addedBookWaits = false;
        emit signal_addedBookMoved();
        return;
    }
    if (m_moveTipSuppressed)
    {
        m_moveTipSuppressed = false;
        return;
    }
    emit signal_notice(QStringLiteral("移动成功"));
}

void ShelfController::dropHistoryPage()
{
    if (!m_historyPage)
        return;
    if (m_stack)
        m_stack->removeWidget(m_historyPage);
    // Taking a widget out of the stack does not delete it. Deletion waits for the event loop, and
    // clearing the pointer now lets the next showHistory make a new page.
    m_historyPage->deleteLater();
    m_historyPage = nullptr;
}

void ShelfController::setHistoryAction(const QString &bookId, const QString &text)
{
    if (m_historyPage)
        m_historyPage->setRowActionText(bookId, text);
}
