/*
 * Builds a book tile out of child widgets and keeps them in step with the book's state. Setters
 * first fill the fields, then one of initCoverView, initListView or initHistoryView creates the
 * widgets from them. After that, setState, setDownloading and the progress methods change the
 * widgets in place. Widgets a view doesn't build stay null, and the update methods test for that,
 * so they can also be called before a view exists. Clicks, moves, deletions and check changes
 * leave as signals.
 */
#include "reader/view/IconCover.h"

#include "reader/common/Prompter.h"
#include "reader/common/UiText.h"
#include "reader/view/ShelfText.h"
#include "reader/view/MyCover.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

const char *const kCheckBoxStyle =
    "QCheckBox::indicator:unchecked{image:url(:/image/Resources/image/checkbox_unchecked.png);}"
    "QCheckBox::indicator:checked{image:url(:/image/Resources/image/checkbox_checked.png);}";
const char *const kProgressStyle = "QProgressBar{background:#ebebeb;border-radius:3px}"
                                   "QProgressBar::chunk{background:#ff584c;border-radius:3px}";
const char *const kBadgeColour = "#ff584c";

QLabel *styledLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

IconCover::IconCover(QWidget *parent) : QWidget(parent)
{
}

IconCover::~IconCover() = default;

void IconCover::setFormat(int type)
{
    // The rest of the class compares this text with "EPUB" and "PDF", so what formatText returns
    // for those two must match exactly.
    m_format = formatText(type);
}

void IconCover::setCheckState(int state)
{
    // Before a view is built the state is only kept here, and buildLeftColumn applies it. Once the
    // box exists, a call that changes its state also emits signal_checkChanged, just as a click
    // does.
    m_pendingCheck = state;
    if (m_selectionBox)
        m_selectionBox->setCheckState(static_cast<Qt::CheckState>(state));
}

int IconCover::checkState() const
{
    return m_selectionBox ? m_selectionBox->checkState() : m_pendingCheck;
}

int IconCover::downloadProgressValue() const
{
    return m_progressBar ? m_progressBar->value() : 0;
}

QString IconCover::actionText() const
{
    return m_actionButton ? m_actionButton->text() : QString();
}

QString IconCover::statusText() const
{
    return m_statusLabel ? m_statusLabel->text() : QString();
}

bool IconCover::isFinishedBadgeVisible() const
{
    // isHidden is used since isVisible would be false for as long as the tile itself is not on
    // screen.
    return m_finishedBadge && !m_finishedBadge->isHidden();
}

QString IconCover::elidedTitle() const
{
    // The figures here are separate from the 14 and m_titleWidth that initCoverView passes, so
    // this text can differ from the title shown on the tile.
    return elideText(12, m_bookName, 115);
}

QString IconCover::elidedAuthor() const
{
    return elideText(10, m_author, 138);
}

QString IconCover::elidedPublisher() const
{
    return elideText(10, m_publisher, 127);
}

// Creates the selection box and the cover, but returns just the box: the caller has to place
// m_coverLabel in a layout itself. With badges the cover is 100 by 140 and carries the finished
// badge; without them it is 60 by 80 and m_finishedBadge stays null.
QWidget *IconCover::buildLeftColumn(bool badges)
{
    m_selectionBox = new QCheckBox(this);
    m_selectionBox->setFocusPolicy(Qt::NoFocus);
    m_selectionBox->setStyleSheet(QString::fromLatin1(kCheckBoxStyle));
    m_selectionBox->setFixedWidth(24);
    // Set before the connection below, so restoring the earlier state emits no signal.
    m_selectionBox->setCheckState(static_cast<Qt::CheckState>(m_pendingCheck));
    connect(m_selectionBox, &QCheckBox::stateChanged, this, [this](int state) {
        m_pendingCheck = state;
        emit signal_checkChanged(this, state);
    });

    m_coverWidth = badges ? 100 : 60;
    m_coverHeight = badges ? 140 : 80;
    m_coverLabel = new CMyCover(this);
    m_coverLabel->setFixedSize(m_coverWidth, m_coverHeight);
    m_coverLabel->setBookId(m_bookId);
    m_coverLabel->setCover(m_cover, m_coverWidth, m_coverHeight);
    if (badges)
    {
        // The layout belongs to the cover label, so the badge lies on top of the picture in its
        // upper left corner.
        auto *badgeLayout = new QHBoxLayout(m_coverLabel);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->setAlignment(Qt::AlignTop);
        m_finishedBadge = styledLabel(
            QStringLiteral("读完"),
            QStringLiteral("background-color:%1;color:#fff;font-size:12px;border-radius:3px;").arg(kBadgeColour),
            m_coverLabel);
        m_finishedBadge->setFixedSize(36, 19);
        m_finishedBadge->setAlignment(Qt::AlignCenter);
        m_finishedBadge->setVisible(m_finished);
        badgeLayout->addWidget(m_finishedBadge, 0, Qt::AlignLeft);
        badgeLayout->addStretch(1);
    }
    return m_selectionBox;
}

