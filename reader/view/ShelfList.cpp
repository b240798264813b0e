/*
 * Builds the shelf page's widgets and turns what the user does into signals; the page's owner does
 * the sorting, searching, deleting and reloading. Books go into m_model, m_view draws them, and
 * presses come back through the delegate to onPressed(). initUi() has to run before the books or
 * labels are used, because the constructor creates no widgets. Switching the view or the category
 * empties the list and then signals, so the receiver is expected to supply the books again.
 */
#include "reader/view/ShelfList.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/UiText.h"
#include "reader/view/SearchLine.h"
#include "reader/view/ShelfBookDelegate.h"
#include "reader/view/ShelfBookMenu.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const char *const kCheckBoxStyle =
    "QCheckBox::indicator:unchecked{image:url(:/image/Resources/image/checkbox_unchecked.png);}"
    "QCheckBox::indicator:checked{image:url(:/image/Resources/image/checkbox_checked.png);}";

// A resource that can't be opened gives an empty text, which leaves the widget without that style
// sheet.
QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString countHtml(int count)
{
    return QStringLiteral(
               "<font color='#333'>共 </font><font color='#ff584c'>%1</font><font color='#333'> 条记录</font>")
        .arg(count);
}

} // namespace

ShelfList::ShelfList(QWidget *parent) : QWidget(parent) {}

ShelfList::~ShelfList()
{
    // The layout makes the field a child of this widget. If it still is one, the QWidget
    // destructor deletes it and Qt drops the pending deletion, so it is not freed twice.
    if (m_search)
        m_search->deleteLater();
}

