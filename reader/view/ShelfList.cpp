#include "reader/view/ShelfList.h"

#include "reader/common/Prompter.h"
#include "reader/common/UiText.h"
#include "reader/view/IconCover.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/SearchLine.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const char *const kCheckBoxStyle =
    "QCheckBox::indicator:unchecked{image:url(:/image/Resources/image/checkbox_unchecked.png);}"
    "QCheckBox::indicator:checked{image:url(:/image/Resources/image/checkbox_checked.png);}";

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
    if (m_search)
        m_search->deleteLater();
}

void ShelfList::initUi(int count, QWidget *mainWindow)
{
    m_mainWindow = mainWindow;
    m_title = new QLabel(QStringLiteral("全部分类"), this);
    m_title->setStyleSheet(QStringLiteral("font:bold 16px '微软雅黑';color:#333"));
    m_count = new QLabel(countHtml(count), this);
    m_count->setStyleSheet(QStringLiteral("font:14px '微软雅黑'"));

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
    connect(m_viewSwitch, &QToolButton::clicked, this, &ShelfList::on_switchListing_slot);

    m_sortBox = new QComboBox(this);
    m_sortBox->setFixedSize(121, 26);
    m_sortBox->setStyleSheet(resourceText(QStringLiteral(":/qss/combox.qss")));
    m_sortBox->addItems({QStringLiteral("最近阅读降序"), QStringLiteral("最近阅读升序"), QStringLiteral("下载时间降序"),
                         QStringLiteral("下载时间升序")});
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
    page->addWidget(m_list);
}

void ShelfList::initList()
{
    m_list = new CMyListWidget(this);
    m_list->setEmptyText(QString());
    m_list->setStyleSheet(resourceText(QStringLiteral(":/qss/shelf.qss")));
    m_list->setViewMode(QListView::IconMode);
    m_list->setGridSize(QSize(174, 231));
    m_list->setSpacing(5);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleMaterialize(); });
    m_list->viewport()->installEventFilter(this);
}

bool ShelfList::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    {
        fitRowsToWidth();
        scheduleMaterialize();
    }
    return QWidget::eventFilter(watched, event);
}

void ShelfList::scheduleMaterialize()
{
    if (m_materializePending)
        return;
    m_materializePending = true;
    QTimer::singleShot(0, this, [this] {
        m_materializePending = false;
        materializeVisible();
    });
}

void ShelfList::describeItem(QListWidgetItem *item, const QString &path, const QString &bookId, const QString &format)
{
    item->setData(PathRole, path);
    item->setData(BookIdRole, bookId);
    item->setData(FormatRole, format);
    if (!item->data(CheckRole).isValid())
        item->setData(CheckRole, int(Qt::Unchecked));
}

void ShelfList::adoptTile(QListWidgetItem *item, IconCover *tile)
{
    if (!tile)
    {
        scheduleMaterialize();
        return;
    }
    if (!item->data(PathRole).isValid())
        describeItem(item, tile->filePath(), tile->bookId(), tile->format());
    tile->setCheckState(item->data(CheckRole).toInt());
    connect(tile, &IconCover::signal_checkChanged, this,
            [item](IconCover *, int state) { item->setData(CheckRole, state); });
    m_list->setItemWidget(item, tile);
}

void ShelfList::appendItem(QListWidgetItem *item, IconCover *tile)
{
    m_list->addItem(item);
    adoptTile(item, tile);
}

void ShelfList::prependItem(QListWidgetItem *item, IconCover *tile)
{
    m_list->insertItem(0, item);
    adoptTile(item, tile);
}

void ShelfList::removeItem(QListWidgetItem *item)
{
    if (!item)
        return;
    if (QWidget *tile = m_list->itemWidget(item))
    {
        m_list->removeItemWidget(item);
        tile->hide();
        tile->deleteLater();
    }
    delete item;
}

IconCover *ShelfList::tileOf(QListWidgetItem *item) const
{
    return item ? qobject_cast<IconCover *>(m_list->itemWidget(item)) : nullptr;
}

IconCover *ShelfList::ensureTile(QListWidgetItem *item)
{
    IconCover *tile = tileOf(item);
    if (tile || !item || !m_factory)
        return tile;
    tile = m_factory(item);
    if (tile)
        adoptTile(item, tile);
    return tile;
}

QListWidgetItem *ShelfList::findItem(const QString &key, bool byBookId) const
{
    const int role = byBookId ? BookIdRole : PathRole;
    for (int row = 0; row < m_list->count(); ++row)
    {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(role).toString() == key)
            return item;
    }
    return nullptr;
}

IconCover *ShelfList::findCover(const QString &key, bool byBookId)
{
    return ensureTile(findItem(key, byBookId));
}

void ShelfList::materializeVisible(bool margin)
{
    if (!m_list || !m_factory || m_list->count() == 0)
        return;
    if (!margin)
        scheduleMaterialize();
    const QRect view = m_list->viewport()->rect();
    const QRect wanted = margin ? view.adjusted(0, -view.height(), 0, view.height()) : view;
    const QModelIndex first = m_list->indexAt(QPoint(wanted.left() + 1, std::max(0, wanted.top()) + 1));
    int row = first.isValid() ? first.row() : 0;
    // Before the first layout every rectangle is empty: make the first screen's worth.
    int budget = 200;
    for (; row < m_list->count() && budget > 0; ++row)
    {
        QListWidgetItem *item = m_list->item(row);
        if (item->isHidden())
            continue;
        const QRect place = m_list->visualItemRect(item);
        if (place.isValid() && place.top() > wanted.bottom())
            break;
        if (place.isValid() && !place.intersects(wanted))
            continue;
        ensureTile(item);
        --budget;
    }
}