// Creates the three widgets of the progress line without placing them. It has to run before
// showStateOnProgressLine, which uses them without a null test.
void IconCover::buildProgressWidgets(const QString &status, int barWidth, const QString &statusStyle)
{
    m_statusLabel = styledLabel(status, statusStyle, this);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setFixedSize(barWidth, 6);
    m_progressBar->setStyleSheet(QString::fromLatin1(kProgressStyle));
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(m_readProgress);
    // arg replaces %1 and leaves the last percent sign, so 7 gives "7%".
    m_percentLabel = styledLabel(QStringLiteral("%1%").arg(m_readProgress), QStringLiteral("font:12px '微软雅黑';"), this);
}

// Adapts a freshly built progress line, which starts out showing reading progress, to the other
// states. State 1 keeps it as built. A paused download (-1) is reduced to a word on the compact
// tile, while in list view its bar stays visible and initListView fills it with the download's
// progress.
void IconCover::showStateOnProgressLine()
{
    if (m_state == 1)
        return;
    if (m_state == 0)
        m_statusLabel->setText(m_format == QLatin1String("EPUB") ? QStringLiteral("在线阅读") : QStringLiteral("未下载"));
    else if (m_state == -2)
        m_statusLabel->setText(QStringLiteral("已下架"));
    else if (m_state == -1 && m_compact)
        m_statusLabel->setText(QStringLiteral("已暂停"));
    if (m_compact || m_state == 0 || m_state == -2)
    {
        m_progressBar->hide();
        m_percentLabel->hide();
    }
}

void IconCover::initCoverView()
{
    // Set first, since showStateOnProgressLine depends on it. The layout made at the end is
    // installed on the tile, and a QWidget takes just one, so a tile gets a single init call in
    // its life.
    m_compact = true;
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(buildLeftColumn(true));
    left->addStretch(1);

    auto *title = styledLabel(elideText(14, m_bookName, m_titleWidth), QStringLiteral("font:14px '微软雅黑';color:#333"), this);
    title->setAlignment(Qt::AlignCenter);
    auto *author = styledLabel(elideText(12, m_author, m_titleWidth), QStringLiteral("font:12px '微软雅黑';color:#adadad;"), this);
    author->setAlignment(Qt::AlignCenter);
    buildProgressWidgets(QStringLiteral("已读:"), 50, QStringLiteral("font:12px '微软雅黑';color:#333"));
    showStateOnProgressLine();

    auto *progress = new QHBoxLayout;
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(3);
    progress->addWidget(m_statusLabel, 0, Qt::AlignCenter);
    progress->addWidget(m_progressBar, 0, Qt::AlignCenter);
    progress->addWidget(m_percentLabel, 0, Qt::AlignCenter);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(6);
    right->addWidget(m_coverLabel, 0, Qt::AlignCenter);
    right->addStretch();
    right->addWidget(title, 0, Qt::AlignCenter);
    right->addWidget(author, 0, Qt::AlignCenter);
    right->addLayout(progress);
    right->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(left);
    layout->addLayout(right);
}

