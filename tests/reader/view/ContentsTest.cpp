/*
 * Checks how a JSON table of contents becomes a flat list of entries and a tree widget. The calls
 * go setSource(), load(), buildTree(); then list() and the tree are compared with the expected
 * values and with each other. Text that is not JSON ends as an empty list and an empty tree.
 */
#include "reader/view/Contents.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace
{

QStringList texts(const QList<Contents::CONTENTS> &entries)
{
    QStringList result;
    for (const Contents::CONTENTS &entry : entries)
        result << entry.text;
    return result;
}

TEST(Contents, TwoLevelsGiveEntriesInPreOrder)
{
    QTreeWidget tree;
    Contents contents;
    contents.setSource(&tree, R"([{"id":"1","text":"A","pageno":1,"paraix":0,
        "children":[{"id":"2","text":"A1","pageno":"2","paraix":5},{"id":"3","text":"A2"}]},
        {"id":"4","text":"B","pageno":9,"paraix":40,"children":[]}])");
    contents.load();
    contents.buildTree();
    QList<Contents::CONTENTS> entries = contents.list();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(texts(entries), (QStringList{"A", "A1", "A2", "B"}));
    EXPECT_EQ(entries[0].id, "1");
    // Numbers arrive as text: pageno 1 becomes "1", and A2, which has no pageno, gets an empty
    // string.
    EXPECT_EQ(entries[0].pageno, "1");
    EXPECT_EQ(entries[1].paraix, "5");
    EXPECT_EQ(entries[2].pageno, "");
    EXPECT_EQ(entries[3].paraix, "40");

    ASSERT_EQ(tree.topLevelItemCount(), 2);
    QTreeWidgetItem *a = tree.topLevelItem(0);
    EXPECT_EQ(a->childCount(), 2);
    EXPECT_EQ(a->font(0).pixelSize(), 16);
    EXPECT_TRUE(a->font(0).bold());
    EXPECT_TRUE(a->icon(0).isNull());
    EXPECT_EQ(a->child(0)->font(0).pixelSize(), 14);
    EXPECT_TRUE(a->child(0)->font(0).bold());
    EXPECT_FALSE(a->child(0)->icon(0).isNull());
    EXPECT_EQ(a->flags(), Qt::NoItemFlags);
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 0);

    // The entries follow the order of a tree iterator.
    QStringList visited;
    for (QTreeWidgetItemIterator it(&tree, QTreeWidgetItemIterator::All); *it; ++it)
        visited << (*it)->text(0);
    // Holds the list to the tree's own order, a parent before its children, so an entry and a tree
    // item at the same position belong together.
    EXPECT_EQ(visited, texts(entries));
}

TEST(Contents, OneObjectWithoutChildrenAndBrokenText)
{
    QTreeWidget tree;
    Contents single;
    single.setSource(&tree, R"([{"id":"1","text":"Only"}])");
    single.load();
    single.buildTree();
    EXPECT_EQ(single.list().size(), 1);
    EXPECT_EQ(tree.topLevelItemCount(), 1);

    QTreeWidget empty;
    Contents broken;
    broken.setSource(&empty, "not json");
    broken.load();
    broken.buildTree();
    EXPECT_TRUE(broken.list().isEmpty());
    EXPECT_EQ(empty.topLevelItemCount(), 0);
}

} // namespace
