/*
 * Shows the shelf's classifications as rows under one root that stands for all books, and lets the
 * user add, rename and delete them. Hovering swaps a row's text for a widget with buttons; editing
 * swaps in a line edit, and hovering is suspended while m_editor is set. A row's index under the
 * root is used as its position in m_shelf, so rows must keep the shelf's order. Changes go to
 * m_shelf and are saved before signal_addClassify reports them, with type 0 for a new
 * classification, 1 for a rename and 2 for a deletion.
 */
#include "reader/view/ClassifyList.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/common/UiText.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace
{

// The root's text, which on_itemOK_slot refuses as a name for a classification.
const QString kAll = QStringLiteral("全部分类");

QToolButton *imageButton(const QString &style, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setStyleSheet(style);
    return button;
}

} // namespace

ClassifyList::ClassifyList(DefaultShelf &shelf, QWidget *parent) : QTreeWidget(parent), m_shelf(shelf)
{
    setColumnCount(1);
    setHeaderHidden(true);
    QFile style(QStringLiteral(":/qss/twclassify.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    m_root = new QTreeWidgetItem(this);
    m_root->setIcon(0, QIcon(QStringLiteral(":/image/Resources/image/class.png")));
    QFont rootFont = uiFont(15);
    rootFont.setWeight(63);
    m_root->setFont(0, rootFont);
    m_root->setText(0, kAll);
    fillClassifies();
    setExpandsOnDoubleClick(false);
    setFocusPolicy(Qt::NoFocus);
    expandAll();
    connect(this, &QTreeWidget::itemClicked, this, &ClassifyList::on_itemClicked_slot);
    connect(this, &QTreeWidget::itemEntered, this, &ClassifyList::on_itemEntered_slot);
    setContentsMargins(10, 10, 0, 0);
    // Without tracking, itemEntered would come only while a mouse button is held, and the hover
    // buttons would not appear.
    setMouseTracking(true);
}

ClassifyList::~ClassifyList() = default;

void ClassifyList::fillClassifies()
{
    // Since kUnclassified gets no row, rows match shelf positions only as long as it does not
    // stand before a named classification.
    for (int position = 0; position < m_shelf.classifyCount(); ++position)
    {
        const QString name = m_shelf.classifyName(position);
        if (name == DefaultShelf::kUnclassified)
            continue;
        auto *child = new QTreeWidgetItem(m_root);
        child->setFont(0, uiFont(12));
        child->setText(0, name);
    }
    expandAll();
}

void ClassifyList::loadShelf()
{
    while (m_root->childCount() > 0)
    {
        QTreeWidgetItem *child = m_root->child(0);
        removeItemWidget(child, 0);
        delete child;
    }
    // These pointed into the rows just deleted. Left set, m_editor would keep hovering suspended,
    // and m_actionItem would be handed out by itemUnderCursor.
    m_editor = nullptr;
    m_lineEdit = nullptr;
    m_actionItem = nullptr;
    fillClassifies();
}

void ClassifyList::focusEditor()
{
    if (m_editor && m_lineEdit)
        m_lineEdit->setFocus();
}

void ClassifyList::selectRoot()
{
    setCurrentItem(m_root);
}

// The row is found by its text. The result is -1 without a current item, and for the root as long
// as no row bears its text.
int ClassifyList::currentClassifyIndex() const
{
    const QTreeWidgetItem *current = currentItem();
    if (!current)
        return -1;
    for (int index = 0; index < m_root->childCount(); ++index)
    {
        if (m_root->child(index)->text(0) == current->text(0))
            return index;
    }
    return -1;
}

// Built without a parent because setItemWidget passes it to the tree. It also sets m_editor and
// m_lineEdit, which closeEditor clears again. The return key and the confirm button lead to the
// same slot.
QWidget *ClassifyList::makeEditor(const QString &name)
{
    auto *editor = new QWidget;
    editor->setContentsMargins(0, 0, 0, 0);
    m_lineEdit = new QLineEdit(editor);
    if (!name.isEmpty())
        m_lineEdit->setText(name);
    connect(m_lineEdit, &QLineEdit::returnPressed, this, &ClassifyList::on_itemOK_slot);
    m_lineEdit->setStyleSheet(QStringLiteral("border:1px solid #FF4B3D;border-radius:3px;background:transparent;font:12px '微软雅黑'"));
    m_lineEdit->setFixedSize(100, 25);
    auto *ok = imageButton(QStringLiteral("QToolButton{border-image:url(:/image/Resources/image/edit_submit.png)}"
                                          "QToolButton::hover{border-image:url(:/image/Resources/image/edit_submit_h.png)}"),
                           editor);
    ok->setFixedSize(16, 16);
    connect(ok, &QToolButton::clicked, this, &ClassifyList::on_itemOK_slot);
    auto *cancel = imageButton(QStringLiteral("QToolButton{border-image:url(:/image/Resources/image/edit_delete.png)}"
                                              "QToolButton::hover{border-image:url(:/image/Resources/image/edit_delete_h.png)}"),
                               editor);
    cancel->setFixedSize(16, 16);
    connect(cancel, &QToolButton::clicked, this, &ClassifyList::on_itemCancel_slot);
    auto *layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    layout->addStretch();
    m_editor = editor;
    return editor;
}

void ClassifyList::beginNewClassify()
{
    // Only one new entry is edited at a time; a second request returns the focus to the open
    // editor.
    if (isEditing())
    {
        focusEditor();
        return;
    }
    setNewMode(true);
    // Appended as the last row, behind those the shelf knows, which is how on_itemCancel_slot
    // recognises an entry not yet created.
    auto *item = new QTreeWidgetItem(m_root);
    item->setFont(0, uiFont(12));
    setItemWidget(item, 0, makeEditor(QString()));
    setCurrentItem(item);
    m_actionItem = item;
    focusEditor();
}

void ClassifyList::beginRename(QTreeWidgetItem *item)
{
    if (!item || item == m_root)
        return;
    removeItemWidget(item, 0);
    const int index = m_root->indexOfChild(item);
    // The hovered row's own text is empty, so the name is read from the shelf by its index.
    setItemWidget(item, 0, makeEditor(m_shelf.classifyName(index)));
    m_lineEdit->setFocus();
    setCurrentItem(item);
    m_actionItem = item;
    setNewMode(false);
}

QTreeWidgetItem *ClassifyList::itemUnderCursor() const
{
    // The hovered entry is the one whose buttons are pressed; without a hover, the entry at the cursor.
    return m_actionItem ? m_actionItem : itemAt(viewport()->mapFromGlobal(QCursor::pos()));
}

QTreeWidgetItem *ClassifyList::editedItem() const
{
    // The row is known by the widget it holds, not by m_actionItem, which may name a row that was
    // only hovered.
    for (int index = 0; index < m_root->childCount(); ++index)
    {
        if (m_editor && itemWidget(m_root->child(index), 0) == m_editor)
            return m_root->child(index);
    }
    return nullptr;
}

void ClassifyList::closeEditor(QTreeWidgetItem *item)
{
    if (item)
        removeItemWidget(item, 0);
    // Deletion is deferred because the call may come from a button inside this very editor.
    if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_lineEdit = nullptr;
}

void ClassifyList::on_itemClicked_slot(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    if (item == m_root)
    {
        // The root counts the whole shelf, a row only the books filed under it.
        emit signal_setClassify(kAll, QString::number(m_shelf.bookKeys().size()));
        return;
    }
    // Not the item's text, which is empty while the row shows its hover widget.
    const QString name = m_shelf.classifyName(m_root->indexOfChild(item));
    emit signal_setClassify(name, QString::number(m_shelf.booksOfClassify(name).size()));
}

QWidget *ClassifyList::makeHoverWidget(const QString &name)
{
    // Handed to the tree by setItemWidget, like the editor. The label repeats the name because the
    // row's own text is blanked under it.
    auto *hover = new QWidget;
    auto *layout = new QHBoxLayout(hover);
    layout->setContentsMargins(3, 0, 35, 0);
    auto *label = new QLabel(name, hover);
    label->setStyleSheet(QStringLiteral("QLabel{color:#333;font:12px '微软雅黑';}"));
    auto *remove = imageButton(QStringLiteral("QToolButton{border-image: url(:/image/Resources/image/itemdel.png)}"
                                              "QToolButton::hover{border-image: url(:/image/Resources/image/itemdel_h.png)}"),
                               hover);
    remove->setMaximumSize(16, 16);
    connect(remove, &QToolButton::clicked, this, &ClassifyList::on_itemDelClicked_slot);
    auto *edit = imageButton(QStringLiteral("QToolButton{border-image:url(:/image/Resources/image/itemedit.png)}"
                                            "QToolButton::hover{border-image:url(:/image/Resources/image/itemedit_h.png)}"),
                             hover);
    edit->setFixedSize(16, 16);
    connect(edit, &QToolButton::clicked, this, &ClassifyList::on_itemEditClicked_slot);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(remove);
    layout->addSpacing(10);
    layout->addWidget(edit);
    return hover;
}

void ClassifyList::on_itemEntered_slot(QTreeWidgetItem *item, int)
{
    // Also called directly: a null item matches no row and so returns all of them to plain text.
    // An open editor stops it, since removing a row's widget would delete the editor too.
    if (item == m_root || m_editor)
        return;
    for (int index = 0; index < m_root->childCount(); ++index)
    {
        QTreeWidgetItem *child = m_root->child(index);
        if (child == item)
        {
            // Entering a row that is already hovered finds its text blank, and the shelf supplies
            // the name.
            setItemWidget(child, 0, makeHoverWidget(child->text(0).isEmpty() ? m_shelf.classifyName(index) : child->text(0)));
            // The widget lies over the row, so the text would otherwise show through beside the
            // label.
            child->setText(0, QString());
            m_actionItem = child;
        }
        else
        {
            child->setText(0, m_shelf.classifyName(index));
            removeItemWidget(child, 0);
        }
    }
}

void ClassifyList::clearHover()
{
    QTreeWidgetItem *under = itemAt(viewport()->mapFromGlobal(QCursor::pos()));
    // Over a row, on_itemEntered_slot decides what is shown; here the buttons go only when the
    // pointer is on the root, on empty space or outside.
    if ((under && under != m_root) || m_editor)
        return;
    for (int index = 0; index < m_root->childCount(); ++index)
    {
        m_root->child(index)->setText(0, m_shelf.classifyName(index));
        removeItemWidget(m_root->child(index), 0);
    }
}

void ClassifyList::mouseMoveEvent(QMouseEvent *event)
{
    clearHover();
    QTreeWidget::mouseMoveEvent(event);
}

void ClassifyList::leaveEvent(QEvent *event)
{
    clearHover();
    QTreeWidget::leaveEvent(event);
}

void ClassifyList::on_itemEditClicked_slot()
{
    beginRename(itemUnderCursor());
}

void ClassifyList::on_itemOK_slot()
{
    QTreeWidgetItem *item = editedItem();
    // No row holds the editor, so there is nothing to store and only the hover display is reset.
    if (!item)
    {
        on_itemEntered_slot(nullptr, 0);
        return;
    }
    const QString text = m_lineEdit->text();
    // Each refusal below returns with the editor still open, so the user can correct the name.
    if (text == kAll || text == DefaultShelf::kUnclassified)
    {
        ReaderPrompter::information(nullptr, QStringLiteral("提示"), QStringLiteral("分类已存在"));
        return;
    }
    if (text.isEmpty())
    {
        ReaderPrompter::warning(nullptr, QStringLiteral("警告"), QStringLiteral("分类名不能为空"));
        return;
    }
    const int index = m_root->indexOfChild(item);
    // Confirming a new "B" reports type 0 with an empty old name; renaming "A" to "B" reports type
    // 1 with "A" and "B".
    int type = 0;
    QString old;
    if (m_newMode)
    {
        if (!m_shelf.createClassify(text))
        {
            ReaderPrompter::information(nullptr, QStringLiteral("提示"), QStringLiteral("分类已存在"));
            return;
        }
    }
    else
    {
        old = m_shelf.classifyName(index);
        // Read before the rename, while the old name still finds the books; their classify
        // attribute is set to the new name afterwards.
        const QVector<int> positions = m_shelf.booksOfClassify(old);
        if (!m_shelf.renameClassifyAt(index, text))
        {
            ReaderPrompter::warning(nullptr, QStringLiteral("警告"), QStringLiteral("分类已存在"));
            return;
        }
        for (int position : positions)
            m_shelf.setAttribute(m_shelf.bookAt(position), QStringLiteral("classify"), text);
        type = 1;
    }
    m_shelf.save();
    item->setText(0, text);
    closeEditor(item);
    selectRoot();
    m_actionItem = nullptr;
    // The shelf reloads on this signal and fills the tree anew: no item of the old tree is used after it.
    emit signal_addClassify(type, old, text);
    // The new row is looked up by its text, as the earlier item may be gone. With the editor
    // closed it can take the hover buttons.
    for (int child = 0; child < m_root->childCount(); ++child)
    {
        if (m_root->child(child)->text(0) == text)
        {
            on_itemEntered_slot(m_root->child(child), 0);
            break;
        }
    }
}

void ClassifyList::on_itemCancel_slot()
{
    QTreeWidgetItem *item = editedItem();
    // Without an edited row the hovered one is meant, or the one at the cursor.
    if (!item)
        item = itemUnderCursor();
    if (item && item != m_root)
    {
        const int index = m_root->indexOfChild(item);
        closeEditor(item);
        // With three classifications in both shelf and tree, rows 0 to 2 get their stored name
        // back, while a new entry at row 3 was never created in the shelf and is removed.
        if (index >= 0 && index < m_shelf.classifyCount())
        {
            item->setText(0, m_shelf.classifyName(index));
        }
        else
        {
            // Dropped before the item is deleted, or itemUnderCursor would return a dangling
            // pointer.
            if (m_actionItem == item)
                m_actionItem = nullptr;
            removeTreeItem(item);
            // Null makes the call at the end reset all rows; a row that was kept gets its hover
            // buttons back instead.
            item = nullptr;
            viewport()->update();
        }
    }
    on_itemEntered_slot(item, 0);
}

void ClassifyList::on_itemDelClicked_slot()
{
    QTreeWidgetItem *item = itemUnderCursor();
    if (!item || item == m_root)
        return;
    const int index = m_root->indexOfChild(item);
    const QString name = m_shelf.classifyName(index);
    // One book of the current m_userId is enough to refuse the deletion. Books with another userid
    // do not hold it up.
    for (int position : m_shelf.booksOfClassify(name))
    {
        if (attributeValue(m_shelf.bookAt(position), QStringLiteral("userid")) == m_userId)
        {
            ReaderPrompter::information(nullptr, QStringLiteral("提示"),
                                        QStringLiteral("该分类下存在图书，请移动或删除图书后再删除该分类"));
            return;
        }
    }
    // An empty new name is how the removal is asked of the shelf.
    m_shelf.renameClassify(name, QString());
    m_shelf.save();
    // The item may have come from m_actionItem itself, so the pointer is cleared before the row is
    // deleted.
    if (m_actionItem == item)
        m_actionItem = nullptr;
    removeTreeItem(item);
    emit signal_addClassify(2, name, QString());
}

void ClassifyList::on_itemAddClicked_slot()
{
    // Rows past the shelf's count were added by earlier calls and named in place; they are stored
    // now. With 2 classifications and 4 rows, rows 2 and 3 are created. The start is read once, so
    // the growing count does not skip rows.
    for (int index = m_shelf.classifyCount(); index < m_root->childCount(); ++index)
        m_shelf.createClassify(m_root->child(index)->text(0));
    m_shelf.save();
    // This entry is edited by the tree's own editor, not by makeEditor, and reaches the shelf only
    // when a later call finds it past the count.
    auto *item = new QTreeWidgetItem(m_root);
    item->setText(0, QStringLiteral("自定义分类"));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    editItem(item, 0);
}

void ClassifyList::removeTreeItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Deleting a leaf also takes it out of its parent. The rows under the root are leaves, so for
    // them the work ends here.
    if (item->childCount() == 0)
    {
        delete item;
        return;
    }
    // Collected first, because each deletion shifts the indexes of the children behind it.
    QList<QTreeWidgetItem *> children;
    for (int index = 0; index < item->childCount(); ++index)
        children.append(item->child(index));
    for (QTreeWidgetItem *child : children)
        removeTreeItem(child);
}