void IconCover::initListView()
{
    m_compact = false;
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(buildLeftColumn(true));
    left->addStretch(1);

    // 4 * 108 = 432: a list row has room for four times the tile's title width.
    const int wide = 4 * m_titleWidth;
    auto *title = styledLabel(elideText(14, m_bookName, wide), QStringLiteral("font:bold 14px '微软雅黑';color:#333"), this);
    auto *author = styledLabel(elideText(12, QStringLiteral("作者：") + m_author, wide),
                               QStringLiteral("font: 12px '微软雅黑';color:#666;"), this);
    auto *publisher = styledLabel(elideText(12, QStringLiteral("出版社：") + m_publisher, wide),
                                  QStringLiteral("font: 12px '微软雅黑';color:#666"), this);
    buildProgressWidgets(QStringLiteral("阅读进度:"), 75, QStringLiteral("font: 12px '微软雅黑';color:#666"));
    showStateOnProgressLine();

    m_actionButton = new QPushButton(this);
    m_actionButton->setFixedSize(69, 23);
    m_actionButton->setCursor(Qt::PointingHandCursor);
    m_actionButton->setFocusPolicy(Qt::NoFocus);
    m_actionButton->setStyleSheet(QStringLiteral("border:1px solid #999;border-radius:3px;font:12px '微软雅黑';"));
    connect(m_actionButton, &QPushButton::clicked, this, &IconCover::on_clicked_slot);
    const bool epub = m_format == QLatin1String("EPUB");
    // Runs after showStateOnProgressLine and completes it. In state -1 it swaps the reading
    // progress for the download's, and the button offers to pause or resume depending on
    // m_downloading.
    switch (m_state)
    {
    case 1:
        m_actionButton->setText(QStringLiteral("开始阅读"));
        break;
    case 0:
        m_actionButton->setText(epub ? QStringLiteral("开始阅读") : QStringLiteral("开始下载"));
        break;
    case -1:
        m_statusLabel->setText(QStringLiteral("下载进度:"));
        m_progressBar->setValue(m_downloadProgress);
        m_percentLabel->setText(QStringLiteral("%1%").arg(m_downloadProgress));
        m_actionButton->setText(m_downloading ? QStringLiteral("暂停下载") : QStringLiteral("继续下载"));
        break;
    case -2:
        m_actionButton->hide();
        break;
    default:
        break;
    }

    auto *authorRow = new QHBoxLayout;
    authorRow->setSpacing(10);
    authorRow->addWidget(author);
    authorRow->addStretch();
    auto *publisherRow = new QHBoxLayout;
    publisherRow->setSpacing(30);
    publisherRow->addWidget(publisher);
    publisherRow->addStretch();
    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(5);
    progressRow->addWidget(m_statusLabel);
    progressRow->addWidget(m_progressBar);
    progressRow->addWidget(m_percentLabel);
    progressRow->addStretch();
    auto *info = new QVBoxLayout;
    info->setSpacing(13);
    // The stretches of 15 above and 42 below share the spare height in that ratio, so the text
    // block sits in the upper part of the row.
    info->addStretch(15);
    info->addWidget(title);
    info->addLayout(authorRow);
    info->addLayout(publisherRow);
    info->addLayout(progressRow);
    info->addStretch(42);

    auto *buttonColumn = new QVBoxLayout;
    buttonColumn->setSpacing(15);
    buttonColumn->addWidget(m_actionButton, 0, Qt::AlignTop);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addLayout(left);
    layout->addWidget(m_coverLabel);
    layout->addSpacing(20);
    layout->addLayout(info);
    layout->addStretch();
    layout->addLayout(buttonColumn);
}

