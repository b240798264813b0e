// What the record form asks of the service, read from the service's request log: a record's load asks
// each thing once and no statement fails, its cover's icon found; a save of a record whose cover was not touched posts no
// attachment list, and one whose cover was removed does.

#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{
using journey::HostJourney;

class RecordRequestsJourneyTest : public HostJourney
{
protected:
    // The log's lines since the mark, each without its time.
    QStringList RequestsSince(int mark)
    {
        QStringList lines = Requests().mid(mark);
        for (QString &line : lines)
            line = line.section(' ', 1);
        return lines;
    }
    static int Count(const QStringList &lines, const QString &part)
    {
        int count = 0;
        for (const QString &line : lines)
            count += line.contains(part) ? 1 : 0;
        return count;
    }
    std::pair<bool, QString> Save(FormsHostWindow &window)
    {
        QSignalSpy saved(&window, &FormsHostWindow::signal_rowSaved);
        PressTool(window, QStringLiteral("保存"));
        if (saved.count() == 0 && !saved.wait(10000))
            return {false, QStringLiteral("<no answer>")};
        return {saved.at(0).at(0).toBool(), saved.at(0).at(1).toString()};
    }
};

TEST_F(RecordRequestsJourneyTest, ARecordOpenedAsksEachThingOnceAndNoStatementFails)
{
    const int mark = static_cast<int>(Requests().size());
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B03"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return Js(*window, QStringLiteral("document.getElementById('_ctrlPart_atCover_Img_F-B03_')!==null")) == "true";
    })) << "the cover has no icon";
    QTest::qWait(300);
    // From the record's own read on: what the page asked for its empty form before is not the load's.
    QStringList lines = RequestsSince(mark);
    while (!lines.isEmpty() && !lines.front().contains(QStringLiteral("SelectRecordSet")))
        lines.removeFirst();
    const QString log = lines.join('\n');
    EXPECT_EQ(Count(lines, QStringLiteral("ShowSwitch")), 1) << log.toStdString();
    EXPECT_EQ(Count(lines, QStringLiteral("SelectRecordSet")), 2) << "the record and its cover\n" << log.toStdString();
    QStringList seen;
    for (const QString &line : lines)
        if (line.startsWith(QStringLiteral("POST")))
        {
            EXPECT_FALSE(seen.contains(line) && !line.contains(QStringLiteral("ExecuteScalar"))) << line.toStdString();
            seen.append(line);
        }
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(" 200 "))) << line.toStdString();
    EXPECT_EQ(Count(lines, QStringLiteral("no such table")), 0) << log.toStdString();
    EXPECT_EQ(Count(lines, QStringLiteral("error")), 0) << log.toStdString();
    // The icon the lookup names is served.
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_atCover_Img_F-B03_').naturalWidth>0")),
              "true");
}

TEST_F(RecordRequestsJourneyTest, OnlyASaveAfterTheCoverChangedPostsTheAttachmentList)
{
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B09"));
    ASSERT_TRUE(window);
    Click(*window, QStringLiteral("document.getElementById('edTitle')"));
    TypeOver(*window, QStringLiteral("新的书名"));
    int mark = static_cast<int>(Requests().size());
    auto [saved, message] = Save(*window);
    ASSERT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Stored("B09", "TITLE"), "新的书名");
    EXPECT_EQ(Count(RequestsSince(mark), QStringLiteral("SaveAttachContent")), 0) << RequestsSince(mark).join('\n').toStdString();

    // The cover removed: the next save posts the attachment's list once.
    const QString remove = QStringLiteral("document.getElementById('_ctrlPart_atCover_OpDelete_F-B09_')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, remove + QStringLiteral("!==null")) == "true"; }));
    QTimer::singleShot(0, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::AcceptRole || box->buttonRole(button) == QMessageBox::YesRole)
                    return button->click();
    });
    Click(*window, remove);
    ASSERT_EQ(Js(*window, remove + QStringLiteral("===null")), "true");
    Click(*window, QStringLiteral("document.getElementById('edTitle')"));
    TypeOver(*window, QStringLiteral("再改书名"));
    mark = static_cast<int>(Requests().size());
    std::tie(saved, message) = Save(*window);
    ASSERT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Stored("B09", "TITLE"), "再改书名");
    EXPECT_EQ(Count(RequestsSince(mark), QStringLiteral("SaveAttachContent")), 1) << RequestsSince(mark).join('\n').toStdString();
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID='AT-B09'").value_or(""), "0");
}
} // namespace
