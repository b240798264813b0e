// A reader's journey with a QVBF book through the real main window against the stand-in service: log
// in, download the book from its tile, open it, turn pages in one and two columns, search and jump to
// a hit, underline, note and bookmark, leave the book, then read on at another machine (another data
// folder) where the marks and the last position come back.

#include "reader/shell/ReadingSide.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/Catalog.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/MyTextEdit.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/SearchLine.h"
#include "reader/view/SearchList.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QInputMethodEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace
{

const QString kBookId = QStringLiteral("q7");

class QvbfJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startServiceWithQvbfBook(kBookId);
    }

    // Where characters [from, to) of a paragraph lie in the page view: centres of the first and last.
    static QPair<QPoint, QPoint> characterSpan(ReadWidget *view, int paragraph, int from, int to)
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
        return {QPoint(qRound(box[0].toDouble()), qRound(box[1].toDouble())),
                QPoint(qRound(box[2].toDouble()), qRound(box[3].toDouble()))};
    }

    // Drags the mouse over characters [from, to) of a paragraph, as a reader selects text.
    static QString dragOver(ReadWidget *view, int paragraph, int from, int to)
    {
        const auto [start, end] = characterSpan(view, paragraph, from, to);
        MyWebView *page = view->columns().pageView(0);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, start);
        for (const QPoint &point : {(start + end) / 2, end})
        {
            QMouseEvent move(QEvent::MouseMove, point, page->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(page, &move);
        }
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

    // The first body paragraph that starts on the page shown.
    int bodyParagraph(ReadWidget *view) const
    {
        for (int p = view->pageStarts()[view->currentPage()].first + 1; p < m_book.paragraphs.size(); ++p)
            if (m_book.paragraphs[p].startsWith(QStringLiteral("〔")))
                return p;
        return 0;
    }

    // The paragraph the page script of a column starts with; -1 without a page.
    static int firstParagraphShown(ReadWidget *view, int column)
    {
        QWebFrame *frame = frameOf(view, column);
        return frame ? frame
                           ->evaluateJavaScript("(function(){var s=document.querySelector('span[data-paragraph]');"
                                                "return s?parseInt(s.getAttribute('data-paragraph')):-1;})()")
                           .toInt()
                     : -1;
    }
};

// Two columns taken on the first page show that page and the next; the book reopened where it was left
// asks nothing about a last position, while a place read elsewhere is offered.
TEST_F(QvbfJourneyTest, TwoColumnsFromTheFirstPageAndTheLastPositionOfferedOnlyWhenElsewhere)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    ASSERT_TRUE(download(window, kBookId));
    ReadWidget *view = openQvbf(window, kBookId);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pageShown(view, 0));
    CToolBar *toolBar = window.readingSide().toolBar();
    QTest::mouseClick(toolBar->switcher(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return view->isDoublePage() && view->columns().pageView(1) && view->pageStarts().size() > 1 &&
               firstParagraphShown(view, 0) >= 0 && firstParagraphShown(view, 1) >= 0;
    }));
    QApplication::processEvents();
    EXPECT_FALSE(readertest::saveScreenshot(window, "qvbf-double-from-first-page").isEmpty());
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_EQ(toolBar->pageField()->text(), QStringLiteral("1"));
    EXPECT_EQ(firstParagraphShown(view, 0), view->pageStarts()[0].first);
    EXPECT_EQ(firstParagraphShown(view, 1), view->pageStarts()[1].first);
    QTest::mouseClick(toolBar->switcher(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isDoublePage(); }));
    ASSERT_TRUE(pageShown(view, 0)) << view->currentPage();

    // Read on to the third page and leave: the service keeps that place.
    for (int turn = 1; turn <= 2; ++turn)
    {
        QTest::mouseClick(toolBar->nextButton(), Qt::LeftButton);
        ASSERT_TRUE(pageShown(view, turn)) << view->currentPage();
    }
    const QString leftAt = view->position();
    ASSERT_TRUE(leaveBook(window));
    ASSERT_EQ(
        serviceUser().value("positions").toObject().value(kBookId).toObject().value("startparar_charindex").toString(),
        leftAt);

    // Opened again at the same machine: it stands where it was left and asks nothing.
    for (int open = 0; open < 2; ++open)
    {
        prompter().clear();
        const int markRequests = requestsTo("/api/GetBookMarkByTime").size();
        view = openQvbf(window, kBookId);
        ASSERT_NE(view, nullptr);
        // The service's marks, asked for after its last position, have come and were merged.
        ASSERT_TRUE(waitUntil([&] {
            window.requests().waitForRequests();
            QApplication::processEvents();
            return requestsTo("/api/GetBookMarkByTime").size() > markRequests;
        }));
        window.requests().waitForRequests();
        QApplication::processEvents();
        ASSERT_TRUE(pageShown(view, 2)) << view->currentPage();
        EXPECT_FALSE(prompter().texts().join('|').contains(QStringLiteral("是否跳转到上次阅读位置")))
            << prompter().texts().join('|').toStdString();
        ASSERT_TRUE(leaveBook(window));
    }
}