// A row with fixed columns and no progress line. m_statusLabel stays null, so later calls of
// setState and setDownloading just store their value; the state has to be set before this call to
// choose the right button.
void IconCover::initHistoryView()
{
    auto *front = new QHBoxLayout;
    front->setContentsMargins(0, 0, 0, 0);
    front->setSpacing(0);
    front->addWidget(buildLeftColumn(false));
    front->addWidget(m_coverLabel, 0, Qt::AlignCenter);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(0);
    layout->addLayout(front);
    layout->addSpacing(10);
    // The colour also picks the weight: "#333" makes the cell bold. With minimum set, the width is
    // a lower bound and the cell may grow, as the title does; the other cells keep their width and
    // the stretches take up the spare room.
    auto addCell = [this, layout](const QString &text, const QString &colour, int width, bool minimum) {
        const QString style = colour == QLatin1String("#333") ? QStringLiteral("font:bold 14px '微软雅黑';color:") + colour
                                                              : QStringLiteral("font: 14px '微软雅黑';color:") + colour;
        auto *cell = styledLabel(text, style, this);
        cell->setWordWrap(true);
        cell->setAlignment(Qt::AlignCenter);
        if (minimum)
            cell->setMinimumWidth(width);
        else
            cell->setFixedWidth(width);
        layout->addWidget(cell);
        layout->addStretch();
    };
    addCell(m_bookName, QStringLiteral("#333"), 240, true);
    addCell(m_author, QStringLiteral("#666"), 98, false);
    addCell(m_publisher, QStringLiteral("#666"), 120, false);
    addCell(m_publishDate, QStringLiteral("#666"), 70, false);
    addCell(m_fileSize, QStringLiteral("#666"), 57, false);
    addCell(m_lastReadTime, QStringLiteral("#666"), 85, false);
    // Any other state, -1 included, gets the red label in place of a button.
    if (m_state == 0 || m_state == 1)
    {
        m_actionButton = new QPushButton(m_state == 0 ? QStringLiteral("加入书架") : QStringLiteral("阅读"), this);
        m_actionButton->setFixedSize(68, 23);
        m_actionButton->setCursor(Qt::PointingHandCursor);
        m_actionButton->setFocusPolicy(Qt::NoFocus);
        m_actionButton->setStyleSheet(QStringLiteral("border:1px solid #999;border-radius:3px;font:14px '微软雅黑'"));
        connect(m_actionButton, &QPushButton::clicked, this, &IconCover::on_clicked_slot);
        layout->addWidget(m_actionButton, 0, Qt::AlignCenter);
    }
    else
    {
        auto *gone = styledLabel(QStringLiteral("已下架"), QStringLiteral("font: 14px '微软雅黑';color:red"), this);
        gone->setFixedWidth(70);
        gone->setAlignment(Qt::AlignCenter);
        layout->addWidget(gone);
    }
    layout->addSpacing(10);
    // From here on left presses no longer emit signal_mousePress and the tile's own context menu
    // is off; the button still reports clicks.
    m_historyRow = true;
}

void IconCover::setState(int state)
{
    // The state is stored even without widgets, so that an init call made later can use it. With a
    // progress line present, 1 and -2 redraw it, while 0 and -1 leave the widgets as they are.
    m_state = state;
    if (!m_statusLabel)
        return;
    if (state == 1)
    {
        m_statusLabel->setText(m_compact ? QStringLiteral("已读:") : QStringLiteral("阅读进度:"));
        m_progressBar->setValue(m_readProgress);
        m_progressBar->show();
        m_percentLabel->setText(QStringLiteral("%1%").arg(m_readProgress));
        m_percentLabel->show();
        // A finished download turns the pause button into the reading button; a button with
        // another text keeps it.
        if (m_actionButton && m_actionButton->text() == QStringLiteral("暂停下载"))
            m_actionButton->setText(QStringLiteral("开始阅读"));
    }
    else if (state == -2)
    {
        m_statusLabel->setText(QStringLiteral("已下架"));
        m_progressBar->hide();
        m_percentLabel->hide();
        if (m_actionButton)
            m_actionButton->hide();
    }
}

