/*
 * Builds the reading-history page and keeps its rows, tick boxes and pager in step with one page
 * number. A page turn emits signal_getReaded, and the answer comes back through calls such as
 * setTotal and appendRecord. m_rows maps a data id to its list item and is emptied by setTotal, so
 * the total has to be set before the page's records are appended. m_shownIds keeps the ids
 * appended since it was last cleared, and containsAll compares a fresh answer with it. A row's
 * state, texts and tick live in the item's roles, not in fields here.
 */
#include "reader/view/ReadedWidget.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/UiText.h"
#include "reader/view/HistoryDelegate.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/ShelfCoverPictures.h"
#include "reader/view/ShelfText.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidgetItem>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

const char *const kCheckBoxStyle =
    "QCheckBox::indicator:unchecked{image:url(:/image/Resources/image/checkbox_unchecked.png);}"
    "QCheckBox::indicator:checked{image:url(:/image/Resources/image/checkbox_checked.png);}";
const char *const kPagerStyle = "QPushButton{border:none;font:14px '微软雅黑'}QPushButton:hover{color:#ff584c;}";
const char *const kLabelStyle = "border:none;font:14px '微软雅黑'";
// The page size and the size hint of a row both come from this height, so the rows counted per
// page match the rows laid out.
constexpr int kRowHeight = HistoryDelegate::kRowHeight;

// Reads a record field that may hold a bool, a number or text. Text counts as true only when it is
// exactly "true" or "1"; QVariant::toBool would also accept words such as "no". A missing key
// gives an invalid variant and so false.
bool flag(const QVariantMap &record, const char *key)
{
    const QVariant value = record.value(QLatin1String(key));
    if (value.userType() == QMetaType::QString)
        return value.toString() == QLatin1String("true") || value.toString() == QLatin1String("1");
    return value.toBool();
}

} // namespace

CReadedWidget::CReadedWidget(const DefaultShelf &shelf, const QString &userId, QWidget *parent)
    : QWidget(parent), m_shelf(shelf), m_userId(userId)
{
    setContentsMargins(20, 15, 20, 15);
    initUi();
}

CReadedWidget::~CReadedWidget() = default;