int ShelfList::tileCount() const
{
    int tiles = 0;
    for (int row = 0; row < m_list->count(); ++row)
        tiles += m_list->itemWidget(m_list->item(row)) ? 1 : 0;
    return tiles;
}

void ShelfList::hideAllItems()
{
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setHidden(true);
}

void ShelfList::updateCount()
{
    int shown = 0;
    for (int row = 0; row < m_list->count(); ++row)
        shown += m_list->item(row)->isHidden() ? 0 : 1;
    setCount(shown);
    scheduleMaterialize();
}

void ShelfList::setCount(int count)
{
    m_count->setText(countHtml(count));
}

void ShelfList::setClassifyTitle(const QString &name)
{
    m_classifyName = name;
    m_title->setText(elideText(18, name, 140));
}

void ShelfList::showClassify(const QString &name, const QString &countText)
{
    setClassifyTitle(name);
    setCount(countText.toInt());
}

void ShelfList::clearItems()
{
    // Tiles go first; the entries then go in one reset rather than one removal each.
    for (int row = m_list->count() - 1; row >= 0; --row)
    {
        QListWidgetItem *item = m_list->item(row);
        if (QWidget *tile = m_list->itemWidget(item))
        {
            m_list->removeItemWidget(item);
            tile->hide();
            tile->deleteLater();
        }
    }
    m_list->clear();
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

void ShelfList::resetSearch()
{
    m_search->setText(QString());
    m_search->on_search_slot();
}

void ShelfList::setEmptyText(const QString &text)
{
    m_list->setEmptyText(text);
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
    return m_viewSwitch && m_viewSwitch->isChecked();
}

int ShelfList::listRowWidth() const
{
    constexpr int kNarrowestRow = 600;
    return std::max(kNarrowestRow, m_list->viewport()->width() - 4);
}

void ShelfList::fitRowsToWidth()
{
    if (!isListView())
        return;
    const int width = listRowWidth();
    for (int row = 0; row < m_list->count(); ++row)
    {
        QListWidgetItem *item = m_list->item(row);
        const QSize hint = item->sizeHint();
        if (hint.width() != width)
            item->setSizeHint(QSize(width, hint.height()));
    }
}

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
    anyPdf = false;
    for (int row = 0; row < m_list->count(); ++row)
    {
        const QListWidgetItem *item = m_list->item(row);
        if (item->data(CheckRole).toInt() != Qt::Checked)
            continue;
        paths.append(item->data(PathRole).toString());
        ids.append(item->data(BookIdRole).toString());
        anyPdf = anyPdf || item->data(FormatRole).toString() == QLatin1String("PDF");
    }
}

QString ShelfList::titleText() const
{
    return m_title->text();
}

QString ShelfList::countText() const
{
    return m_count->text();
}

void ShelfList::on_switchListing_slot()
{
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
        m_list->setViewMode(QListView::ListMode);
        m_list->setFlow(QListView::TopToBottom);
        // Rows take the list's width; a grid would cut them to the grid's.
        m_list->setGridSize(QSize());
        m_list->setSpacing(0);
    }
    else
    {
        m_viewSwitch->setToolTip(QStringLiteral("列表视图"));
        m_viewSwitch->setStyleSheet(
            QStringLiteral("QToolButton{border-Image:url(:/image/Resources/image/show_list.png)}"));
        m_list->setViewMode(QListView::IconMode);
        m_list->setFlow(QListView::LeftToRight);
        m_list->setGridSize(QSize(174, 231));
        m_list->setSpacing(5);
    }
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    emit signal_switch(!m_viewSwitch->isChecked());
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
    for (int row = 0; row < m_list->count(); ++row)
    {
        QListWidgetItem *item = m_list->item(row);
        if (item->isHidden())
            continue;
        item->setData(CheckRole, state);
        if (IconCover *tile = tileOf(item))
            tile->setCheckState(state);
    }
}

void ShelfList::on_deleteItem_slot()
{
    QStringList paths, ids;
    bool anyPdf = false;
    checkedBooks(paths, ids, anyPdf);
    if (paths.isEmpty())
    {
        Prompter::information(m_mainWindow, QStringLiteral("提示"), QStringLiteral("请选择要删除的书籍"));
        return;
    }
    Prompt prompt;
    prompt.parent = m_mainWindow;
    prompt.title = QStringLiteral("删除");
    prompt.text = QStringLiteral("确定要删除这些书籍？");
    prompt.buttons = QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    prompt.escapeButton = 1;
    prompt.checkBoxText = QStringLiteral("同时删除源文件");
    prompt.checkBoxChecked = !anyPdf;
    prompt.checkBoxEnabled = anyPdf;
    const PromptAnswer answer = Prompter::current().ask(prompt);
    if (answer.button == 0)
        emit signal_deleteItem(paths, ids, anyPdf ? answer.checked : true);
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
    clearSelectAll();
    hideAllItems();
    emit signal_reloadShelf(name);
}

void ShelfList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), Qt::white);
    QWidget::paintEvent(event);
}
