// The mark store on its own: what it answers as saved is on disk, a damaged file of it is never
// overwritten, and its change times never go back.
#include "service/MarkBook.h"
#include "service/MarkStore.h"

#include "tests/support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace
{

QJsonObject Note(const QString &ruid, const QString &text)
{
    return QJsonObject{{"Ruid", ruid},       {"StartParam", "3"}, {"StartCharIndex", "0"}, {"EndParam", "3"},
                       {"EndCharIndex", "5"}, {"Type", "NOTE"},   {"Note", text},          {"DateTime", "2026-12-16 15:44:40"}};
}

class MarkStoreTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_folder = QString::fromStdString(WorkPath("data"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    static bool Upload(MarkStore &store, const QJsonObject &note, QDateTime *changedAt = nullptr)
    {
        return store.Change(
            "u1", {"b1"},
            [&](const QString &, BookMarks &marks, const QDateTime &now) {
                QJsonObject kept;
                MarkBook::TakeUpload(marks, note, now, &kept);
                return kept.isEmpty() ? QJsonArray() : QJsonArray{kept};
            },
            changedAt);
    }

    QByteArray FileBytes(const QString &name) const
    {
        QFile file(m_folder + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_folder;
};

TEST_F(MarkStoreTest, AChangeTheDiskRefusesIsAnsweredAsLostAndLeavesNothingBehind)
{
    bool diskFull = false;
    {
        MarkStore store;
        store.SetDiskFullCheck([&] { return diskFull; });
        QString error;
        ASSERT_TRUE(store.Load(m_folder, {}, &error)) << error.toStdString();
        ASSERT_TRUE(Upload(store, Note("kept", "留下")));
        diskFull = true;
        EXPECT_FALSE(Upload(store, Note("lost", "没存上")));
        EXPECT_FALSE(Upload(store, Note("kept", "改了没存上")));
        // Neither in memory: a reader asking now is told what is on disk.
        const QJsonArray marks = store.Marks("u1", "b1");
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(marks[0].toObject().value("Note").toString(), QStringLiteral("留下"));
        diskFull = false;
        // The half-written records were taken back: the next one is whole.
        ASSERT_TRUE(Upload(store, Note("after", "之后")));
    }
    const QJsonObject onDisk = MarkStore::Read(m_folder);
    const QJsonArray marks = onDisk.value("u1").toObject().value("b1").toArray();
    ASSERT_EQ(marks.size(), 2) << QJsonDocument(onDisk).toJson().constData();
    EXPECT_EQ(marks[0].toObject().value("Ruid").toString(), "kept");
    EXPECT_EQ(marks[0].toObject().value("Note").toString(), QStringLiteral("留下"));
    EXPECT_EQ(marks[1].toObject().value("Ruid").toString(), "after");
}

// A store file cut short or not JSON: the store does not start, and the file keeps its bytes.
TEST_F(MarkStoreTest, ADamagedMarksFileStopsTheStartAndKeepsItsBytes)
{
    {
        MarkStore store;
        QString error;
        ASSERT_TRUE(store.Load(m_folder, {}, &error));
        ASSERT_TRUE(Upload(store, Note("n1", "一")));
    }
    {
        MarkStore reopened; // folds the log into marks.json
        QString error;
        ASSERT_TRUE(reopened.Load(m_folder, {}, &error));
    }
    const QByteArray whole = FileBytes("marks.json");
    ASSERT_GT(whole.size(), 20);
    for (const QByteArray &damaged : {whole.left(whole.size() - 5), QByteArray("[]"), QByteArray()})
    {
        QFile file(m_folder + "/marks.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        MarkStore store;
        QString error;
        EXPECT_FALSE(store.Load(m_folder, {}, &error)) << damaged.constData();
        EXPECT_TRUE(error.contains("marks.json")) << error.toStdString();
        EXPECT_EQ(FileBytes("marks.json"), damaged);
    }
}

// A log line damaged in the middle (not a torn end) is left out, and the log is kept beside.
TEST_F(MarkStoreTest, AnUnreadableLogLineIsLeftOutAndTheLogKept)
{
    const QByteArray line1 = R"({"u":"u1","b":"b1","m":{"Ruid":"a","Note":"甲"}})";
    const QByteArray line2 = R"({"u":"u1","b":"b1","m":{"Ruid":"b","Note":"乙"}})";
    QFile log(m_folder + "/marks.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(line1 + "\n" + line2.left(20) + "\n" + line2 + "\n" + line1.left(9));
    log.close();
    MarkStore store;
    QString error;
    ASSERT_TRUE(store.Load(m_folder, {}, &error)) << error.toStdString();
    EXPECT_EQ(store.Marks("u1", "b1").size(), 2);
    const QStringList kept = QDir(m_folder).entryList({"marks.log.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile copy(m_folder + "/" + kept.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains(line2.left(20) + "\n"));
}

// The wall clock goes back a day between two changes and across a restart: change times still grow, so
// a fetch from the earlier answer's time finds the later change.
TEST_F(MarkStoreTest, ChangeTimesNeverGoBack)
{
    QDateTime clock = QDateTime::fromString("2026-12-16T12:00:00.000", Qt::ISODateWithMs);
    QDateTime first;
    QDateTime second;
    {
        MarkStore store;
        store.SetClock([&] { return clock; });
        QString error;
        ASSERT_TRUE(store.Load(m_folder, {}, &error));
        ASSERT_TRUE(Upload(store, Note("n1", "一"), &first));
        clock = clock.addDays(-1);
        ASSERT_TRUE(Upload(store, Note("n1", "二"), &second));
        EXPECT_GT(second, first);
        const QJsonArray since = MarkBook::ChangedSince(store.Marks("u1", "b1"), first.toString("yyyy-MM-ddThh:mm:ss"));
        ASSERT_EQ(since.size(), 1);
        EXPECT_EQ(since[0].toObject().value("Note").toString(), QStringLiteral("二"));
    }
    MarkStore restarted;
    restarted.SetClock([&] { return clock; });
    QString error;
    ASSERT_TRUE(restarted.Load(m_folder, {}, &error));
    QDateTime third;
    ASSERT_TRUE(restarted.Change(
        "u1", {"b1"},
        [](const QString &, BookMarks &marks, const QDateTime &now) { return MarkBook::Delete(marks, {"n1"}, now); },
        &third));
    EXPECT_GT(third, second);
    const QJsonArray since = MarkBook::ChangedSince(restarted.Marks("u1", "b1"), second.toString("yyyy-MM-ddThh:mm:ss"));
    ASSERT_EQ(since.size(), 1);
    EXPECT_EQ(since[0].toObject().value("operation").toString(), "DEL");
}

} // namespace