// Creates the widgets first and lays them out at the end. setCounts has to come last because it
// writes to m_total and to the labels and input that makePager creates.
void CReadedWidget::initUi()
{
    m_selectAll = new QCheckBox(QStringLiteral("全选"), this);
    m_selectAll->setFocusPolicy(Qt::NoFocus);
    m_selectAll->setFont(uiFont(12));
    m_selectAll->setStyleSheet(QString::fromLatin1(kCheckBoxStyle));
    // stateChanged also fires when code changes the box, so the reset at the end of
    // on_deleteItem_slot unticks the rows too.
    connect(m_selectAll, &QCheckBox::stateChanged, this, &CReadedWidget::on_changeState_slot);
    auto *bar = new QLabel(QStringLiteral(" | "), this);
    bar->setFixedWidth(10);
    bar->setStyleSheet(QStringLiteral("color:#333"));
    auto *remove = new QPushButton(QStringLiteral("批量删除"), this);
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setFixedWidth(70);
    remove->setStyleSheet(QStringLiteral("QPushButton{font:12px '微软雅黑';background:transparent;border:none;color:#333;}"
                                         "QPushButton:hover{color:#ff584c;}QPushButton:pressed{color:#ff584c;}"));
    connect(remove, &QPushButton::clicked, this, &CReadedWidget::on_deleteItem_slot);

    m_total = new QLabel(this);
    m_total->setMinimumWidth(65);
    m_total->setStyleSheet(QString::fromUtf8(kLabelStyle));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(m_total);
    top->addSpacing(20);
    top->addWidget(m_selectAll);
    top->addWidget(bar);
    top->addWidget(remove);
    top->addStretch();

    auto *header = new QHBoxLayout;
    header->addSpacing(100);
    // Captions with their widths in pixels. The first column has only a minimum width and may
    // grow, while the others are fixed. Stretches separate the columns, but the seventh (index 6,
    // where 6 + 1 < 7 fails) is followed by a fixed gap of 10.
    const QList<QPair<QString, int>> columns{{"书名", 240}, {"作者", 98}, {"出版社", 120}, {"出版时间", 70},
                                             {"文件大小", 57}, {"最近阅读时间", 85}, {"操作", 70}};
    for (int column = 0; column < columns.size(); ++column)
    {
        auto *label = new QLabel(columns[column].first, this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("font:14px '微软雅黑'"));
        if (column == 0)
            label->setMinimumWidth(columns[column].second);
        else
            label->setFixedWidth(columns[column].second);
        header->addWidget(label);
        if (column + 1 < columns.size())
            header->addStretch();
        else
            header->addSpacing(10);
    }

    m_line = new QFrame(this);
    m_line->setStyleSheet(QStringLiteral("border-top:1px solid #d5d4d0"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);

    m_list = new CMyListWidget(this);
    m_list->setEmptyText(QString());
    connect(m_list, &CMyListWidget::signal_wheelPage, this, &CReadedWidget::on_wheelPage_slot);
    QFile style(QStringLiteral(":/qss/shelf.qss"));
    // If the resource can't be opened, the list simply keeps its default look.
    if (style.open(QIODevice::ReadOnly))
        m_list->setStyleSheet(QString::fromUtf8(style.readAll()));
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    // With both scroll bars off, the user gets to further records by turning pages, which is why
    // the page size is derived from the list's height.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_pictures = new ShelfCoverPictures(this);
    m_delegate = new HistoryDelegate(m_pictures, this);
    m_list->setItemDelegate(m_delegate);
    // Without tracking, move events arrive only while a mouse button is held, and eventFilter
    // could not change the cursor on a plain hover. The filter sits on the viewport because that
    // is where an item view receives its mouse events.
    m_list->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    // A cover can arrive after its row was painted, so the viewport is repainted then.
    // qOverload<>() picks the update() without arguments.
    connect(m_pictures, &ShelfCoverPictures::signal_coverReady, m_list->viewport(), qOverload<>(&QWidget::update));
    // Translates the clicked index into the book's data id and state, so receivers of signal_click
    // need not know the delegate's roles.
    connect(m_delegate, &HistoryDelegate::signal_actionClicked, this, [this](const QModelIndex &index) {
        emit signal_click(index.data(HistoryDelegate::DataIdRole).toString(),
                          index.data(HistoryDelegate::StateRole).toInt(), true);
    });

    auto *page = new QVBoxLayout(this);
    page->addSpacing(5);
    page->addLayout(top);
    page->addSpacing(12);
    page->addLayout(header);
    page->addSpacing(10);
    page->addWidget(m_line);
    page->addSpacing(5);
    page->addWidget(m_list);
    page->addLayout(makePager());
    setCounts(-1, -1, -1);
}

// Returns a layout that has no parent yet; addLayout in initUi takes ownership of it. The widgets
// are children of the page from the start.
QLayout *CReadedWidget::makePager()
{
    auto *pager = new QHBoxLayout;
    pager->setContentsMargins(0, 0, 0, 20);
    pager->addStretch();
    auto pagerButton = [this](const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QString::fromUtf8(kPagerStyle));
        return button;
    };
    m_previous = pagerButton(QStringLiteral("上一页"));
    // The page starts at 1, so there is nothing before it.
    m_previous->setEnabled(false);
    connect(m_previous, &QPushButton::clicked, this, &CReadedWidget::on_prev_slot);
    m_next = pagerButton(QStringLiteral("下一页"));
    connect(m_next, &QPushButton::clicked, this, &CReadedWidget::on_next_slot);
    m_pages = new QLabel(this);
    m_pages->setMinimumWidth(65);
    m_pages->setStyleSheet(QString::fromUtf8(kLabelStyle));
    auto *turnTo = new QLabel(QStringLiteral("翻到"), this);
    turnTo->setMinimumWidth(28);
    turnTo->setStyleSheet(QString::fromUtf8(kLabelStyle));
    m_pageInput = new QLineEdit(this);
    m_pageInput->setAlignment(Qt::AlignCenter);
    // Enter in the input and the jump button share one slot, so both get the same range handling.
    connect(m_pageInput, &QLineEdit::returnPressed, this, &CReadedWidget::on_goto_slot);
    m_pageInput->setStyleSheet(QStringLiteral("background:transparent;border:1px solid #e1e1e1;"));
    m_pageInput->setFixedSize(42, 21);
    auto *pageWord = new QLabel(QStringLiteral("页"), this);
    pageWord->setMinimumWidth(12);
    pageWord->setStyleSheet(QString::fromUtf8(kLabelStyle));
    m_goto = new QPushButton(QStringLiteral("跳转"), this);
    m_goto->setFocusPolicy(Qt::NoFocus);
    m_goto->setFixedSize(49, 21);
    m_goto->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #e1e1e1;border-radius:3px;font:14px '微软雅黑'}"
                                         "QPushButton:hover{color:#ff584c;}"));
    connect(m_goto, &QPushButton::clicked, this, &CReadedWidget::on_goto_slot);

    pager->addWidget(m_previous);
    pager->addSpacing(6);
    pager->addWidget(m_next);
    pager->addSpacing(6);
    pager->addWidget(m_pages);
    pager->addSpacing(5);
    pager->addWidget(turnTo);
    pager->addWidget(m_pageInput);
    pager->addWidget(pageWord);
    pager->addWidget(m_goto);
    return pager;
}