TEST_F(QvbfJourneyTest, ABookDownloadedFromItsTileIsReadMarkedAndPickedUpAgainAtAnotherMachine)
{
    // ---- First machine: the shelf and the download from the tile.
    MainWindow &first = enterMachine("first");
    ASSERT_TRUE(shelveBooks(first, {kBookId}));
    ASSERT_TRUE(download(first, kBookId));
    const QString path = attributeValue(recordOf(first, kBookId), "filepath");
    EXPECT_TRUE(path.endsWith(kBookId + ".qvbf")) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
    const std::optional<ShelfEntry> tile = entryOf(first, kBookId);
    ASSERT_TRUE(tile.has_value());
    EXPECT_NE(tile->look.status, QStringLiteral("未下载"));
    EXPECT_EQ(tile->format(), QStringLiteral("QVBF"))
        << attributeValue(recordOf(first, kBookId), "qvbfflag").toStdString() << "/"
        << attributeValue(recordOf(first, kBookId), "filetype").toStdString();
    const int downloadsBefore = requestsTo("/files/" + kBookId).size();

    // ---- The second click opens it as a QVBF book, in its own theme, with the title bar in reading form.
    ReadWidget *view = openQvbf(first, kBookId);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->reflows());
    EXPECT_NE(view->theme(), QStringLiteral("theme-pdf"));
    EXPECT_EQ(requestsTo("/files/" + kBookId).size(), downloadsBefore) << "opening a downloaded book fetched it again";
    for (const QJsonObject &request : m_service.LoggedRequests())
        EXPECT_FALSE(request.value("headers").toObject().contains("Range"))
            << request.value("path").toString().toStdString();
    EXPECT_EQ(first.titleBar()->height(), 32);
    EXPECT_EQ(first.windowTitle(), QStringLiteral("山中夜读"));
    EXPECT_FALSE(readertest::saveScreenshot(first, "qvbf-journey-single").isEmpty());

    // ---- Pages turn with the toolbar; two columns and back keep the place.
    CToolBar *toolBar = first.readingSide().toolBar();
    ASSERT_TRUE(pageShown(view, 0));
    for (int turn = 1; turn <= 2; ++turn)
    {
        QTest::mouseClick(toolBar->nextButton(), Qt::LeftButton);
        ASSERT_TRUE(pageShown(view, turn)) << view->currentPage();
        EXPECT_EQ(toolBar->pageField()->text(), QString::number(turn + 1));
    }
    QTest::mouseClick(toolBar->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(pageShown(view, 3));
    const QString singlePosition = view->position();
    QTest::mouseClick(toolBar->switcher(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return view->isDoublePage() && view->columns().pageView(1) && !view->columns().currentPageHtml().isEmpty();
    }));
    QApplication::processEvents();
    EXPECT_FALSE(readertest::saveScreenshot(first, "qvbf-journey-double").isEmpty());
    QTest::mouseClick(toolBar->switcher(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isDoublePage(); }));
    ASSERT_TRUE(pageShown(view, 3)) << view->currentPage();
    EXPECT_EQ(view->position(), singlePosition);

    // ---- The contents panel: readable rows, the marker on the chapter shown.
    QTest::mouseClick(toolBar->catalogButton(), Qt::LeftButton);
    ASSERT_NE(view->catalog(), nullptr);
    ASSERT_TRUE(view->catalog()->isVisible());
    QTreeWidget *tree = view->catalog()->tree();
    ASSERT_GE(tree->topLevelItemCount(), 3);
    EXPECT_GE(tree->visualItemRect(tree->topLevelItem(1)).height(), 24);
    EXPECT_NE(tree->currentItem(), tree->topLevelItem(0)) << "the marker stays on the first entry";
    EXPECT_FALSE(readertest::saveScreenshot(first, "qvbf-journey-contents").isEmpty());
    QTest::mouseClick(toolBar->catalogButton(), Qt::LeftButton);

    // ---- The search finds the one Latin paragraph; its hit turns to its page.
    SearchLine *search = toolBar->searchLine();
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, "quiet");
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return view->searchList() && view->searchList()->isVisible() && view->searchList()->list()->count() == 1;
    }));
    QListWidget *hits = view->searchList()->list();
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, Qt::NoModifier, hits->visualItemRect(hits->item(0)).center());
    ASSERT_TRUE(waitUntil([&] { return view->columns().currentPageHtml().contains("quiet"); }))
        << view->currentPage() << " " << view->columns().currentPageHtml().left(600).toStdString();
    const int hitPage = view->currentPage();

    // ---- Underline, note and bookmark on the page of the hit. The first selection ends the search
    // state (the page is shown again without its hits), the second one is kept.
    const int paragraph = bodyParagraph(view);
    ASSERT_GT(paragraph, 0);
    prompter().clear();
    dragOver(view, paragraph, 1, 9);
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("当前在搜索状态下，点击确定，取消搜索状态。")));
    EXPECT_FALSE(view->isSearchMode());
    ASSERT_TRUE(pageShown(view, hitPage));
    const QString underlined = dragOver(view, paragraph, 1, 9);
    ASSERT_FALSE(underlined.isEmpty());
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("划词")));
    ASSERT_TRUE(pageShown(view, hitPage));
    const QString noted = dragOver(view, paragraph + 1, 2, 11);
    ASSERT_FALSE(noted.isEmpty());
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("笔记")));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("远处的松林"));
    QApplication::sendEvent(view->bubble()->editorText(), &typed);
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("确定")));
    ASSERT_TRUE(pageShown(view, hitPage));
    QTest::mouseClick(view->columns().markButton(0), Qt::LeftButton);
    ASSERT_EQ(view->marks().readRecords(true).size(), 1);
    ASSERT_EQ(view->marks().readRecords(false).size(), 2);
    EXPECT_TRUE(waitUntil([&] { return view->noteIcons().size() == 1; }));
    EXPECT_FALSE(readertest::saveScreenshot(first, "qvbf-journey-marks").isEmpty());
    // The bookmark list shows the mark's text from its first character.
    QTest::mouseClick(toolBar->markButton(), Qt::LeftButton);
    ASSERT_TRUE(view->bookmarkList() && view->bookmarkList()->isVisible());
    // One text box for the one bookmark, and nothing lying over it.
    const QList<CMyTextEdit *> boxes = view->bookmarkList()->findChildren<CMyTextEdit *>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->toPlainText().startsWith(
        m_book.paragraphs.value(view->pageStarts()[hitPage].first).mid(view->pageStarts()[hitPage].second, 4)))
        << boxes[0]->toPlainText().toStdString();
    EXPECT_FALSE(readertest::saveScreenshot(first, "qvbf-journey-bookmarks").isEmpty());
    QTest::mouseClick(toolBar->markButton(), Qt::LeftButton);
    const QString leftAt = view->position();

    // ---- Leaving the book sends the marks and the position.
    ASSERT_TRUE(leaveBook(first));
    EXPECT_EQ(first.titleBar()->height(), 66);
    const QJsonObject user = serviceUser();
    EXPECT_EQ(user.value("positions").toObject().value(kBookId).toObject().value("startparar_charindex").toString(),
              leftAt);
    EXPECT_EQ(user.value("marks").toObject().value(kBookId).toArray().size(), 3)
        << QJsonDocument(user).toJson().toStdString();

    // ---- Second machine: the download, the question about the last position, the marks.
    MainWindow &second = enterMachine("second");
    second.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return second.shelf().bookCount() == 1; }));
    ASSERT_TRUE(download(second, kBookId));
    view = openQvbf(second, kBookId);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return view->marks().readRecords(false).size() == 2 && view->marks().readRecords(true).size() == 1; }));
    EXPECT_TRUE(prompter().texts().join('|').contains(QStringLiteral("是否跳转到上次阅读位置")))
        << prompter().texts().join('|').toStdString();
    ASSERT_TRUE(pageShown(view, hitPage)) << view->currentPage();
    const QList<QDomNamedNodeMap> notes = view->marks().readRecords(false);
    EXPECT_EQ(attributeValue(notes[0], "CONTENT"), underlined);
    EXPECT_EQ(attributeValue(notes[1], "CONTENT"), noted);
    EXPECT_EQ(attributeValue(notes[1], "NOTE"), QStringLiteral("远处的松林"));
    EXPECT_TRUE(waitUntil([&] { return view->columns().markButton(0)->isChecked() && view->noteIcons().size() == 1; }));
    EXPECT_FALSE(readertest::saveScreenshot(second, "qvbf-journey-marks-second").isEmpty());
}

} // namespace
