/*
 * Builds the reading bar and translates between its widgets and the signals and slots the rest of
 * the reader uses. A click or Return reaches an on_..._slot, which first puts the bar's own
 * checked state in order and then emits the matching signal. In the other direction the page, the
 * page count, the view mode and the book format are pushed in through setters that emit none of
 * the bar's signals, so an update from outside doesn't echo back. reset cuts the outside
 * connections, so signals have to be connected again after it.
 */
#include "reader/view/ToolBar.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/UiText.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/ReadingViewResources.h"
#include "reader/view/SearchLine.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

CToolBar::CToolBar(QWidget *parent) : QWidget(parent)
{
    initReadingViewResources();
    const QString font = uiFontFamily();
    setFixedHeight(57);
    // Painted from its own style sheet: the page stack's style sheet would otherwise override a palette.
    setAttribute(Qt::WA_StyledBackground);

    m_back = new QPushButton(QStringLiteral("退出阅读"), this);
    m_back->setFixedSize(72, 26);
    m_back->setCursor(Qt::PointingHandCursor);
    // Without focus of its own, a click on the button leaves the keyboard focus where it was.
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #ff584c;border-radius:3px;color:#ff584c;font:12px '%1';}"
                       "QPushButton:hover{background:#fff0ef;}")
            .arg(font));
    connect(m_back, &QPushButton::clicked, this, &CToolBar::on_back_slot);

    m_search = new SearchLine(this);
    m_search->setFixedSize(240, 26);
    m_search->setPlaceholderText(QStringLiteral("请输入关键词"));

    m_home = navigationButton(QStringLiteral("home"), 12);
    m_previous = navigationButton(QStringLiteral("previous"), 10);
    m_next = navigationButton(QStringLiteral("next"), 10);
    m_end = navigationButton(QStringLiteral("end"), 12);
    connect(m_home, &QToolButton::clicked, this, &CToolBar::on_home_slot);
    connect(m_previous, &QToolButton::clicked, this, &CToolBar::on_previous_slot);
    connect(m_next, &QToolButton::clicked, this, &CToolBar::on_next_slot);
    connect(m_end, &QToolButton::clicked, this, &CToolBar::on_end_slot);

    m_pageField = new QLineEdit(this);
    m_pageField->setFixedSize(49, 25);
    m_pageField->setAlignment(Qt::AlignCenter);
    m_pageField->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_pageField, &QLineEdit::returnPressed, this, &CToolBar::on_returnPressed_slot);
    m_pageCount = new QLabel(QStringLiteral("/"), this);

    m_catalog = panelButton(QStringLiteral("catalog"));
    m_mark = panelButton(QStringLiteral("mark"));
    m_note = panelButton(QStringLiteral("note"));
    m_font = panelButton(QStringLiteral("Aa"));
    m_catalog->setToolTip(QStringLiteral("目录"));
    m_mark->setToolTip(QStringLiteral("书签"));
    m_note->setToolTip(QStringLiteral("划线与笔记"));
    m_font->setToolTip(QStringLiteral("字体与背景"));
    connect(m_catalog, &QPushButton::clicked, this, &CToolBar::on_catalog_slot);
    connect(m_mark, &QPushButton::clicked, this, &CToolBar::on_mark_slot);
    connect(m_note, &QPushButton::clicked, this, &CToolBar::on_note_slot);
    connect(m_font, &QPushButton::clicked, this, &CToolBar::on_font_slot);

    m_switcher = new QToolButton(this);
    // Checked stands for double-page mode; setPageModeIcon keeps this flag and the picture in
    // step.
    m_switcher->setCheckable(true);
    m_switcher->setFixedSize(96, 24);
    m_switcher->setFocusPolicy(Qt::NoFocus);
    m_switcher->setCursor(Qt::PointingHandCursor);
    m_switcher->setStyleSheet(QStringLiteral("QToolButton{border:none;border-image:url(:/read/Resources/read/double.png);}"));
    connect(m_switcher, &QToolButton::clicked, this, &CToolBar::on_switcher_slot);

    // The navigation controls sit in a widget of their own so that paintEvent can move them as one
    // block.
    m_navigation = new QWidget(this);
    auto *navigation = new QHBoxLayout(m_navigation);
    navigation->setSpacing(0);
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->addStretch();
    navigation->addWidget(m_home);
    navigation->addSpacing(8);
    navigation->addWidget(m_previous);
    navigation->addSpacing(8);
    navigation->addWidget(m_pageField);
    navigation->addSpacing(6);
    navigation->addWidget(m_pageCount);
    navigation->addSpacing(8);
    navigation->addWidget(m_next);
    navigation->addSpacing(8);
    navigation->addWidget(m_end);
    navigation->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(30, 0, 20, 0);
    layout->setSpacing(15);
    for (QWidget *button : {static_cast<QWidget *>(m_catalog), static_cast<QWidget *>(m_mark),
                            static_cast<QWidget *>(m_note), static_cast<QWidget *>(m_font),
                            static_cast<QWidget *>(m_switcher)})
        layout->addWidget(button);
    layout->addWidget(m_navigation);
    layout->addStretch();
    layout->addWidget(m_search);
    layout->addSpacing(15);
    layout->addWidget(m_back);
    setStyleSheet(QStringLiteral("CToolBar{background:#fafafa}"));
    m_pageField->setStyleSheet(
        QStringLiteral("color:#666;font:12px '%1';border:1px solid #ECECEC;background:#fff;").arg(font));
    m_pageCount->setStyleSheet(QStringLiteral("border:none;color:#666;font:12px '%1'").arg(font));
}