// Writes the totals and sets the page input to match: empty and disabled for 0 pages, a fixed "1"
// for one page, otherwise enabled with the current page. With 23 books on 3 pages and page 2
// shown, the input reads "2". A total of -1 means not known yet and is shown as a blank.
void CReadedWidget::setCounts(int total, int pages, int current)
{
    m_total->setText(QStringLiteral("<font color='#333'>共</font><font color='#ff584c'> %1 </font><font color='#333'>本</font>")
                         .arg(total == -1 ? QStringLiteral(" ") : QString::number(total)));
    if (!m_pageInput)
        return;
    m_pages->setText(QStringLiteral("共 %1 页").arg(pages));
    if (pages == 0)
    {
        m_pageInput->setEnabled(false);
        m_pageInput->clear();
    }
    else if (pages == 1)
    {
        m_pageInput->setEnabled(false);
        m_pageInput->setText(QStringLiteral("1"));
    }
    else
    {
        m_pageInput->setEnabled(true);
        m_pageInput->setText(QString::number(current));
    }
}

// Integer division drops a partly visible row: a list 4.7 rows high gives 4. A list lower than one
// row gives 0, so a caller that divides by the result has to guard against that, as setTotal does.
int CReadedWidget::rowsPerPage() const
{
    return m_list->height() / kRowHeight;
}

// An exact comparison: a list holding more rows than fit, for instance after it was made lower,
// does not count as full.
bool CReadedWidget::isPageFull() const
{
    return m_list->count() == rowsPerPage();
}

QString CReadedWidget::totalText() const
{
    return m_total->text();
}

QString CReadedWidget::pageCountText() const
{
    return m_pages->text();
}

void CReadedWidget::setTotal(int total)
{
    // The list items themselves stay. Until appendRecord fills the map again, lookups by data id
    // find nothing.
    m_rows.clear();
    // A list lower than one row still shows one row per page.
    const int rows = std::max(1, rowsPerPage());
    // Rounds up. With 10 rows per page, 23 books give (23 + 9) / 10 = 3 pages, 20 give 29 / 10 =
    // 2, and 0 give 9 / 10 = 0.
    const int pages = (total + rows - 1) / rows;
    m_pageCount = pages;
    if (pages != 0 && pages != 1)
    {
        m_goto->setEnabled(true);
        // Several pages exist here, so Next is off only on the last one.
        m_next->setEnabled(pages != m_currentPage);
    }
    else
    {
        m_goto->setEnabled(false);
        m_next->setEnabled(false);
    }
    setCounts(total, pages, m_currentPage);
}