// Call once, before the other methods that touch the widgets. The main window is kept only as the
// parent for prompts.
void ShelfList::initUi(int count, QWidget *mainWindow)
{
    m_mainWindow = mainWindow;
    m_title = new QLabel(QStringLiteral("全部分类"), this);
    m_title->setStyleSheet(QStringLiteral("font:bold 16px '微软雅黑';color:#333"));
    m_count = new QLabel(countHtml(count), this);
    m_count->setStyleSheet(QStringLiteral("font:14px '微软雅黑'"));

    // Created without a parent; installing the page layout at the end of this method gives it one.
    m_search = new SearchLine;
    connect(m_search, &SearchLine::signal_search, this, &ShelfList::on_search_slot);
    connect(this, &ShelfList::signal_clearSearchResult, m_search, &QLineEdit::clear);
    m_search->setFixedSize(253, 26);
    addShadow(m_search, 0, 5, 10, QColor(QStringLiteral("#eee")));
    m_search->setPlaceholderText(QStringLiteral("书名、作者"));
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;border-image:url(:/image/Resources/image/search.png);}"
                       "QLineEdit::hover{border-image:url(:/image/Resources/image/search-hover.png);}"
                       "QLineEdit:focus{border-image:url(:/image/Resources/image/search-hover.png);}"));

    auto *import = new QPushButton(QStringLiteral("导入"), this);
    import->setFixedSize(66, 28);
    addShadow(import, 0, 5, 10, QColor(QStringLiteral("#eee")));
    import->setCursor(Qt::PointingHandCursor);
    import->setStyleSheet(QStringLiteral("color:#ff584c;background:#fff;border:1px solid #ececec;border-radius:5px;"));
    import->setIcon(QIcon(QStringLiteral(":/image/Resources/image/import.png")));
    connect(import, &QPushButton::clicked, this, &ShelfList::on_importFile_slot);

    auto *header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addSpacing(20);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(m_search);
    header->addSpacing(30);
    header->addWidget(import);

    auto *separator = new QFrame(this);
    separator->setStyleSheet(QStringLiteral("border-top:1px solid #d5d4d0"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    m_selectAll = new QCheckBox(QStringLiteral("全选"), this);
    m_selectAll->setFocusPolicy(Qt::NoFocus);
    m_selectAll->setFont(uiFont(12));
    m_selectAll->setStyleSheet(QString::fromLatin1(kCheckBoxStyle));
    // stateChanged also fires when code changes the box, so each place that unticks it unticks the
    // books in the model as well.
    connect(m_selectAll, &QCheckBox::stateChanged, this, &ShelfList::on_changeState_slot);
    auto *bar = new QLabel(QStringLiteral(" | "), this);
    auto *remove = new QPushButton(QStringLiteral("删除"), this);
    remove->setStyleSheet(
        QStringLiteral("QPushButton{font:12px '微软雅黑';background:transparent;border:none;color:#333;}"
                       "QPushButton:hover{color:#ff584c;}QPushButton:pressed{color:#ff584c;}"));
    connect(remove, &QPushButton::clicked, this, &ShelfList::on_deleteItem_slot);

    m_viewSwitch = new QToolButton(this);
    m_viewSwitch->setCursor(Qt::PointingHandCursor);
    m_viewSwitch->setToolTip(QStringLiteral("列表视图"));
    m_viewSwitch->setCheckable(true);
    m_viewSwitch->setFixedSize(14, 14);
    m_viewSwitch->setStyleSheet(
        QStringLiteral("QToolButton{border-Image:url(:/image/Resources/image/show_list.png);}"));
    // clicked comes after the button has toggled, so the slot reads the new state. Calling
    // setChecked() from code would not run the slot.
    connect(m_viewSwitch, &QToolButton::clicked, this, &ShelfList::on_switchListing_slot);

    m_sortBox = new QComboBox(this);
    m_sortBox->setFixedSize(121, 26);
    // Entries drawn by a styled delegate take the style sheet's colours for the entry under the mouse.
    m_sortBox->setItemDelegate(new QStyledItemDelegate(m_sortBox));
    m_sortBox->setStyleSheet(resourceText(QStringLiteral(":/qss/combox.qss")));
    // The position in this list is the mode number that signal_sortBook sends and showSortMode()
    // takes, 0 to 3, so reordering the texts changes their meaning.
    m_sortBox->addItems({QStringLiteral("最近阅读降序"), QStringLiteral("最近阅读升序"), QStringLiteral("下载时间降序"),
                         QStringLiteral("下载时间升序")});
    // Connected after the entries are added: the first entry added to an empty box becomes current
    // and would otherwise ask for a sort while the page is still being built.
    connect(m_sortBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &ShelfList::on_selectCurrent_slot);

    auto *tools = new QHBoxLayout;
    tools->addWidget(m_selectAll);
    tools->addWidget(bar);
    tools->addWidget(remove);
    tools->addStretch(1);
    tools->addWidget(m_viewSwitch);
    tools->addSpacing(30);
    tools->addWidget(m_sortBox);

    initList();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->addLayout(header);
    page->addSpacing(5);
    page->addWidget(separator);
    page->addLayout(tools);
    page->addWidget(m_view);
}

void ShelfList::initList()
{
    m_model = new ShelfBookModel(this);
    m_view = new ShelfBookView(this);
    m_view->setStyleSheet(resourceText(QStringLiteral(":/qss/shelf.qss")));
    m_view->setBookModel(m_model);
    connect(m_view->delegate(), &ShelfBookDelegate::signal_pressed, this, &ShelfList::onPressed);
}

// Like the other row methods, this leaves the count label alone; call updateCount() or setCount()
// afterwards.
void ShelfList::setBooks(QVector<ShelfBook> books)
{
    m_model->setBooks(std::move(books));
}

void ShelfList::appendBook(const ShelfBook &book)
{
    m_model->appendBook(book);
}

void ShelfList::prependBook(const ShelfBook &book)
{
    m_model->prependBook(book);
}

void ShelfList::removeBook(const QString &key, bool byBookId)
{
    // Looks the key up again after each removal, because the rows below move up and the same book
    // may stand in more than one row.
    for (int row = rowOf(key, byBookId); row >= 0; row = rowOf(key, byBookId))
        m_model->removeRow(row);
}

int ShelfList::rowOf(const QString &key, bool byBookId) const
{
    return byBookId ? m_model->rowOfBookId(key) : m_model->rowOfPath(key);
}

void ShelfList::scrollToBook(const QString &filePath)
{
    const int row = rowOf(filePath, false);
    if (row >= 0)
        m_view->scrollTo(m_model->index(row));
}

// The row has to exist; callers check it first. The download state comes from the model's roles
// rather than from the book record, so the entry matches a download in progress.
ShelfEntry ShelfList::entryAt(int row) const
{
    ShelfEntry entry;
    entry.book = m_model->bookAt(row);
    ShelfLookContext context;
    context.listView = isListView();
    context.guest = m_guest;
    const QModelIndex index = m_model->index(row);
    context.downloading = index.data(ShelfBookModel::DownloadingRole).toBool();
    context.downloadPercent = index.data(ShelfBookModel::DownloadPercentRole).toInt();
    entry.look = shelfTileLook(entry.book, context);
    return entry;
}

// Without a row there is no download role to read, so the context keeps downloading false and the
// look follows the record alone.
ShelfEntry ShelfList::entryFor(const ShelfBook &book) const
{
    ShelfEntry entry;
    entry.book = book;
    ShelfLookContext context;
    context.listView = isListView();
    context.guest = m_guest;
    entry.look = shelfTileLook(book, context);
    return entry;
}

// The flag is kept in two places: here for the entries handed out by entryAt() and entryFor(), and
// in the delegate for painting. Both must change together, and the viewport is repainted because
// no model data changed to trigger it.
void ShelfList::setGuest(bool guest)
{
    m_guest = guest;
    m_view->delegate()->setGuest(guest);
    m_view->viewport()->update();
}

QMenu *ShelfList::bookMenu(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    // The actions capture this copy and not the row, so they still name the right book if rows are
    // added or removed while the menu is open.
    const ShelfBook book = m_model->bookAt(row);
    ShelfBookMenuActions actions;
    actions.deleteBook = [this, book](bool) {
        bool deleteFiles = true;
        if (askDeleteShelfBook(nullptr, book, deleteFiles))
            emit signal_bookDeleted(book.filePath, book.bookId, deleteFiles);
    };
    // Sends the category's index, so m_classifyNames must stay in the order the receiver of
    // signal_bookMove uses.
    actions.moveBook = [this, book](int classifyIndex) { emit signal_bookMove(classifyIndex, book.filePath); };
    QMenu *menu = shelfBookMenu(this, m_classifyNames, actions);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void ShelfList::onPressed(const QModelIndex &index, bool onAction, bool rightButton)
{
    if (!index.isValid())
        return;
    if (rightButton)
    {
        // popup() returns at once, so the menu has to outlive this call; it deletes itself on
        // closing.
        if (QMenu *menu = bookMenu(index.row()))
            menu->popup(QCursor::pos());
        return;
    }
    // The entry is put together at the moment of the press, so the receiver gets the state the
    // book had then.
    emit signal_bookClicked(entryAt(index.row()), onAction);
}

void ShelfList::hideAllItems()
{
    m_model->hideAll();
}

void ShelfList::updateCount()
{
    setCount(m_model->rowCount());
}

void ShelfList::setCount(int count)
{
    m_count->setText(countHtml(count));
}

void ShelfList::clearCount()
{
    m_count->clear();
}

// The full name is kept for classifyName(), while the label gets the shortened one. Compare
// categories by classifyName(), not by titleText().
void ShelfList::setClassifyTitle(const QString &name)
{
    m_classifyName = name;
    m_title->setText(elideText(18, name, 140));
}

void ShelfList::showClassify(const QString &name, const QString &countText)
{
    setClassifyTitle(name);
    // A text that is not a number counts as 0.
    setCount(countText.toInt());
}

// Also puts the title back to the default category, so a caller that wants another title has to
// set it after this call.
void ShelfList::clearItems()
{
    m_model->clear();
    setClassifyTitle(QStringLiteral("全部分类"));
    setCount(0);
}

void ShelfList::clearSearch()
{
    clearItems();
    emit signal_clearSearchResult();
    setEmptyText(QString());
}

void ShelfList::clearSearchResult()
{
    emit signal_clearSearchResult();
}

// Unlike clearSearchResult(), which only empties the field, this also runs the field's own search
// slot with the empty text.
void ShelfList::resetSearch()
{
    m_search->setText(QString());
    m_search->on_search_slot();
}

void ShelfList::setEmptyText(const QString &text)
{
    m_view->setEmptyText(text);
}

void ShelfList::hideSearchHistory()
{
    if (m_search && m_search->isHistoryVisible())
        m_search->hideHistory();
}

void ShelfList::clearSelectAll()
{
    m_selectAll->setCheckState(Qt::Unchecked);
}

bool ShelfList::isListView() const
{
    // Before initUi() there is no switch, and the answer is cover view.
    return m_viewSwitch && m_viewSwitch->isChecked();
}

// The widget owns the effect and can hold just one, so a second call replaces the earlier shadow.
void ShelfList::addShadow(QWidget *widget, int dx, int dy, int blur, const QColor &colour)
{
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setOffset(dx, dy);
    shadow->setColor(colour);
    shadow->setBlurRadius(blur);
    widget->setGraphicsEffect(shadow);
}

void ShelfList::checkedBooks(QStringList &paths, QStringList &ids, bool &anyPdf) const
{
    m_model->checkedBooks(paths, ids, anyPdf);
}

QString ShelfList::titleText() const
{
    return m_title->text();
}

// Returns the label's text with its colour markup, not the bare number.
QString ShelfList::countText() const
{
    return m_count->text();
}

void ShelfList::on_switchListing_slot()
{
    // Has to come before clearItems(): unticking runs on_changeState_slot(), which clears the
    // checks in the model while the rows are still there.
    if (m_selectAll->isChecked())
        m_selectAll->setCheckState(Qt::Unchecked);
    if (m_search->isActiveWindow() && m_search->hasFocus())
        setFocus();
    clearItems();
    if (m_viewSwitch->isChecked())
    {
        m_viewSwitch->setToolTip(QStringLiteral("封面视图"));
        m_viewSwitch->setStyleSheet(
            QStringLiteral("QToolButton{border-Image:url(:/image/Resources/image/show_cover.png)}"));
    }
    else
    {
        m_viewSwitch->setToolTip(QStringLiteral("列表视图"));
        m_viewSwitch->setStyleSheet(
            QStringLiteral("QToolButton{border-Image:url(:/image/Resources/image/show_list.png)}"));
    }
    m_view->setListView(m_viewSwitch->isChecked());
    // The signal carries the opposite of the button: a checked button means list view and sends
    // false. It goes out last, when the list is empty and the view is already in its new mode, so
    // the receiver can fill it.
    emit signal_switch(!m_viewSwitch->isChecked());
}

void ShelfList::showSortMode(int mode)
{
    if (mode < 0 || mode >= m_sortBox->count() || mode == m_sortBox->currentIndex())
        return;
    // Without the blocker the new index would reach on_selectCurrent_slot() and ask for a sort
    // that the shelf has already done.
    const QSignalBlocker quiet(m_sortBox);
    m_sortBox->setCurrentIndex(mode);
}

void ShelfList::on_selectCurrent_slot(int index)
{
    emit signal_sortBook(index);
}

void ShelfList::on_importFile_slot()
{
    emit signal_importFile();
}

void ShelfList::on_changeState_slot(int state)
{
    // Only the fully checked state ticks the books; any other state unticks them.
    m_model->setAllChecked(state == Qt::Checked);
}

// Asks once for all ticked books. The model is only told to forget their checks; removing the rows
// is left to the receiver of signal_deleteItem.
void ShelfList::on_deleteItem_slot()
{
    QStringList paths, ids;
    bool anyPdf = false;
    checkedBooks(paths, ids, anyPdf);
    if (paths.isEmpty())
    {
        ReaderPrompter::information(m_mainWindow, QStringLiteral("提示"), QStringLiteral("请选择要删除的书籍"));
        return;
    }
    Prompt prompt;
    prompt.parent = m_mainWindow;
    prompt.title = QStringLiteral("删除");
    prompt.text = QStringLiteral("确定要删除这些书籍？");
    prompt.buttons = QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    // Index into the buttons above: Escape counts as the second one, cancel, and only answer 0
    // deletes.
    prompt.escapeButton = 1;
    prompt.checkBoxText = QStringLiteral("同时删除源文件");
    // Without a PDF the box is ticked and locked, and the source files are always deleted. One PDF
    // among the books unticks and unlocks it, and then the user's choice applies to the whole
    // selection.
    prompt.checkBoxChecked = !anyPdf;
    prompt.checkBoxEnabled = anyPdf;
    const PromptAnswer answer = ReaderPrompter::current().ask(prompt);
    if (answer.button == 0)
    {
        m_model->forgetChecks(paths);
        emit signal_deleteItem(paths, ids, anyPdf ? answer.checked : true);
    }
    // Runs after a cancel too, so a selection made with select-all is dropped either way. Books
    // ticked one by one stay ticked after a cancel.
    if (m_selectAll->isChecked())
        m_selectAll->setCheckState(Qt::Unchecked);
}

void ShelfList::on_search_slot(QString text)
{
    emit signal_search(text);
}

void ShelfList::on_setClassify_slot(QString name, QString countText)
{
    showClassify(name, countText);
    // Comes before the rows are hidden, since hidden books keep their checks and would still be
    // part of a batch delete. This clears them only if the select-all box was ticked.
    clearSelectAll();
    hideAllItems();
    // Sent last, so the receiver fills a list that is already empty and titled.
    emit signal_reloadShelf(name);
}

void ShelfList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), Qt::white);
    QWidget::paintEvent(event);
}