CToolBar::~CToolBar()
{
    // If the search line is still a child when the base destructor runs, it is deleted there and
    // the posted deletion is dropped with it, so it is not deleted twice.
    m_search->deleteLater();
}

QToolButton *CToolBar::navigationButton(const QString &picture, int width)
{
    auto *button = new QToolButton(this);
    button->setFixedSize(width, 15);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/%1.png);").arg(picture));
    return button;
}

// Fills the button's name into a style sheet: "mark" gives mark.png for the normal look and
// mark_h.png for hover and checked. When the resource toolbar.qss can be opened, its text replaces
// the built-in sheet completely, so it needs the same %1 placeholder to tell the buttons apart.
void CToolBar::stylePanelButton(QPushButton *button, const QString &name)
{
    QString style = QStringLiteral("QPushButton{border-image:url(:/read/Resources/read/%1.png);}"
                                   "QPushButton:hover,QPushButton:checked{border-image:url(:/read/Resources/read/%1_h.png);}");
    QFile file(QStringLiteral(":/qss/toolbar.qss"));
    if (file.open(QIODevice::ReadOnly))
        style = QString::fromUtf8(file.readAll());
    button->setStyleSheet(style.arg(name));
}

QPushButton *CToolBar::panelButton(const QString &name)
{
    auto *button = new QPushButton(this);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(56, 16);
    stylePanelButton(button, name);
    return button;
}

// Page 0 is shown as 1, so the field doesn't display a page below the first. Other text goes in
// unchanged.
void CToolBar::setPageText(const QString &text)
{
    m_pageField->setText(text == QStringLiteral("0") ? QStringLiteral("1") : text);
}

int CToolBar::pageNumber() const
{
    // Gives 0 when the field is empty or doesn't hold a number.
    return m_pageField->text().toInt();
}

// A count of 0 leaves just the slash; 12 shows as "/ 12页".
void CToolBar::setPageCount(int count)
{
    m_pageCount->setText(count == 0 ? QStringLiteral("/ ") : QStringLiteral("/ %1页").arg(count));
}

void CToolBar::uncheckOthers(QPushButton *keep)
{
    for (QPushButton *button : {m_catalog, m_mark, m_note, m_font})
        if (button != keep && button->isChecked())
            button->setChecked(false);
}

