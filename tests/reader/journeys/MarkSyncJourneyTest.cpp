// Bookmarks, underlines and notes of one reader at two machines (two data folders) against the stand-in
// service: what one machine deletes is gone at the other, a note keeps what was typed into it, later
// edits keep reaching the other machine, and a note edited at both keeps both texts. Judged from the
// mark files and the service's stored marks.

#include "reader/data/BookMark.h"
#include "reader/data/DataFolder.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/OfflineQueue.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/QvbfMarkRules.h"
#include "tests/reader/journeys/JourneyTest.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QToolButton>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace
{

const QString kBookId = QStringLiteral("m5");
// What a person may well type: a path with a backslash and "u" and four hexadecimal digits.
const QString kTypedNote = QStringLiteral("见 C:\\u4e2d\\notes 与松林");

class MarkSyncJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startServiceWithQvbfBook(kBookId);
    }

    // Selects characters [from, to) of a paragraph by dragging the mouse over them.
    static QString dragOver(ReadWidget *view, int paragraph, int from, int to)
    {
        const QVariantList box =
            frameOf(view)
                ->evaluateJavaScript(
                    QStringLiteral("(function(){var s=document.querySelector('span[data-paragraph=\"%1\"]');"
                                   "if(!s)return [];var w=document.createTreeWalker(s,NodeFilter.SHOW_TEXT,null,false);"
                                   "var t=w.nextNode();var r=document.createRange();function at(i){r.setStart(t,i);"
                                   "r.setEnd(t,i+1);var b=r.getBoundingClientRect();return [b.left+b.width/2,"
                                   "b.top+b.height/2];}return at(%2).concat(at(%3));})()")
                        .arg(paragraph)
                        .arg(from)
                        .arg(to - 1))
                .toList();
        if (box.size() != 4)
            return {};
        const QPoint start(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
        const QPoint end(qRound(box[2].toDouble()), qRound(box[3].toDouble()));
        MyWebView *page = view->columns().pageView(0);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, end, page->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, end);
        QApplication::processEvents();
        return view->selectedText();
    }

    static bool clickBubble(ReadWidget &view, const QString &text)
    {
        QPushButton *button = nullptr;
        if (!waitUntil([&] { return (button = buttonWithText<QPushButton>(view.bubble(), text)) != nullptr; }, 5000))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    static void typeNote(ReadWidget &view, const QString &text)
    {
        view.bubble()->editorText()->clear();
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(view.bubble()->editorText(), &typed);
    }

    static bool pageShown(ReadWidget *view, int page)
    {
        return waitUntil([&] {
            return view->currentPage() == page && !view->columns().currentPageHtml().isEmpty() &&
                   view->columns().pageView(0) &&
                   frameOf(view)
                           ->evaluateJavaScript("document.querySelectorAll('span[data-paragraph]').length")
                           .toInt() > 0;
        });
    }

    // Turns to the page with the toolbar: its page number typed into the page field.
    static bool turnTo(MainWindow &window, ReadWidget *view, int page)
    {
        if (view->currentPage() != page)
        {
            QLineEdit *field = window.readingSide().toolBar()->pageField();
            field->selectAll();
            QTest::keyClicks(field, QString::number(page + 1));
            QTest::keyClick(field, Qt::Key_Return);
            QApplication::processEvents();
        }
        return pageShown(view, page);
    }

    // The first body paragraph that starts on the page shown.
    int bodyParagraph(ReadWidget *view) const
    {
        for (int p = view->pageStarts()[view->currentPage()].first + 1; p < m_book.paragraphs.size(); ++p)
            if (m_book.paragraphs[p].startsWith(QStringLiteral("〔")))
                return p;
        return 0;
    }

    // A click on the drawn underline of that key, as a reader clicks it, once the page has drawn it.
    static bool clickUnderline(ReadWidget *view, const QString &key)
    {
        qvbfmarks::NoteRect found{};
        const bool drawn = waitUntil([&] {
            for (const qvbfmarks::NoteRect &rect :
                 qvbfmarks::parseNoteRects(frameOf(view)->evaluateJavaScript("getNoteRect()").toString()))
                if (rect.key == key)
                {
                    found = rect;
                    return true;
                }
            return false;
        });
        if (!drawn)
            return false;
        QTest::mouseClick(view->columns().pageView(0), Qt::LeftButton, Qt::NoModifier,
                          QPoint(found.left + 4, found.top + found.height / 2));
        return waitUntil([&] { return view->bubble()->isVisible(); }, 5000);
    }

    // The book's records in this machine's mark files (bookmarks or notes).
    static QList<QDomNamedNodeMap> storedRecords(MainWindow &window, bool bookmarks)
    {
        BookMark document;
        document.setFileName(bookmarks ? DataFolder::current().bookmarkFile() : DataFolder::current().bookNoteFile());
        document.load();
        return document.takeRecords(kBookId, window.account().userId(), true);
    }

    QJsonArray heldMarks() const { return serviceUser().value("marks").toObject().value(kBookId).toArray(); }

    QJsonObject heldMark(const QString &ruid) const
    {
        for (const QJsonValue &mark : heldMarks())
            if (mark.toObject().value("Ruid").toString() == ruid)
                return mark.toObject();
        return {};
    }

    ReadWidget *openBook(MainWindow &window, bool firstTime)
    {
        if (firstTime)
        {
            window.readingSide().bookRequests().requestShelfSync();
            if (!waitUntil([&] { return window.shelf().bookCount() == 1; }) || !download(window, kBookId))
                return nullptr;
        }
        ReadWidget *view = openQvbf(window, kBookId);
        window.requests().waitForRequests();
        QApplication::processEvents();
        return view;
    }

    // Changes the text of the note on that key: a click on it, "修改", the new text, "确定".
    static bool editNote(ReadWidget *view, const QString &key, const QString &text)
    {
        if (!clickUnderline(view, key) || view->bubble()->mode() != 1)
            return false;
        view->bubble()->on_modify_click_slot();
        typeNote(*view, text);
        view->bubble()->on_ok_click_slot();
        return pageShown(view, view->currentPage());
    }

    static QString noteOf(const QList<QDomNamedNodeMap> &records, const QString &start)
    {
        for (const QDomNamedNodeMap &record : records)
            if (attributeValue(record, "START") == start)
                return attributeValue(record, "NOTE");
        return QStringLiteral("<none>");
    }
};

