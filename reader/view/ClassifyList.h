#pragma once

// The category tree beside the shelf: the root "全部分类" and the user's categories below it. Hovering
// an entry shows its delete and edit buttons; names are edited in place. The tree works on the window's
// own shelf (never a copy of it, which would write an older state back): every change is written to the
// shelf file at once and announced, so the window shows the shelf again.

#include "reader/data/DefaultShelf.h"

#include <QPointer>
#include <QTreeWidget>

class QLineEdit;

class ClassifyList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ClassifyList(DefaultShelf &shelf, QWidget *parent = nullptr);
    ~ClassifyList() override;

    // Fills the tree anew from the shelf's categories.
    void loadShelf();
    void setUserId(const QString &userId)
    {
        m_userId = userId;
        m_shelf.setClassifyUser(userId);
    }
    void setNewMode(bool on) { m_newMode = on; }
    bool isEditing() const { return m_editor != nullptr; }
    void focusEditor();
    void selectRoot();
    int currentClassifyIndex() const;
    QWidget *makeEditor(const QString &name);
    QTreeWidgetItem *root() const { return m_root; }
    QLineEdit *lineEdit() const { return m_lineEdit; }
    const DefaultShelf &shelf() const { return m_shelf; }

    // Starts a new category: an entry with an empty editor under the root (or focuses an open editor).
    void beginNewClassify();
    // Opens the editor on a child entry to rename it (the edit button of its hover widget).
    void beginRename(QTreeWidgetItem *item);
    // The entry the next edit, cancel or delete acts on when no cursor names one (tests, keyboard).
    void setActionItem(QTreeWidgetItem *item) { m_actionItem = item; }

    // Deletes an entry without children; an entry with children keeps itself and loses its children.
    static void removeTreeItem(QTreeWidgetItem *item);

signals:
    void signal_setClassify(QString name, QString countText);
    void signal_addClassify(int type, QString oldName, QString newName);

public slots:
    void on_itemClicked_slot(QTreeWidgetItem *item, int column);
    void on_itemEntered_slot(QTreeWidgetItem *item, int column);
    void on_itemEditClicked_slot();
    void on_itemDelClicked_slot();
    void on_itemOK_slot();
    void on_itemCancel_slot();
    void on_itemAddClicked_slot();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void fillClassifies();
    void clearHover();
    QWidget *makeHoverWidget(const QString &name);
    QTreeWidgetItem *itemUnderCursor() const;
    QTreeWidgetItem *editedItem() const;
    void closeEditor(QTreeWidgetItem *item);

    DefaultShelf &m_shelf;
    bool m_newMode = true;
    QPointer<QWidget> m_editor;
    QLineEdit *m_lineEdit = nullptr;
    QString m_userId;
    QTreeWidgetItem *m_root = nullptr;
    QTreeWidgetItem *m_actionItem = nullptr;
};
