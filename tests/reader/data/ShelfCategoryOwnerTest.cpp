// Categories belong to the user who made them: one shelf file serves every user of the machine, and
// each sees and changes only their own; a category of an older file that names no user is everyone's
// until one of them changes it.

#include "reader/data/DefaultShelf.h"
#include "reader/data/ShelfReadAhead.h"

#include "tests/reader/data/DataTestSupport.h"

#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

QStringList categoriesOf(const DefaultShelf &shelf)
{
    QStringList names;
    for (int position = 0; position < shelf.classifyCount(); ++position)
        names.append(shelf.classifyName(position));
    return names;
}

class ShelfCategoryOwnerTest : public datatest::DataTest
{
protected:
    DefaultShelf shelfOf(const QString &userId)
    {
        DefaultShelf shelf;
        shelf.setFileName(workFile("book.xml"));
        shelf.setClassifyUser(userId);
        if (QFile::exists(workFile("book.xml")))
        {
            EXPECT_EQ(shelf.load(), 0);
        }
        return shelf;
    }

    // name → the user the file names for it.
    QMap<QString, QString> storedOwners()
    {
        QDomDocument tree;
        QFile file(workFile("book.xml"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && tree.setContent(&file));
        QMap<QString, QString> owners;
        const QDomNodeList classifies = tree.elementsByTagName("classify");
        for (int index = 0; index < classifies.size(); ++index)
            owners.insert(classifies.at(index).toElement().attribute("name"),
                          classifies.at(index).toElement().attribute("userid"));
        return owners;
    }
};

TEST_F(ShelfCategoryOwnerTest, EachUserSeesAndChangesOnlyTheirOwnCategories)
{
    // An older file: its category names nobody.
    ASSERT_TRUE(
        datatest::writeBytes(workFile("book.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bookshelf version=\"1.8.2\"><classifies>"
                             "<classify name=\"old\" time=\"2020-01-01 00:00:00\"/></classifies><books/></bookshelf>"));

    DefaultShelf first = shelfOf("u1");
    EXPECT_EQ(categoriesOf(first), QStringList({"old"}));
    ASSERT_TRUE(first.createClassify("mine"));
    ASSERT_EQ(first.save(), 0);

    DefaultShelf second = shelfOf("u2");
    EXPECT_EQ(categoriesOf(second), QStringList({"old"}));
    EXPECT_FALSE(second.booksOfClassify("mine").size() > 0);
    int position = -1;
    EXPECT_FALSE(second.indexOfClassify("mine", position));
    // A name another user has is free for this one.
    ASSERT_TRUE(second.createClassify("mine"));
    ASSERT_TRUE(second.renameClassify("old", "renamed"));
    ASSERT_EQ(second.save(), 0);
    EXPECT_EQ(storedOwners(), (QMap<QString, QString>{{"renamed", "u2"}, {"mine", "u1"}}));

    // The first user's load has their own category; the renamed one went to the user who renamed it.
    first = shelfOf("u1");
    EXPECT_EQ(categoriesOf(first), QStringList({"mine"}));
    first.mergeClassify("served", "2021-01-01 00:00:00");
    ASSERT_EQ(first.save(), 0);
    EXPECT_EQ(storedOwners().value("served"), "u1");
    EXPECT_EQ(shelfOf("u2").classifyCount(), 2);
}

TEST_F(ShelfCategoryOwnerTest, ASwitchOfUserOnALoadedShelfShowsTheNewUsersAndKeepsTheOthers)
{
    DefaultShelf shelf = shelfOf("u1");
    ASSERT_TRUE(shelf.createClassify("a"));
    shelf.setClassifyUser("u2");
    EXPECT_TRUE(categoriesOf(shelf).isEmpty());
    ASSERT_TRUE(shelf.createClassify("b"));
    ASSERT_EQ(shelf.save(), 0);
    EXPECT_EQ(storedOwners(), (QMap<QString, QString>{{"a", "u1"}, {"b", "u2"}}));
    // A copy keeps the user of the shelf it was made from.
    const DefaultShelf copy = shelf;
    EXPECT_EQ(categoriesOf(copy), QStringList({"b"}));
    shelf.setClassifyUser("u1");
    EXPECT_EQ(categoriesOf(shelf), QStringList({"a"}));
    // Nobody logged in sees no user's categories.
    shelf.setClassifyUser(QString());
    EXPECT_TRUE(categoriesOf(shelf).isEmpty());
}

TEST_F(ShelfCategoryOwnerTest, ACategoryIndexCountsOnlyTheUsersCategory)
{
    DefaultShelf shelf = shelfOf("u1");
    ASSERT_TRUE(shelf.createClassify("a"));
    shelf.addBook(makeAttributeMap({{"bookid", "1"}, {"userid", "u1"}, {"classify", "a"}}), "1");
    ASSERT_EQ(shelf.save(), 0);
    DefaultShelf other = shelfOf("u2");
    EXPECT_TRUE(other.booksOfClassify("a").isEmpty());
    EXPECT_EQ(shelfOf("u1").booksOfClassify("a").size(), 1);
}

TEST_F(ShelfCategoryOwnerTest, TheFirstBooksReadAheadShowOnlyTheUsersCategories)
{
    DefaultShelf shelf = shelfOf("u1");
    ASSERT_TRUE(shelf.createClassify("a"));
    shelf.setClassifyUser("u2");
    ASSERT_TRUE(shelf.createClassify("b"));
    // Enough books for the file to be read in pieces, its first books before the others.
    for (int book = 0; book < 4000; ++book)
        shelf.addBook(makeAttributeMap(
                          {{"bookid", QString::number(book)}, {"userid", "u2"}, {"bookname", QString(40, QChar('x'))}}),
                      QString::number(book));
    ASSERT_EQ(shelf.save(), 0);

    DefaultShelf::readAhead(workFile("book.xml"));
    DefaultShelf waiting;
    waiting.setFileName(workFile("book.xml"));
    waiting.setClassifyUser("u2");
    waiting.loadWhenUsed();
    const std::optional<ShelfContent> first = waiting.firstBooksRead();
    if (first)
    {
        ASSERT_EQ(first->classifies.size(), 1);
        EXPECT_EQ(first->classifies[0].first, "b");
    }
    EXPECT_EQ(categoriesOf(waiting), QStringList({"b"}));
    EXPECT_EQ(waiting.bookCount(), 4000);
}

} // namespace
