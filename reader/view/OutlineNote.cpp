/*
 * One widget with three faces: a bubble of actions for selected text, a viewer for a note and an
 * editor for it. setMode throws away the current face, builds the next one and sets the size,
 * while paintEvent draws the matching background picture. The builders read m_text, m_underlined
 * and the arrow position as they run, so these must be right before setMode is called. Button
 * clicks leave as signals; apart from cancel, which hides the widget, the slots change nothing
 * here.
 */
#include "reader/view/OutlineNote.h"

#include "reader/common/UiText.h"
#include "reader/view/ReadingViewResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

struct ModeLook
{
    QSize size;
    const char *name;
};

// Indexed by mode, so the order must match the choice of builder in setMode. The name becomes part
// of the background picture's file name.
const ModeLook kModes[] = {{QSize(317, 111), "opr"}, {QSize(437, 140), "mnote"}, {QSize(446, 194), "wnote"}};

} // namespace

OutlineNote::OutlineNote(QWidget *parent) : QWidget(parent)
{
    initReadingViewResources();
}

void OutlineNote::setMode(int mode, int arrow)
{
    // Out-of-range values are clamped, so mode 5 becomes 2 and arrow -1 becomes 0. This keeps the
    // index into kModes valid.
    m_mode = qBound(0, mode, 2);
    m_arrow = qBound(0, arrow, 3);
    if (m_layout)
    {
        // A widget accepts no second layout while it has one, so the old one goes first. Deleting
        // a layout doesn't delete the widgets it arranged, hence the separate removal of the
        // direct children. They die at once, so no pointer to them may be kept across this call.
        delete m_layout;
        m_layout = nullptr;
        const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        qDeleteAll(children);
        m_viewer = nullptr;
        m_editor = nullptr;
    }
    // Runs after m_mode and m_arrow are set, because the builders' top margins depend on the
    // arrow.
    m_layout = m_mode == 0 ? buildBubble() : m_mode == 1 ? buildViewer() : buildEditor();
    setFixedSize(kModes[m_mode].size);
    setLayout(m_layout);
    update();
}

// The index is the button's place from the left: 1 and 3 round their outer top corner, 2 stays
// square. The corner rule is repeated for hovering. Three buttons of 102 and the layout's left
// margin of 4 take 310 of the bubble's 317 pixels.
QPushButton *OutlineNote::createTopButton(const QString &text, int index)
{
    auto *button = new QPushButton(text, this);
    button->setFixedSize(102, 40);
    button->setCursor(Qt::PointingHandCursor);
    const QString corner = index == 1   ? QStringLiteral("border-top-left-radius: 5px")
                           : index == 3 ? QStringLiteral("border-top-right-radius: 5px")
                                        : QString();
    button->setStyleSheet(QStringLiteral("QPushButton{background:#fff;border-left:none;border-top:none;"
                                         "border-right:1px solid #e1e1e1;border-bottom:1px solid #e1e1e1;"
                                         "font:13px '%2';color:#333;%1}"
                                         "QPushButton:hover{background:#f5f5f5;%1}")
                              .arg(corner, uiFontFamily()));
    return button;
}

QLayout *OutlineNote::buildBubble()
{
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);
    QPushButton *copy = createTopButton(QStringLiteral("复制"), 1);
    // The label is chosen while building, and both labels lead to the same signal; telling the two
    // cases apart is up to the receiver.
    QPushButton *underline = createTopButton(m_underlined ? QStringLiteral("清除划词") : QStringLiteral("划词"), 2);
    QPushButton *note = createTopButton(QStringLiteral("笔记"), 3);
    connect(copy, &QPushButton::clicked, this, &OutlineNote::on_copy_click_slot);
    connect(underline, &QPushButton::clicked, this, &OutlineNote::on_underline_click_slot);
    connect(note, &QPushButton::clicked, this, &OutlineNote::on_note_click_slot);
    top->addWidget(copy);
    top->addWidget(underline);
    top->addWidget(note);

    auto *colours = new QHBoxLayout;
    colours->setSpacing(0);
    colours->setContentsMargins(0, 0, 0, 0);
    // The table's order is the order on screen. A new colour needs an entry here, a slot with its
    // signal, and two pictures, since the hover picture has the same name with "-h" added.
    const struct
    {
        const char *picture;
        void (OutlineNote::*slot)();
    } buttons[] = {{"outline_g", &OutlineNote::on_green_slot},
                   {"outline_y", &OutlineNote::on_yellow_slot},
                   {"outline_p", &OutlineNote::on_pink_slot},
                   {"outline_b", &OutlineNote::on_blue_slot},
                   {"outline_pp", &OutlineNote::on_purple_slot}};
    for (const auto &b : buttons)
    {
        auto *button = new QToolButton(this);
        button->setFixedSize(32, 32);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton{border-image: url(:/read/Resources/read/%1.png);}"
                                             "QToolButton:hover{border-image: url(:/read/Resources/read/%1-h.png);}")
                                  .arg(QString::fromLatin1(b.picture)));
        connect(button, &QToolButton::clicked, this, b.slot);
        colours->addWidget(button, 0, Qt::AlignCenter);
    }

    auto *layout = new QVBoxLayout;
    // A larger top margin moves the content down when the arrow is on top; the other two builders
    // do the same.
    layout->setContentsMargins(4, arrowOnTop() ? 10 : 4, 0, 0);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addLayout(colours);
    layout->addStretch();
    return layout;
}

