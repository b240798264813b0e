/*
 * Parses a JSON catalogue into variants, then walks them recursively, making a tree item and a
 * flat entry for each object. The source must be set before loading, and loading must come before
 * building, since each step works on what the one before stored. The tree is optional: without
 * one, only the flat entries remain.
 */
#include "reader/view/Contents.h"

#include "reader/common/ReaderResources.h"
#include "reader/data/Json.h"
#include "reader/common/UiText.h"

#include <QBrush>
#include <QIcon>
#include <QTreeWidget>

Contents::Contents(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Contents::CONTENTS>("Contents::CONTENTS");
}

void Contents::setSource(QTreeWidget *tree, const QByteArray &json)
{
    m_tree = tree;
    m_source = json;
}

void Contents::load()
{
    if (!m_source.isEmpty())
        m_items = parseJson(m_source).toList();
}

void Contents::buildTree()
{
    initReaderResources();
    addItems(m_items, nullptr);
}

void Contents::addItems(const QVariantList &objects, QTreeWidgetItem *parent)
{
    for (const QVariant &value : objects)
    {
        const QVariantMap object = value.toMap();
        auto *item = new QTreeWidgetItem;
        item->setFlags(Qt::NoItemFlags);
        item->setText(0, object.value("text").toString());
        QFont font = uiFont(parent ? 14 : 16, true);
        item->setFont(0, font);
        item->setForeground(0, QBrush(Qt::black));
        if (parent)
        {
            item->setIcon(0, QIcon(":/read/Resources/read/diamond.png"));
            parent->addChild(item);
        }
        else if (m_tree)
        {
            m_tree->addTopLevelItem(item);
        }
        // Recorded before the children are visited, which gives pre-order: A with child B,
        // followed by C, is stored as A, B, C.
        m_entries.append({object.value("id").toString(), object.value("text").toString(),
                          object.value("pageno").toString(), object.value("paraix").toString()});
        addItems(object.value("children").toList(), item);
        // With no tree to own it, a top-level item is deleted here together with its children,
        // whose entries are already recorded.
        if (!parent && !m_tree)
            delete item;
    }
}