TEST_F(MarkSyncJourneyTest, AMarkDeletedWhereItWasMadeIsGoneAtTheOtherMachine)
{
    // ---- First machine: an underline, a note typed with "\u" in it, and a bookmark.
    MainWindow &first = enterMachine("first");
    ASSERT_TRUE(shelveBooks(first, {kBookId}));
    ASSERT_TRUE(download(first, kBookId));
    ReadWidget *view = openQvbf(first, kBookId);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(turnTo(first, view, 2));
    const int paragraph = bodyParagraph(view);
    ASSERT_GT(paragraph, 0);
    ASSERT_FALSE(dragOver(view, paragraph, 1, 9).isEmpty());
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("划词")));
    ASSERT_TRUE(pageShown(view, 2));
    ASSERT_FALSE(dragOver(view, paragraph + 1, 2, 11).isEmpty());
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("笔记")));
    typeNote(*view, kTypedNote);
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("确定")));
    ASSERT_TRUE(pageShown(view, 2));
    QTest::mouseClick(view->columns().markButton(0), Qt::LeftButton);
    ASSERT_EQ(view->marks().readRecords(true).size(), 1);
    ASSERT_EQ(view->marks().readRecords(false).size(), 2);
    QString underlineKey, noteKey;
    for (const QDomNamedNodeMap &record : view->marks().readRecords(false))
        (attributeValue(record, "NOTE").isEmpty() ? underlineKey : noteKey) = attributeValue(record, "START");
    ASSERT_TRUE(leaveBook(first));

    // The service holds all three, the note as typed, and this machine's files hold their ids.
    ASSERT_EQ(heldMarks().size(), 3) << QJsonDocument(serviceUser()).toJson().toStdString();
    bool noteHeld = false;
    for (const QJsonValue &mark : heldMarks())
        noteHeld = noteHeld || mark.toObject().value("Note").toString() == kTypedNote;
    EXPECT_TRUE(noteHeld) << QJsonDocument(heldMarks()).toJson().toStdString();
    EXPECT_FALSE(prompter().texts().join('|').contains(QStringLiteral("登录已失效")))
        << prompter().texts().join('|').toStdString();
    QStringList ids;
    for (const bool bookmarks : {true, false})
        for (const QDomNamedNodeMap &record : storedRecords(first, bookmarks))
            ids.append(attributeValue(record, "RUID"));
    ASSERT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(QString())) << ids.join(',').toStdString();
    for (const QString &id : ids)
        EXPECT_FALSE(heldMark(id).isEmpty()) << id.toStdString();

    // ---- Second machine: all three arrive; it changes none of them, and the service takes them as they are.
    MainWindow &reader = enterMachine("second");
    view = openBook(reader, true);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return view->marks().readRecords(false).size() == 2 && view->marks().readRecords(true).size() == 1;
    }));
    ASSERT_TRUE(leaveBook(reader));
    // Its next fetch asks for what changed since then.
    EXPECT_FALSE(attributeValue(recordOf(reader, kBookId), "bookmarktime").isEmpty());

    // ---- The first machine, later: the bookmark and the underline are deleted.
    MainWindow &deleter = enterMachine("first");
    view = openBook(deleter, false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(turnTo(deleter, view, 2));
    // The next fetch starts where the service took this machine's marks.
    EXPECT_FALSE(attributeValue(recordOf(deleter, kBookId), "bookmarktime").isEmpty());
    ASSERT_TRUE(view->columns().markButton(0)->isChecked());
    QTest::mouseClick(view->columns().markButton(0), Qt::LeftButton);
    ASSERT_TRUE(pageShown(view, 2));
    ASSERT_TRUE(clickUnderline(view, underlineKey))
        << frameOf(view)->evaluateJavaScript("getNoteRect()").toString().toStdString() << " / "
        << underlineKey.toStdString();
    view->bubble()->setMode(0, 0);
    ASSERT_TRUE(view->bubble()->isUnderlined());
    view->bubble()->on_underline_click_slot();
    ASSERT_TRUE(pageShown(view, 2));
    ASSERT_TRUE(leaveBook(deleter));
    EXPECT_TRUE(storedRecords(deleter, true).isEmpty());
    ASSERT_EQ(storedRecords(deleter, false).size(), 1);
    int deleted = 0;
    for (const QJsonValue &mark : heldMarks())
        deleted += mark.toObject().value("operation").toString() == "DEL" ? 1 : 0;
    EXPECT_EQ(deleted, 2) << QJsonDocument(heldMarks()).toJson().toStdString();
    EXPECT_TRUE(OfflineQueue::read(m_session->offlineQueue().queueFile()).value("delmark").toList().isEmpty());

    // ---- Second machine, at its next opening of the book: only the note, with its text as typed.
    MainWindow &second = enterMachine("second");
    view = openBook(second, false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->marks().readRecords(false).size() == 1; }));
    EXPECT_TRUE(view->marks().readRecords(true).isEmpty());
    EXPECT_EQ(noteOf(view->marks().readRecords(false), noteKey), kTypedNote);
    ASSERT_TRUE(leaveBook(second));
    EXPECT_TRUE(storedRecords(second, true).isEmpty());
    EXPECT_EQ(storedRecords(second, false).size(), 1);
}

