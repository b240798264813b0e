/*
 * Drives the search field with its keyword history, and the panel that lists the hits, each built
 * without the reading view. A search started by Return, the button or a history entry ends in one
 * signal with the bare keyword, while the history keeps the keyword behind two spaces. The panel
 * turns a click on a row, or on a widget placed in a row, into the index of that row. No fixture
 * is used, so a QApplication must already exist when these tests run.
 */
#include "reader/view/SearchLine.h"
#include "reader/view/SearchList.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Saving a picture does not create missing folders, so the folder is made first; mkpath() also
// succeeds when it is already there.
QString screenshotPath(const QString &name)
{
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("screenshots"));
    return folder.filePath(QStringLiteral("screenshots/") + name);
}

// Setting the text alone starts no search; the slot does, and calling it directly needs neither
// focus nor a visible window.
void searchFor(SearchLine &line, const QString &keyword)
{
    line.setText(keyword);
    line.on_search_slot();
}

TEST(SearchLine, KeepsTheLastSixKeywordsNewestFirst)
{
    SearchLine line;
    QSignalSpy spy(&line, &SearchLine::signal_search);
    // Seven searches for six places: word1 falls out, leaving word7 down to word2.
    for (int i = 1; i <= 7; ++i)
        searchFor(line, QString("word%1").arg(i));
    ASSERT_EQ(line.history().size(), 6);
    EXPECT_EQ(line.history().first(), "  word7");
    EXPECT_EQ(line.history().last(), "  word2");
    // A keyword already kept moves to the front instead of being added twice, so the order becomes
    // 4, 7, 6, 5, 3, 2 and the size stays 6. It is still searched, which makes 7 + 1 = 8 signals.
    searchFor(line, "word4");
    EXPECT_EQ(line.history().first(), "  word4");
    EXPECT_EQ(line.history().size(), 6);
    EXPECT_EQ(spy.count(), 8);
    EXPECT_EQ(spy.last().at(0).toString(), "word4");
}

TEST(SearchLine, EmptyKeywordIsReportedButNotKept)
{
    SearchLine line;
    QSignalSpy spy(&line, &SearchLine::signal_search);
    searchFor(line, "");
    ASSERT_EQ(spy.count(), 1);
    // A null QString equals an empty one, so either passes here.
    EXPECT_EQ(spy.at(0).at(0).toString(), QString());
    EXPECT_TRUE(line.history().isEmpty());
}

TEST(SearchLine, ReturnAndTheButtonSearchTheFieldsText)
{
    SearchLine line;
    QSignalSpy spy(&line, &SearchLine::signal_search);
    line.setText(QStringLiteral("拓扑"));
    QTest::keyClick(&line, Qt::Key_Return);
    line.searchButton()->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("拓扑"));
    // Both ways of searching were reported, but the repeated keyword takes a single place in the
    // history.
    EXPECT_EQ(line.history(), QStringList{QStringLiteral("  拓扑")});
}

TEST(SearchLine, HistoryEntryIsSearchedAgainAndClearEmptiesIt)
{
    QWidget window;
    SearchLine line(&window);
    line.setGeometry(10, 10, 260, 30);
    window.resize(300, 300);
    window.show();
    searchFor(line, QStringLiteral("拓扑空间"));
    searchFor(line, "Raum");
    // A click on the field opens the history only when it has entries; the same click after
    // clearing, at the end, must open nothing.
    QTest::mouseClick(&line, Qt::LeftButton);
    ASSERT_TRUE(line.isHistoryVisible());
    line.historyPopup()->grab().save(screenshotPath("search-line-history.png"));
    QSignalSpy spy(&line, &SearchLine::signal_search);
    auto *view = line.historyPopup()->findChild<QListView *>();
    // Newest first puts Raum in row 0, so row 1 is the older keyword. Choosing it has to strip the
    // two leading spaces before the text reaches the field, then search and move the entry to the
    // front.
    line.on_selected_slot(view->model()->index(1, 0));
    EXPECT_EQ(line.text(), QStringLiteral("拓扑空间"));
    EXPECT_FALSE(line.isHistoryVisible());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(line.history().first(), QStringLiteral("  拓扑空间"));
    line.on_clear_slot();
    EXPECT_TRUE(line.history().isEmpty());
    EXPECT_TRUE(line.text().isEmpty());
    QTest::mouseClick(&line, Qt::LeftButton);
    EXPECT_FALSE(line.isHistoryVisible());
}

TEST(SearchList, ShowsTheHitsAndReportsTheClickedRow)
{
    CSearchList panel;
    panel.resize(524, 400);
    panel.setTitle(QStringLiteral("共%1条搜索结果").arg(3));
    panel.addItem(QStringLiteral("……拓扑空间的定义与基本性质……"), 4, 2);
    panel.addItem(QStringLiteral("……Ein topologischer Raum ist ein Paar……"), 1, 4);
    panel.addItem(QStringLiteral("……第三个结果……"), 0, 2);
    panel.show();
    EXPECT_EQ(panel.width(), 524);
    EXPECT_EQ(panel.list()->count(), 3);
    EXPECT_EQ(panel.list()->item(0)->sizeHint(), QSize(415, 60));
    panel.grab().save(screenshotPath("search-list.png"));
    QSignalSpy spy(&panel, &CSearchList::signal_itemClicked);
    // The rectangle is in viewport coordinates, so the click is sent to the viewport and not to
    // the list.
    const QRect second = panel.list()->visualItemRect(panel.list()->item(1));
    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);

    // The earlier click left row 1 current and click() on the button does not change that, so the
    // 2 must come from the row that holds the button. The list owns the button once it is set.
    auto *button = new QPushButton(QStringLiteral("跳转"));
    panel.list()->setItemWidget(panel.list()->item(2), button);
    QObject::connect(button, &QPushButton::clicked, &panel, &CSearchList::on_childClicked_slot);
    button->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
    panel.clearItems();
    EXPECT_EQ(panel.list()->count(), 0);
}

} // namespace
