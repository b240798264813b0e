#pragma once

// A book's catalogue: the JSON catalogue text turned into the items of the catalogue panel's tree,
// with one entry per item in the order a tree iterator visits them (pre-order).

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>

class QTreeWidget;
class QTreeWidgetItem;

class Contents : public QObject
{
    Q_OBJECT

public:
    // One catalogue entry; a value missing from the JSON is empty.
    struct CONTENTS
    {
        QString id;
        QString text;
        QString pageno; // page number of the heading
        QString paraix; // paragraph index of the heading (reflowable books)
    };

    explicit Contents(QObject *parent = nullptr);

    // The tree to fill (not owned) and the catalogue JSON: an array of objects with "id", "text",
    // "pageno", "paraix" and "children".
    void setSource(QTreeWidget *tree, const QByteArray &json);
    // Parses the catalogue text; text that is not JSON gives an empty catalogue.
    void load();
    void parse() { load(); }
    // Adds one item per catalogue object, depth first: top-level items bold 16 px in black, lower ones
    // bold 14 px with the diamond icon. A second call adds a second set.
    void buildTree();
    QList<CONTENTS> list() const { return m_entries; }

private:
    void addItems(const QVariantList &objects, QTreeWidgetItem *parent);

    QByteArray m_source;
    QVariantList m_items;
    QTreeWidget *m_tree = nullptr;
    QList<CONTENTS> m_entries;
};

Q_DECLARE_METATYPE(Contents::CONTENTS)
