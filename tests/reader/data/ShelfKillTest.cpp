#include "reader/data/DefaultShelf.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#ifdef SHELF_SAVE_LOOP

namespace
{

constexpr int kBooks = 1500;
constexpr int kKills = 24;

class ShelfKillTest : public datatest::DataTest
{
};

} // namespace

// A process saving a large shelf in a loop is killed at random moments: the file on disk always parses
// and holds one whole round of the shelf, the one before or the one being written.
TEST_F(ShelfKillTest, AKilledSaveLeavesTheOldOrTheNewFile)
{
    const QString path = workFile("book.xml");
    QRandomGenerator random(20201);
    for (int kill = 0; kill < kKills; ++kill)
    {
        QProcess saver;
        saver.start(QString::fromUtf8(SHELF_SAVE_LOOP), {path, QString::number(kBooks)});
        ASSERT_TRUE(saver.waitForStarted(30000));
        ASSERT_TRUE(saver.waitForReadyRead(60000)) << saver.readAllStandardError().toStdString();
        QThread::msleep(random.bounded(60));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(30000));

        DefaultShelf shelf;
        shelf.setSortMode(-1);
        shelf.setFileName(path);
        ASSERT_EQ(shelf.load(), 0) << "after kill " << kill;
        ASSERT_EQ(shelf.bookCount(), kBooks);
        const QString round = attributeValue(shelf.bookAt(0), "round");
        EXPECT_TRUE(round == "0" || round == "1");
        for (int index = 0; index < kBooks; ++index)
            ASSERT_EQ(attributeValue(shelf.bookAt(index), "round"), round)
                << "book " << index << " after kill " << kill;
        EXPECT_EQ(attributeValue(shelf.bookAt(kBooks - 1), "bookname"),
                  QStringLiteral("第%1本书 <测试> & \"引号\"").arg(kBooks - 1));
    }
    EXPECT_TRUE(datatest::entriesStartingWith(work(), "book.xml.damaged-").isEmpty());
}

#endif