// Tells whether each record is among the ids already shown; an empty id list counts as a match. It
// is more than a query: at the first unknown id it forgets the shown ids and returns to page 1.
// With a and b shown, an answer of b and c fails at c and resets the page.
bool CReadedWidget::containsAll(const QVariantList &records)
{
    if (m_shownIds.isEmpty())
        return true;
    for (const QVariant &record : records)
    {
        if (!m_shownIds.contains(record.toMap().value(QStringLiteral("dataid")).toString()))
        {
            m_shownIds.clear();
            m_currentPage = 1;
            m_previous->setEnabled(false);
            m_next->setEnabled(true);
            return false;
        }
    }
    return true;
}

// Turns a record into a list item whose roles hold the row's data, and registers it in m_shownIds
// and m_rows. The list owns the item once addItem has run.
void CReadedWidget::appendRecord(const QVariantMap &record)
{
    const QString dataId = record.value(QStringLiteral("dataid")).toString();
    m_shownIds.append(dataId);
    auto *item = new QListWidgetItem;
    // count() is still the index of the new row because the item isn't added yet: row 0 gets true,
    // row 1 false.
    item->setData(HistoryDelegate::StripeRole, m_list->count() % 2 == 0);
    item->setData(HistoryDelegate::DataIdRole, dataId);
    item->setData(HistoryDelegate::RecordIdRole, record.value(QStringLiteral("id")).toString());
    item->setData(Qt::DisplayRole, elideText(14, record.value(QStringLiteral("title")).toString(), 630));
    item->setData(HistoryDelegate::AuthorRole, elideText(14, record.value(QStringLiteral("author")).toString(), 240));
    item->setData(HistoryDelegate::PublisherRole, record.value(QStringLiteral("publisher")).toString());
    item->setData(HistoryDelegate::PublishDateRole, historyPublishDate(record.value(QStringLiteral("pubdate")).toString()));
    item->setData(HistoryDelegate::FileSizeRole, record.value(QStringLiteral("filesize")).toString());
    item->setData(HistoryDelegate::CoverRole, record.value(QStringLiteral("cover")).toString());
    item->setData(HistoryDelegate::TimeRole, historyTimeText(record.value(QStringLiteral("time")).toString()));
    // State -1 means the row has no action. A record that is marked "dropoff" and not "ifbuy"
    // keeps it; any other gets 1 when the user's shelf has the book and 0 when it doesn't. A
    // record lacking both fields is looked up too, since a missing flag reads as false.
    int state = -1;
    if (flag(record, "ifbuy") || !flag(record, "dropoff"))
    {
        const bool onShelf =
            !m_shelf.findBook(QStringLiteral("userid"), m_userId, QStringLiteral("bookid"), dataId).isEmpty();
        state = onShelf ? 1 : 0;
    }
    item->setData(HistoryDelegate::StateRole, state);
    item->setData(HistoryDelegate::ActionRole, HistoryDelegate::actionText(state));
    item->setData(HistoryDelegate::CheckRole, false);
    // The viewport may have no width yet, and the lower bound of 1 keeps the hint from being
    // empty.
    item->setSizeHint(QSize(std::max(1, m_list->viewport()->width()), kRowHeight));
    m_list->addItem(item);
    // A repeated data id replaces the earlier entry, so lookups then reach the later row although
    // both stay in the list.
    m_rows.insert(dataId, item);
}

// clear() deletes the items, so the map has to be emptied with it or it would hold dangling
// pointers. m_shownIds stays, which lets containsAll still compare against the cleared rows.
void CReadedWidget::clearList()
{
    m_list->clear();
    m_rows.clear();
}

void CReadedWidget::setEmptyText(const QString &text)
{
    m_list->setEmptyText(text);
}

