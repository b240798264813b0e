/*
 * Drives the category tree through its slots, on a shelf where A holds a book of u1 and B one of
 * u2. An edit goes from beginNewClassify() or beginRename() through the line edit to
 * on_itemOK_slot() or on_itemCancel_slot(); a deletion needs setActionItem() first. Results are
 * read from the tree and its signals, the recorded prompts and the shelf file loaded again.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/view/ClassifyList.h"
#include "tests/reader/support/ReaderTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class ClassifyListTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        // Comes first, as it installs the data folder that bookShelfFile() is asked from below.
        ReaderTest::SetUp();
        m_shelf.setFileName(DataFolder::current().bookShelfFile());
        m_shelf.createClassify("A");
        m_shelf.createClassify("B");
        m_shelf.addBook(makeAttributeMap({{"bookid", "1"}, {"userid", "u1"}, {"classify", "A"}}), "1");
        m_shelf.addBook(makeAttributeMap({{"bookid", "2"}, {"userid", "u2"}, {"classify", "B"}}), "2");
        // Saved and loaded again, so that the tree starts from a shelf as the file gives it and
        // reread() has a file to find.
        m_shelf.save();
        m_shelf.load();
    }
    DefaultShelf reread()
    {
        // A second shelf, so that the checks see what the tree stored and not what m_shelf holds
        // in memory.
        DefaultShelf shelf;
        shelf.setFileName(DataFolder::current().bookShelfFile());
        shelf.load();
        return shelf;
    }
    DefaultShelf m_shelf;
};

TEST_F(ClassifyListTest, ReservedAndEmptyNamesAreRefusedInBothModes)
{
    ClassifyList tree(m_shelf);
    QSignalSpy changed(&tree, &ClassifyList::signal_addClassify);
    tree.beginNewClassify();
    for (const QString &name : {QStringLiteral("全部分类"), QStringLiteral("未分类"), QString(), QStringLiteral("A")})
    {
        // A refusal leaves the editor open, so one beginNewClassify() serves all four names.
        tree.lineEdit()->setText(name);
        tree.on_itemOK_slot();
        EXPECT_TRUE(tree.isEditing()) << name.toStdString();
    }
    EXPECT_EQ(prompter().texts(), QStringList({QStringLiteral("分类已存在"), QStringLiteral("分类已存在"),
                                               QStringLiteral("分类名不能为空"), QStringLiteral("分类已存在")}));
    tree.lineEdit()->setText(QStringLiteral("历史"));
    tree.on_itemOK_slot();
    EXPECT_FALSE(tree.isEditing());
    ASSERT_EQ(changed.count(), 1);
    // The first argument tells the kind of change: 0 for a new category, 1 for the rename below, 2
    // for the deletion in the next test.
    EXPECT_EQ(changed[0][0].toInt(), 0);
    EXPECT_EQ(changed[0][2].toString(), QStringLiteral("历史"));
    EXPECT_EQ(reread().classifyCount(), 3);

    // Forgets the four refusals so far, or the list compared below would start with them.
    prompter().clear();
    tree.beginRename(tree.root()->child(0));
    tree.lineEdit()->setText(QStringLiteral("未分类"));
    tree.on_itemOK_slot();
    tree.lineEdit()->setText("B");
    tree.on_itemOK_slot();
    EXPECT_EQ(prompter().texts(), QStringList({QStringLiteral("分类已存在"), QStringLiteral("分类已存在")}));
    tree.lineEdit()->setText("C");
    tree.on_itemOK_slot();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 1);
    EXPECT_EQ(changed[1][1].toString(), "A");
    const DefaultShelf stored = reread();
    EXPECT_EQ(stored.classifyName(0), "C");
    // Renaming A to C has to carry its books along: book 1 was added under A.
    EXPECT_EQ(attributeValue(stored.findBook("userid", "u1", "bookid", "1"), "classify"), "C");
}

TEST_F(ClassifyListTest, DeletionIsBlockedOnlyByTheUsersOwnBooks)
{
    ClassifyList tree(m_shelf);
    tree.setUserId("u1");
    QSignalSpy changed(&tree, &ClassifyList::signal_addClassify);
    tree.setActionItem(tree.root()->child(0));
    tree.on_itemDelClicked_slot();
    EXPECT_EQ(prompter().texts().value(0), QStringLiteral("该分类下存在图书，请移动或删除图书后再删除该分类"));
    EXPECT_EQ(changed.count(), 0);
    // B holds a book too, but one of u2, so u1 may delete the category.
    tree.setActionItem(tree.root()->child(1));
    tree.on_itemDelClicked_slot();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 2);
    EXPECT_EQ(changed[0][1].toString(), "B");
    EXPECT_EQ(tree.root()->childCount(), 1);
    EXPECT_EQ(reread().classifyCount(), 1);
}

TEST_F(ClassifyListTest, CancelRemovesANewEntryAndRestoresARenamedOne)
{
    ClassifyList tree(m_shelf);
    tree.beginNewClassify();
    // The entry is in the tree while its name is still being typed: 2 categories and the new one
    // make 3.
    EXPECT_EQ(tree.root()->childCount(), 3);
    tree.on_itemCancel_slot();
    EXPECT_EQ(tree.root()->childCount(), 2);
    EXPECT_FALSE(tree.isEditing());
    tree.beginRename(tree.root()->child(1));
    tree.lineEdit()->setText("Z");
    tree.on_itemCancel_slot();
    // The entry shows its name again (in its hover widget, as the cursor is over it).
    QTreeWidgetItem *renamed = tree.root()->child(1);
    QWidget *hover = tree.itemWidget(renamed, 0);
    EXPECT_EQ(hover ? hover->findChild<QLabel *>()->text() : renamed->text(0), "B");
    EXPECT_EQ(reread().classifyName(1), "B");
}

TEST_F(ClassifyListTest, RootCountsEveryBookAndChildrenTheirOwn)
{
    ClassifyList tree(m_shelf);
    QSignalSpy chosen(&tree, &ClassifyList::signal_setClassify);
    // setUserId() is not called here, and the root counts the books of both users, 1 + 1 = 2. The
    // counts arrive as text.
    tree.on_itemClicked_slot(tree.root(), 0);
    tree.on_itemClicked_slot(tree.root()->child(1), 0);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("全部分类"));
    EXPECT_EQ(chosen[0][1].toString(), "2");
    EXPECT_EQ(chosen[1][0].toString(), "B");
    EXPECT_EQ(chosen[1][1].toString(), "1");
}

} // namespace