QLayout *OutlineNote::buildViewer()
{
    m_viewer = new QTextEdit(this);
    m_viewer->setReadOnly(true);
    m_viewer->setPlainText(m_text);
    m_viewer->setStyleSheet(
        QStringLiteral("border-image:none;border:none;background:#fff;font:13px '%1';color:#333").arg(uiFontFamily()));
    m_viewer->setFixedSize(377, 48);
    // Comes after setReadOnly, which sets interaction flags of its own that would let the text be
    // selected.
    m_viewer->setTextInteractionFlags(Qt::NoTextInteraction);
    m_viewer->viewport()->setCursor(Qt::ArrowCursor);

    const QString style = QStringLiteral("QPushButton{border:none;border-image:none;font:13px '%1';color:#333}"
                                         "QPushButton:hover{color:#999}")
                              .arg(uiFontFamily());
    auto *modify = new QPushButton(QStringLiteral("修改"), this);
    auto *remove = new QPushButton(QStringLiteral("删除"), this);
    modify->setStyleSheet(style);
    remove->setStyleSheet(style);
    connect(modify, &QPushButton::clicked, this, &OutlineNote::on_modify_click_slot);
    connect(remove, &QPushButton::clicked, this, &OutlineNote::on_delete_click_slot);
    auto *dash = new QLabel(this);
    dash->setFixedSize(1, 13);
    dash->setStyleSheet(QStringLiteral("border-image: url(:/read/Resources/read/dashed.png);"));
    auto *row = new QHBoxLayout;
    row->setSpacing(15);
    row->setContentsMargins(0, 0, 32, 0);
    row->addStretch();
    row->addWidget(modify);
    row->addWidget(dash);
    row->addWidget(remove);

    auto *layout = new QVBoxLayout;
    layout->setSpacing(16);
    layout->setContentsMargins(25, arrowOnTop() ? 25 : 20, 0, 20);
    layout->addWidget(m_viewer);
    layout->addLayout(row);
    return layout;
}

// The heights add up to 25 + 90 + 4 + 33 + 20 = 172 with the arrow on top, which fits the mode's
// 194. Check this sum when changing a size here.
QLayout *OutlineNote::buildEditor()
{
    m_editor = new QTextEdit(this);
    m_editor->setPlainText(m_text);
    m_editor->setFixedSize(391, 90);
    m_editor->setFocusPolicy(Qt::StrongFocus);
    m_editor->setStyleSheet(QStringLiteral("border:1px solid #e1e1df;border-image:none;background:#fff;font:13px '%1'")
                                .arg(uiFontFamily()));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setFixedSize(72, 33);
    ok->setStyleSheet(QStringLiteral("QPushButton{border-image:none;background:#ff584c;color:#fff;"
                                     "border:1px solid #ff584c;border-radius:3px;}"
                                     "QPushButton:hover{background:#FF4B3D}"));
    connect(ok, &QPushButton::clicked, this, &OutlineNote::on_ok_click_slot);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setFixedSize(72, 33);
    cancel->setStyleSheet(QStringLiteral("QPushButton{border-image:none;color:#000;"
                                         "border:1px solid #e1e1df;border-radius:3px;}"
                                         "QPushButton:hover{color:#FF4B3D;}"));
    connect(cancel, &QPushButton::clicked, this, &OutlineNote::on_cancel_click_slot);
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    row->setContentsMargins(0, 0, 32, 0);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);

    auto *layout = new QVBoxLayout;
    layout->setSpacing(4);
    layout->setContentsMargins(25, arrowOnTop() ? 25 : 20, 0, 20);
    layout->addWidget(m_editor);
    layout->addLayout(row);
    return layout;
}

void OutlineNote::focusEditor()
{
    // The editor exists only in mode 2, so in the other modes this does nothing.
    if (m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
}

// Joins the mode's name and the arrow's corner: mode 1 with arrow 2 gives "bubble_mnote_rt.png",
// while arrow 0 has no suffix and gives "bubble_mnote.png".
QString OutlineNote::backgroundPicture() const
{
    const QString name = QString::fromLatin1(kModes[m_mode].name);
    switch (m_arrow)
    {
    case 1:
        return QStringLiteral(":/read/Resources/read/bubble_position/bubble_%1_lt.png").arg(name);
    case 2:
        return QStringLiteral(":/read/Resources/read/bubble_position/bubble_%1_rt.png").arg(name);
    case 3:
        return QStringLiteral(":/read/Resources/read/bubble_position/bubble_%1_rb.png").arg(name);
    default:
        return QStringLiteral(":/read/Resources/read/bubble_%1.png").arg(name);
    }
}

void OutlineNote::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(backgroundPicture()));
    // Ended before the base call, so that two painters are never active on the widget at once.
    painter.end();
    QWidget::paintEvent(event);
}

void OutlineNote::on_copy_click_slot()
{
    emit signal_copy();
}

void OutlineNote::on_underline_click_slot()
{
    emit signal_underline();
}

void OutlineNote::on_note_click_slot()
{
    emit signal_note();
}

void OutlineNote::on_green_slot()
{
    emit signal_green();
}

void OutlineNote::on_blue_slot()
{
    emit signal_blue();
}

void OutlineNote::on_pink_slot()
{
    emit signal_pink();
}

void OutlineNote::on_purple_slot()
{
    emit signal_purple();
}

void OutlineNote::on_yellow_slot()
{
    emit signal_yellow();
}

void OutlineNote::on_ok_click_slot()
{
    // Hands over the edited text as plain text, or an empty string if no editor is built. The
    // widget stays visible and m_text stays as it was.
    emit signal_ok(m_editor ? m_editor->toPlainText() : QString());
}

void OutlineNote::on_cancel_click_slot()
{
    // Hidden before the signal, so a receiver already finds the widget gone from the screen.
    hide();
    emit signal_cancel();
}

void OutlineNote::on_modify_click_slot()
{
    emit signal_modify();
}

void OutlineNote::on_delete_click_slot()
{
    emit signal_delete();
}