// The picture shows the mode a click would lead to, not the current one: in double-page mode it is
// "single", otherwise "double".
void CToolBar::setPageModeIcon(bool doublePage)
{
    m_switcher->setStyleSheet(QStringLiteral("QToolButton{border:none;border-image:url(:/read/Resources/read/%1.png)}")
                                  .arg(doublePage ? QStringLiteral("single") : QStringLiteral("double")));
    m_switcher->setChecked(doublePage);
}

void CToolBar::hideSearch(bool keepText)
{
    if (!keepText)
        m_search->clear();
    m_search->hideHistory();
}

// PDF books hide all four panel buttons. For other formats they are shown, and the font button
// wears the zoom picture for EBK and "Aa" for the rest; this is set on each call because the bar
// is reused between books.
void CToolBar::setBookFormat(const QString &format)
{
    const bool pdf = format == QStringLiteral("PDF");
    for (QPushButton *button : {m_font, m_mark, m_note, m_catalog})
        button->setVisible(!pdf);
    if (!pdf)
        stylePanelButton(m_font, format == QStringLiteral("EBK") ? QStringLiteral("zoom") : QStringLiteral("Aa"));
}

void CToolBar::reset()
{
    m_search->clear();
    m_search->hideHistory();
    setPageCount(0);
    uncheckOthers();
    // Drops the connections where the bar is the sender. The buttons' connections to the bar's
    // slots have the buttons as senders, so they survive.
    disconnect(this, nullptr, nullptr, nullptr);
}

void CToolBar::on_back_slot()
{
    emit signal_back();
}

void CToolBar::on_home_slot()
{
    emit signal_home();
}

void CToolBar::on_previous_slot()
{
    emit signal_previous();
}

void CToolBar::on_next_slot()
{
    emit signal_next();
}

void CToolBar::on_end_slot()
{
    emit signal_end();
}

// clicked arrives after the button has toggled, so a second click finds it unchecked. The signal
// doesn't carry that state; a receiver can read it from catalogButton(). The mark, note and font
// slots work the same way.
void CToolBar::on_catalog_slot()
{
    uncheckOthers(m_catalog);
    emit signal_cat();
}

void CToolBar::on_mark_slot()
{
    uncheckOthers(m_mark);
    emit signal_mark();
}

void CToolBar::on_note_slot()
{
    uncheckOthers(m_note);
    emit signal_note();
}

void CToolBar::on_font_slot()
{
    uncheckOthers(m_font);
    // The rectangle is in the bar's coordinates, so a receiver has to map it before using it in
    // another widget or on the screen.
    emit signal_font(m_font->geometry());
}

void CToolBar::on_switcher_slot()
{
    uncheckOthers();
    // The click has already toggled the switch, so this is the new mode. It is read before the
    // signal goes out, so the picture set below follows the click even if a receiver changes the
    // switch meanwhile.
    const bool checked = m_switcher->isChecked();
    emit signal_single(checked);
    setPageModeIcon(checked);
}

// Input that parsePageInput rejects brings up a message and no signal; the text stays in the field
// for correction.
void CToolBar::on_returnPressed_slot()
{
    int page = 0;
    if (!parsePageInput(m_pageField->text(), &page))
    {
        ReaderPrompter::information(this, QStringLiteral("提示"), QStringLiteral("请输入有效的页码"));
        return;
    }
    emit signal_page(page);
}

void CToolBar::on_page_slot(int page)
{
    setPageText(QString::number(page));
}

void CToolBar::on_switchStatus_slot(bool doublePage)
{
    setPageModeIcon(doublePage);
}

// The layout places the navigation block right after the switcher, and each paint moves it to the
// middle of the bar: a 300 wide block in a 1200 wide bar goes to x = 450. Its y stays as the
// layout set it. Once the block is there the move changes nothing, so painting doesn't keep
// triggering itself.
void CToolBar::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    m_navigation->move((width() - m_navigation->width()) / 2, m_navigation->y());
}