TEST_F(MarkSyncJourneyTest, EditsKeepReachingTheOtherMachineAndANoteEditedAtBothKeepsBothTexts)
{
    // ---- First machine writes a note; the second one gets it.
    MainWindow &first = enterMachine("first");
    ASSERT_TRUE(shelveBooks(first, {kBookId}));
    ASSERT_TRUE(download(first, kBookId));
    ReadWidget *view = openQvbf(first, kBookId);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(turnTo(first, view, 2));
    const int paragraph = bodyParagraph(view) + 1;
    const QString key = QStringLiteral("%1_2").arg(paragraph);
    ASSERT_FALSE(dragOver(view, paragraph, 2, 11).isEmpty());
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("笔记")));
    typeNote(*view, QStringLiteral("第一稿"));
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("确定")));
    ASSERT_TRUE(pageShown(view, 2));
    ASSERT_TRUE(leaveBook(first));

    MainWindow &second = enterMachine("second");
    view = openBook(second, true);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return noteOf(view->marks().readRecords(false), key) == QStringLiteral("第一稿"); }));
    ASSERT_TRUE(leaveBook(second));

    // ---- The first machine edits it twice, each time in a later sitting; the second machine sees each edit.
    for (const QString &text : {QStringLiteral("第二稿"), QStringLiteral("第三稿")})
    {
        SCOPED_TRACE(text.toStdString());
        MainWindow &editor = enterMachine("first");
        view = openBook(editor, false);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(turnTo(editor, view, 2));
        ASSERT_TRUE(editNote(view, key, text));
        ASSERT_TRUE(leaveBook(editor));

        MainWindow &reader = enterMachine("second");
        view = openBook(reader, false);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(waitUntil([&] { return noteOf(view->marks().readRecords(false), key) == text; }))
            << noteOf(view->marks().readRecords(false), key).toStdString();
        ASSERT_TRUE(leaveBook(reader));
    }

    // ---- The second machine edits it without the service (its upload waits), the first one edits it too.
    MainWindow &offline = enterMachine("second");
    view = openBook(offline, false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(turnTo(offline, view, 2));
    const int port = m_service.Port();
    m_service.Stop();
    m_session->loginDialog().on_networkState_slot(false);
    ASSERT_TRUE(editNote(view, key, QStringLiteral("第二台改的")));
    ASSERT_TRUE(leaveBook(offline));
    EXPECT_FALSE(OfflineQueue::read(m_session->offlineQueue().queueFile()).value("bookmark").toList().isEmpty());
    testsupport::PlatformServiceProcess::Options options{m_dataFolder, QString(), -1, port};
    QString output;
    ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();

    MainWindow &other = enterMachine("first");
    view = openBook(other, false);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(turnTo(other, view, 2));
    ASSERT_TRUE(editNote(view, key, QStringLiteral("第一台改的")));
    ASSERT_TRUE(leaveBook(other));

    // ---- The second machine comes back: its edit goes up, and neither text is lost, here or there.
    MainWindow &back = enterMachine("second");
    prompter().clear();
    m_session->loginDialog().on_networkState_slot(true);
    const auto holdsBoth = [](const QString &note) {
        return note.contains(QStringLiteral("第一台改的")) && note.contains(QStringLiteral("第二台改的"));
    };
    EXPECT_TRUE(waitUntil([&] {
        back.requests().waitForRequests();
        QApplication::processEvents();
        return holdsBoth(noteOf(storedRecords(back, false), key));
    })) << noteOf(storedRecords(back, false), key).toStdString();
    const QString both = noteOf(storedRecords(back, false), key);
    EXPECT_TRUE(prompter().texts().join('|').contains(QStringLiteral("两处的文字都已保留")))
        << prompter().texts().join('|').toStdString();

    MainWindow &last = enterMachine("first");
    view = openBook(last, false);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(waitUntil([&] { return noteOf(view->marks().readRecords(false), key) == both; }))
        << noteOf(view->marks().readRecords(false), key).toStdString();
}

} // namespace
