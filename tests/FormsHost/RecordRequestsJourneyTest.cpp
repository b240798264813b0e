// What the record form asks of the service, read from the service's request log: the empty form of a new
// record and a record's load ask each thing once and no statement fails, the record's cover's icon found;
// a save of a record whose cover was not touched posts no attachment list, and one whose cover was
// removed does.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "forms-host/FormsHostWindow.h"
#include "service/forms/DemoForms.h"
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

TEST_F(RecordRequestsJourneyTest, TheRecordFormAsksEachThingOnceAndNoStatementFails)
{
    struct Case
    {
        const char *record;
        // The log is read from the first request that holds this on ("": from the opening on).
        const char *from;
        int showSwitches;
        int selects;
    };
    const Case cases[] = {
        // A new record: the empty form alone, its category box's value looked up once.
        {"", "", 1, 0},
        // A record: from its read on, its category looked up once, the record and its cover read once each.
        {"B03", "SelectRecordSet", 1, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.record);
        const int mark = static_cast<int>(Requests().size());
        std::unique_ptr<FormsHostWindow> window;
        if (*c.record != '\0')
        {
            window = OpenRecord(QString::fromUtf8(c.record));
            ASSERT_TRUE(window);
            const QString icon = QStringLiteral("document.getElementById('_ctrlPart_atCover_Img_F-%1_')").arg(c.record);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, icon + QStringLiteral("!==null")) == "true"; }))
                << "the cover has no icon";
            // The icon the lookup names is served.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return Js(*window, icon + QStringLiteral(".naturalWidth>0")) == "true"; }));
        }
        else
        {
            hostOptions.record.clear();
            hostOptions.page = formsservice::kRecordPage;
            hostOptions.format = formsservice::kRecordFormatID;
            window = std::make_unique<FormsHostWindow>(hostOptions);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            window->Open();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    CWindowParser *parser = window->Parser();
                    return parser != nullptr && parser->FindHtmlCtrl("ckAvailable", 1) != nullptr &&
                           parser->GetRunningThreadCount() == 0;
                },
                30000))
                << "the empty form did not come";
        }
        QTest::qWait(300);
        QStringList lines = RequestsSince(mark);
        while (*c.from != '\0' && !lines.isEmpty() && !lines.front().contains(QString::fromUtf8(c.from)))
            lines.removeFirst();
        const std::string log = lines.join('\n').toStdString();
        EXPECT_EQ(Count(lines, QStringLiteral("ShowSwitch")), c.showSwitches) << log;
        EXPECT_EQ(Count(lines, QStringLiteral("SelectRecordSet")), c.selects) << log;
        QStringList seen;
        for (const QString &line : lines)
            if (line.startsWith(QStringLiteral("POST")))
            {
                EXPECT_FALSE(seen.contains(line) && !line.contains(QStringLiteral("ExecuteScalar")))
                    << line.toStdString();
                seen.append(line);
            }
        for (const QString &line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral(" 200 "))) << line.toStdString();
        EXPECT_EQ(Count(lines, QStringLiteral("no such table")), 0) << log;
        EXPECT_EQ(Count(lines, QStringLiteral("error")), 0) << log;
    }
}

// Every save sends the attachment list and the introduction once, changed or not, so that a record without
// files or text still takes the ids the replies give.
TEST_F(RecordRequestsJourneyTest, EverySavePostsTheAttachmentListAndTheIntroductionOnce)
{
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B09"));
    ASSERT_TRUE(window);
    Click(*window, QStringLiteral("document.getElementById('edTitle')"));
    TypeOver(*window, QStringLiteral("新的书名"));
    int mark = static_cast<int>(Requests().size());
    auto [saved, message] = Save(*window);
    ASSERT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Stored("B09", "TITLE"), "新的书名");
    EXPECT_EQ(Count(RequestsSince(mark), QStringLiteral("SaveAttachContent")), 1) << RequestsSince(mark).join('\n').toStdString();
    EXPECT_EQ(Count(RequestsSince(mark), QStringLiteral("SaveHtmlContent")), 1) << RequestsSince(mark).join('\n').toStdString();

    // The cover removed: the next save posts the attachment's list once, without the cover.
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
