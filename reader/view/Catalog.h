#pragma once

// The catalogue panel of the reading view: the book's table of contents as a tree; a click reports the
// chosen entry. "暂无目录" when the catalogue is empty.

#include "reader/view/Contents.h"

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class Catalog : public QWidget
{
    Q_OBJECT

public:
    explicit Catalog(QWidget *parent = nullptr);
    ~Catalog() override;

    // Fills the tree from the catalogue text (JSON entries with "text", "pageno", "paraix", "children").
    void load(const QByteArray &json);
    QList<Contents::CONTENTS> entries() const;
    QTreeWidget *tree() const { return m_tree; }
    // Marks the entry of the place read: the last entry that begins at or before it, by paragraph for
    // QVBF books and by page number (1-based) for the others.
    void markPlace(int place, bool byParagraph);
    QLabel *emptyLabel() const { return m_empty; }

signals:
    void signal_itemSelect(Contents::CONTENTS entry);

public slots:
    void on_itemClicked_slot(QTreeWidgetItem *item, int column);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Contents *m_contents = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_empty = nullptr;
};