void IconCover::setDownloading(bool on)
{
    m_downloading = on;
    // Switching off just records the flag; the texts stay until another call changes them.
    if (!on || !m_statusLabel)
        return;
    // The compact tile shows the word alone, so bar and percentage are hidden. setState(1) or
    // refreshReadProgress brings them back.
    if (m_compact)
    {
        m_statusLabel->setText(QStringLiteral("下载中"));
        m_progressBar->hide();
        m_percentLabel->hide();
        return;
    }
    m_statusLabel->setText(QStringLiteral("下载进度:"));
    if (m_actionButton)
        m_actionButton->setText(QStringLiteral("暂停下载"));
    m_progressBar->show();
    m_percentLabel->show();
}

void IconCover::setActionText(const QString &text)
{
    if (m_actionButton)
        m_actionButton->setText(text);
}

void IconCover::setDownloadProgress(const QString &percent)
{
    // Text that is not a whole number gives 0 for the bar, while the label shows it as passed.
    // "45" sets the bar to 45 and the label to "45%"; "130" fills the bar to 100 and the label
    // reads "130%".
    m_downloadProgress = percent.toInt();
    if (m_progressBar && m_percentLabel)
    {
        m_progressBar->setValue(std::clamp(m_downloadProgress, 0, 100));
        m_percentLabel->setText(percent + QLatin1Char('%'));
    }
}

// Puts the line back to reading progress and shows all three widgets, whatever hid them before.
// The new value has to be stored through setReadProgress first.
void IconCover::refreshReadProgress()
{
    if (!m_statusLabel)
        return;
    m_statusLabel->setText(m_compact ? QStringLiteral("已读:") : QStringLiteral("阅读进度:"));
    // QProgressBar ignores a value outside its range and would keep the old one, hence the clamp.
    m_progressBar->setValue(std::clamp(m_readProgress, 0, 100));
    m_percentLabel->setText(QStringLiteral("%1%").arg(m_readProgress));
    m_statusLabel->show();
    m_progressBar->show();
    m_percentLabel->show();
}

void IconCover::updateFinishedBadge(bool finished)
{
    m_finished = finished;
    if (m_finishedBadge)
        m_finishedBadge->setVisible(finished);
}

void IconCover::setHighlight(bool on, const QColor &colour)
{
    m_paintBackground = on;
    m_background = colour;
    update();
}

void IconCover::on_clicked_slot()
{
    // Emitted before the button is looked at, so a directly connected slot that calls
    // setDownloading or setActionText affects the branches below. Members are used after the
    // signal, so such a slot must not delete the tile on the spot; deleteLater is fine.
    emit signal_mousePress(this, m_state, true);
    if (!m_actionButton)
        return;
    const QString text = m_actionButton->text();
    if ((text == QStringLiteral("开始下载") || text == QStringLiteral("继续下载")) && m_downloading)
    {
        m_actionButton->setText(QStringLiteral("暂停下载"));
        m_downloading = false;
    }
    else if (text == QStringLiteral("暂停下载") && !m_downloading)
    {
        m_actionButton->setText(QStringLiteral("继续下载"));
        m_downloading = true;
    }
}

// Builds a new menu on each call, with the tile as its parent. The caller decides when it goes;
// otherwise it lives as long as the tile.
QMenu *IconCover::buildContextMenu()
{
    auto *menu = new QMenu(this);
    QFile style(QStringLiteral(":/qss/menu.qss"));
    if (style.open(QIODevice::ReadOnly))
        menu->setStyleSheet(QString::fromUtf8(style.readAll()));
    menu->addAction(QStringLiteral("删除图书"), this, &IconCover::on_deleteBook_slot);
    menu->addSeparator();
    QMenu *move = menu->addMenu(QStringLiteral("移动到分类"));
    // The map holds the actions of the latest menu only. It stores positions in m_classifyNames,
    // since two long names may look the same once shortened.
    m_menuMap.clear();
    for (int index = 0; index < m_classifyNames.size(); ++index)
    {
        QAction *action = move->addAction(elideText(18, m_classifyNames[index], 140), this, &IconCover::on_moveClassify_slot);
        m_menuMap.insert(action, index);
    }
    return menu;
}