// Rows already in the list keep the state worked out from the previous shelf; the new one counts
// for rows appended afterwards.
void CReadedWidget::setShelf(const DefaultShelf &shelf)
{
    m_shelf = shelf;
    m_list->setEmptyText(QString());
}

// Changes the text alone. StateRole stays as it was, so a click still reports the old state, and a
// row with state -1 still yields "" from rowActionText.
bool CReadedWidget::setRowActionText(const QString &dataId, const QString &text)
{
    QListWidgetItem *item = m_rows.value(dataId);
    if (!item)
        return false;
    item->setData(HistoryDelegate::ActionRole, text);
    return true;
}

QString CReadedWidget::rowActionText(const QString &dataId) const
{
    const QListWidgetItem *item = m_rows.value(dataId);
    // A missing row is treated as state -1, which also keeps the next line from dereferencing a
    // null item.
    const int state = item ? item->data(HistoryDelegate::StateRole).toInt() : -1;
    return state == 0 || state == 1 ? item->data(HistoryDelegate::ActionRole).toString() : QString();
}

bool CReadedWidget::isRowChecked(const QString &dataId) const
{
    const QListWidgetItem *item = m_rows.value(dataId);
    return item && item->data(HistoryDelegate::CheckRole).toBool();
}

void CReadedWidget::setRowChecked(const QString &dataId, bool checked)
{
    if (QListWidgetItem *item = m_rows.value(dataId))
        item->setData(HistoryDelegate::CheckRole, checked);
}

// The map shows quickly whether the book is listed but not at which row, hence the scan. index is
// written only when true is returned.
bool CReadedWidget::findRowOnFirstPage(const QString &dataId, int &index) const
{
    if (m_currentPage != 1 || !m_rows.contains(dataId))
        return false;
    for (int row = 0; row < m_list->count(); ++row)
    {
        if (m_list->item(row)->data(HistoryDelegate::DataIdRole).toString() == dataId)
        {
            index = row;
            return true;
        }
    }
    return false;
}

void CReadedWidget::setLineWidth(int width)
{
    // A width of 1000 gives a line of 940; below 60 the result is held at 0.
    m_line->setFixedWidth(std::max(0, width - 60));
}

int CReadedWidget::lineWidth() const
{
    return m_line->width();
}

QList<QListWidgetItem *> CReadedWidget::rows() const
{
    QList<QListWidgetItem *> all;
    for (int row = 0; row < m_list->count(); ++row)
        all.append(m_list->item(row));
    return all;
}

// Copies the select-all box to the rows, and a state other than Checked unticks them. It works one
// way: ticking a single row through setRowChecked leaves the box alone.
void CReadedWidget::on_changeState_slot(int state)
{
    for (QListWidgetItem *item : rows())
        item->setData(HistoryDelegate::CheckRole, state == Qt::Checked);
}

void CReadedWidget::setPageButtons()
{
    if (m_currentPage <= 1)
    {
        m_previous->setEnabled(false);
        m_next->setEnabled(true);
    }
    else
    {
        m_previous->setEnabled(true);
        m_next->setEnabled(m_currentPage != m_pageCount);
    }
}

// Turns one page and refreshes the pager. A page count of -1 means no total has arrived, so going
// forward isn't limited then; on page 3 of 3, 4 <= 3 fails and no request is sent.
void CReadedWidget::on_wheelPage_slot(bool down)
{
    if (down)
    {
        if (m_pageCount == -1 || m_currentPage + 1 <= m_pageCount)
        {
            // Changed before the signal, so a slot that reads currentPage() already sees the
            // requested page.
            ++m_currentPage;
            m_list->setEmptyText(QString());
            emit signal_getReaded(m_currentPage);
        }
    }
    else if (m_currentPage > 1)
    {
        --m_currentPage;
        m_list->setEmptyText(QString());
        emit signal_getReaded(m_currentPage);
    }
    // Read after the signal, so a page number set by a directly connected slot is the one
    // displayed.
    m_pageInput->setText(QString::number(m_currentPage));
    if (m_pageCount != 0)
    {
        if (m_currentPage == 1)
        {
            m_previous->setEnabled(false);
            m_next->setEnabled(true);
        }
        else if (m_currentPage == m_pageCount)
        {
            m_next->setEnabled(false);
            m_previous->setEnabled(true);
        }
        else
        {
            m_previous->setEnabled(true);
            m_next->setEnabled(true);
        }
    }
    else
    {
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        m_pageInput->setText(QStringLiteral("0"));
    }
    // The next page brings other ids. If the old ones stayed, containsAll would take it for a
    // changed history and jump back to page 1.
    m_shownIds.clear();
}

