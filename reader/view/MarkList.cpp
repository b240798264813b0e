/*
 * Builds the panel's rows and turns clicks in them into signals that carry a row number. fill
 * empties the list and calls addItem once per record; addItem lays out the texts to find the row's
 * size. The text boxes take mouse presses themselves, so a click on a text arrives through
 * on_childClicked_slot instead of the list's itemClicked. m_deleteButtons runs parallel to the
 * list's rows, so a button's place in it is the row to report.
 */
#include "reader/view/MarkList.h"

#include "reader/engine/ReadableText.h"

#include "reader/common/UiText.h"
#include "reader/data/DomDocument.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/MyTextEdit.h"
#include "reader/view/ReadingViewResources.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

// The order counts: buildLayout places the list and label that buildList creates. Of the 355
// pixels, the margins of 15 and 10 leave 330 for the list, enough for texts laid out 300 wide.
MarkList::MarkList(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    initReadingViewResources();
    setFixedWidth(355);
    buildList();
    buildLayout();
}

// The title decides the kind of panel by exact comparison, so a reworded title must be changed
// here too. Any other title gives a bookmark panel, whose rows leave out notes.
bool MarkList::isNoteList() const
{
    return m_title == QStringLiteral("划线与笔记");
}

void MarkList::buildList()
{
    m_list = new CMyListWidget(this);
    connect(m_list, &QListWidget::itemClicked, this, &MarkList::on_itemClicked_slot);
    QFile style(QStringLiteral(":/qss/marklist.qss"));
    if (style.open(QIODevice::ReadOnly))
        m_list->setStyleSheet(QString::fromUtf8(style.readAll()));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_titleLabel = new QLabel(m_title, this);
    m_titleLabel->setStyleSheet(QStringLiteral("font:20px '%1';color:#333").arg(uiFontFamily()));
    m_list->setEmptyText(isNoteList() ? QStringLiteral("您还未添加划线或笔记哦~~") : QStringLiteral("您还未添加书签哦~~"));
}

void MarkList::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 20, 10, 0);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_list);
}

void MarkList::addItem(const QString &content, const QString &time, const QString &note)
{
    const QString font = uiFontFamily();
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("border:none"));
    auto *rowLayout = new QVBoxLayout(row);

    auto *contentBox = new CMyTextEdit(row);
    connect(contentBox, &CMyTextEdit::signal_clicked, this, &MarkList::on_childClicked_slot);
    contentBox->setContextMenuPolicy(Qt::NoContextMenu);
    contentBox->setReadOnly(true);
    contentBox->setText(content);
    contentBox->setStyleSheet(QStringLiteral("font:12px '%1';border:none;background:#fafafa;color:#333").arg(font));
    contentBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Only a note gets its box: a box made and left for later deletion would lie over the mark's first
    // characters until then.
    const bool showNote = isNoteList() && !note.isEmpty();
    CMyTextEdit *noteBox = nullptr;
    if (showNote)
    {
        noteBox = new CMyTextEdit(row);
        connect(noteBox, &CMyTextEdit::signal_clicked, this, &MarkList::on_childClicked_slot);
        noteBox->setContextMenuPolicy(Qt::NoContextMenu);
        noteBox->setReadOnly(true);
        noteBox->setText(note);
        noteBox->setStyleSheet(
            QStringLiteral("font:12px '%1';border-left:2px solid #999;color:#777;background:#fafafa").arg(font));
        noteBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addStretch();
    auto *timeLabel = new QLabel(time, row);
    timeLabel->setStyleSheet(QStringLiteral("font:12px '%1';color:#999").arg(font));
    auto *remove = new QPushButton(QStringLiteral("删除"), row);
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("border:none;font:12px '%1';color:#666").arg(font));
    connect(remove, &QPushButton::clicked, this, &MarkList::on_pbDelete_slot);
    // Appended in the same order as the rows, which on_pbDelete_slot relies on.
    m_deleteButtons << remove;
    bottom->addWidget(timeLabel);
    bottom->addWidget(remove);

    rowLayout->addWidget(contentBox);
    if (noteBox)
        rowLayout->addWidget(noteBox);
    rowLayout->addLayout(bottom);

    // A text's height is known only once its document is laid out at a fixed width. Each box is
    // then fixed to that size, as its vertical scroll bar is off.
    contentBox->document()->setTextWidth(300);
    const QSize contentSize = contentBox->document()->size().toSize();
    contentBox->setFixedSize(contentSize);
    int height = contentSize.height();
    if (noteBox)
    {
        noteBox->document()->setTextWidth(300);
        const QSize noteSize = noteBox->document()->size().toSize();
        noteBox->setFixedSize(noteSize);
        height += noteSize.height();
    }
    auto *item = new QListWidgetItem;
    // The extra 40 pixels are for the bottom line and the spacing: a text 36 high with a note 20
    // high gives a row of 96.
    item->setSizeHint(QSize(contentSize.width(), height + 40));
    m_list->addItem(item);
    // The item must already be in the list when its widget is set; the list then owns the row,
    // which was made without a parent.
    m_list->setItemWidget(item, row);
}

void MarkList::fill(const QList<QDomNamedNodeMap> &records)
{
    clear();
    for (const QDomNamedNodeMap &record : records)
    {
        addItem(readableText(attributeValue(record, QStringLiteral("CONTENT"))), attributeValue(record, QStringLiteral("CREATE_TIME")),
                attributeValue(record, QStringLiteral("NOTE")));
    }
}

void MarkList::clear()
{
    while (m_list->count() > 0)
    {
        // The row widget is looked up while its item is still in the list. takeItem gives up
        // ownership of the item, hence the delete.
        QListWidgetItem *item = m_list->item(0);
        if (QWidget *row = m_list->itemWidget(item))
            row->deleteLater();
        delete m_list->takeItem(0);
    }
    qDeleteAll(m_deleteButtons);
    m_deleteButtons.clear();
}

int MarkList::count() const
{
    return m_list->count();
}

void MarkList::on_itemClicked_slot(QListWidgetItem *item)
{
    emit signal_itemClicked(m_list->row(item));
}

// The sender's parent is the row widget made in addItem, so comparing it with each item's widget
// finds the current row. Nothing touches the list after the signal, since a receiver may refill
// it.
void MarkList::on_childClicked_slot()
{
    auto *box = qobject_cast<QWidget *>(sender());
    if (!box)
        return;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->itemWidget(m_list->item(row)) == box->parentWidget())
        {
            emit signal_itemClicked(row);
            return;
        }
}

void MarkList::on_pbDelete_slot()
{
    const int index = m_deleteButtons.indexOf(qobject_cast<QPushButton *>(sender()));
    if (index >= 0)
        emit signal_itemDeleted(index);
}

// The edit is the document's grandparent, because QTextEdit keeps a control object in between. A
// document 80 high at width 290 gives the edit a height of 200.
void MarkList::on_textAreaChanged_slot()
{
    auto *document = qobject_cast<QTextDocument *>(sender());
    if (!document || !document->parent())
        return;
    auto *edit = qobject_cast<QTextEdit *>(document->parent()->parent());
    if (!edit)
        return;
    document->adjustSize();
    document->setTextWidth(290);
    const int height = static_cast<int>(document->size().height()) + 120;
    if (edit->height() != height)
        edit->setFixedHeight(height);
}

void MarkList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xfa, 0xfa, 0xfa));
}