void IconCover::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_historyRow)
    {
        // The base class ignores the event, so it moves on to the parent widget, which can offer a
        // menu of its own.
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu *menu = buildContextMenu();
    // popup returns at once, so the menu can't be deleted here. Without this attribute a closed
    // menu would stay behind as a child of the tile at every right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void IconCover::on_moveClassify_slot()
{
    // sender() is the chosen action, so this slot is meant to be reached through the menu. A
    // direct call finds no action and falls back to index 0.
    const int index = m_menuMap.value(qobject_cast<QAction *>(sender()), 0);
    emit signal_bookMove(index, m_filePath);
}

// Asks for confirmation and then just emits the wish; nothing is deleted here. Button 0 confirms,
// and closing the prompt with Escape counts as button 1, cancel.
void IconCover::on_deleteBook_slot()
{
    Prompt prompt;
    prompt.icon = QMessageBox::Information;
    prompt.title = QStringLiteral("删除");
    prompt.text = QStringLiteral("确定要删除该书籍？");
    prompt.buttons = QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    prompt.escapeButton = 1;
    prompt.checkBoxText = QStringLiteral("同时删除源文件");
    // Only for a PDF may the user choose about the source file, and the box starts unchecked. For
    // other formats it is checked and locked, and the signal carries true whatever the answer
    // holds.
    const bool pdf = m_format == QLatin1String("PDF");
    prompt.checkBoxChecked = !pdf;
    prompt.checkBoxEnabled = pdf;
    const PromptAnswer answer = Prompter::current().ask(prompt);
    if (answer.button == 0)
        emit signal_bookDeleted(m_filePath, m_bookId, pdf ? answer.checked : true);
}

void IconCover::on_downProgress_slot(qreal progress, QString speed)
{
    Q_UNUSED(speed);
    // The action button is among the widgets required, and the cover view has none, so progress
    // arriving this way shows in list view only.
    if (!m_statusLabel || !m_percentLabel || !m_progressBar || !m_actionButton)
        return;
    if (!(m_actionButton->text() == QStringLiteral("暂停下载") && m_statusLabel->text().contains(QStringLiteral("下载"))))
        m_statusLabel->setText(QStringLiteral("下载进度:"));
    // Rounded down so that 99.9 still counts as 99 and the line below doesn't announce the end too
    // early.
    const int percent = static_cast<int>(std::floor(progress));
    if (percent >= 100)
    {
        // Completion switches the line back to reading progress. m_state is not touched, so clicks
        // go on reporting the old state until setState is called.
        m_actionButton->setText(QStringLiteral("开始阅读"));
        m_statusLabel->setText(QStringLiteral("阅读进度:"));
        m_progressBar->setValue(std::clamp(m_readProgress, 0, 100));
        m_percentLabel->setText(QStringLiteral("%1%").arg(m_readProgress));
        return;
    }
    m_downloadProgress = std::max(percent, 0);
    m_progressBar->setValue(m_downloadProgress);
    m_percentLabel->setText(QStringLiteral("%1%").arg(m_downloadProgress));
}

void IconCover::mousePressEvent(QMouseEvent *event)
{
    // Presses on the selection box or the action button go to those widgets; this handles the rest
    // of the tile. History rows and other mouse buttons take the base class's path, which ignores
    // the event and passes it to the parent.
    if (event->button() == Qt::LeftButton && !m_historyRow)
    {
        emit signal_mousePress(this, m_state, false);
        return;
    }
    QWidget::mousePressEvent(event);
}

void IconCover::enterEvent(QEvent *event)
{
    if (m_handCursor)
        setCursor(Qt::PointingHandCursor);
    QWidget::enterEvent(event);
}

void IconCover::paintEvent(QPaintEvent *event)
{
    if (m_paintBackground)
    {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        // Painted before the children, so the colour shows around and behind them.
        painter.fillRect(rect(), m_background);
    }
    QWidget::paintEvent(event);
}