void CReadedWidget::on_next_slot()
{
    on_wheelPage_slot(true);
}

void CReadedWidget::on_prev_slot()
{
    on_wheelPage_slot(false);
}

void CReadedWidget::on_goto_slot()
{
    bool isNumber = false;
    int page = static_cast<int>(m_pageInput->text().toUInt(&isNumber));
    // Empty text, "abc" and "-3" fail to convert and lead to page 1, as does 0. With 3 pages, an
    // entry of 99 becomes 3; while the count is unknown there is no upper limit.
    if (!isNumber || page == 0)
        page = 1;
    if (m_pageCount > 0 && page > m_pageCount)
        page = m_pageCount;
    m_pageInput->setText(QString::number(page));
    // Asking for the page already shown sends no request but still normalises the input.
    // m_currentPage isn't assigned here, unlike in on_wheelPage_slot; a receiver can do so with
    // setCurrentPage, and setPageButtons then works from that value.
    if (page != m_currentPage)
    {
        m_list->setEmptyText(QString());
        emit signal_getReaded(page);
    }
    setPageButtons();
    m_shownIds.clear();
}

void CReadedWidget::on_deleteItem_slot()
{
    m_selectedIds.clear();
    for (const QListWidgetItem *item : rows())
    {
        // Deletion goes by the history record's own id, not by the book's data id that keys
        // m_rows.
        if (item->data(HistoryDelegate::CheckRole).toBool())
            m_selectedIds.append(item->data(HistoryDelegate::RecordIdRole).toString());
    }
    if (m_selectedIds.isEmpty())
    {
        ReaderPrompter::information(this, QStringLiteral("提示"), QStringLiteral("请选择要删除的书籍"));
        return;
    }
    if (ReaderPrompter::confirm(nullptr, QStringLiteral("删除"), QStringLiteral("确定要删除这些书籍？")))
    {
        // Deleting each row of the last page makes that page vanish. On page 3 of 3 with 4 of 4
        // rows ticked the page becomes 2, and this has to happen before the signal so that a
        // reload started by it asks for a page that exists.
        if (m_currentPage == m_pageCount && m_selectedIds.size() == m_list->count())
        {
            if (m_currentPage > 1)
            {
                --m_currentPage;
            }
            else
            {
                m_previous->setEnabled(false);
                m_next->setEnabled(false);
                m_pageInput->setText(QStringLiteral("1"));
            }
        }
        emit signal_deleteBatch(m_selectedIds);
    }
    // Also runs when the user declines. Unticking the box clears the row ticks through
    // on_changeState_slot; rows ticked one by one, with the box off, keep theirs.
    if (m_selectAll->isChecked())
        m_selectAll->setCheckState(Qt::Unchecked);
}

void CReadedWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), Qt::white);
    QWidget::paintEvent(event);
}

bool CReadedWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseMove)
    {
        const QPoint at = static_cast<QMouseEvent *>(event)->pos();
        const QModelIndex index = m_list->indexAt(at);
        // An invalid index yields an empty variant and toInt() turns that into 0, which is a valid
        // state. That is why isValid() has to be tested as well.
        const int state = index.data(HistoryDelegate::StateRole).toInt();
        const bool onButton = index.isValid() && (state == 0 || state == 1) &&
                              m_delegate->actionRect(m_list->visualRect(index)).contains(at);
        m_list->viewport()->setCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The move is passed on, so the list still handles it as usual.
    return QWidget::eventFilter(watched, event);
}
