// The reading view without a book: its settings, side bar, toast and message box.

#include "reader/view/ReadWidget.h"
#include "reader/view/Catalog.h"
#include "reader/view/ReadingFontsAndThemes.h"
#include "reader/view/ReflowPageColumns.h"
#include "tests/reader/support/ReaderTest.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class ReadWidgetTest : public readertest::ReaderTest
{
};

// With an empty second constructor argument, bookId() falls back to the name given by setBookName.
// The other tests pass an id there instead.
TEST_F(ReadWidgetTest, FormatsProgressAndIdentity)
{
    ReadWidget view{QString(), QString()};
    view.setBookName(QStringLiteral("无名之书"));
    EXPECT_EQ(view.bookId(), QStringLiteral("无名之书"));
    EXPECT_FALSE(view.reflows());
    view.setPaging(BookDocumentFactory::pagingOf(QStringLiteral("/books/a")));
    // reflows() is false until a paging is set. The path /books/a has no pdf ending and yields a
    // reflowing one.
    EXPECT_TRUE(view.reflows());
    view.setReadProgress(0);
    EXPECT_EQ(view.readProgress(), 0);
    view.setReadProgress(42);
    // A negative progress is ignored rather than stored, so 42 survives, while the 0 set earlier
    // is accepted as a real value.
    view.setReadProgress(-1);
    EXPECT_EQ(view.readProgress(), 42);
    EXPECT_EQ(view.fontClass(), QStringLiteral("font-default"));
    EXPECT_EQ(view.theme(), QStringLiteral("theme-default"));
    EXPECT_EQ(view.fontSize(), -1);
    EXPECT_EQ(view.paragraphState(), (QStringList{"0", "0"}));
    EXPECT_EQ(ReadWidget::readingInterval(5000), 5000);
    // A value above the cap is cut down to 1800000, while 5000 passes through unchanged.
    EXPECT_EQ(ReadWidget::readingInterval(ReadWidget::kReadingIntervalCap + 60000), 1800000);
    view.setServerPosition(QStringLiteral("3_0"), QString());
    // A position alone does not count as a server position; the second string must be filled too,
    // as the next call shows.
    EXPECT_FALSE(view.hasServerPosition());
    view.setServerPosition(QStringLiteral("3_0"), QStringLiteral("手机"));
    EXPECT_TRUE(view.hasServerPosition());
    EXPECT_TRUE(view.columns().templateAddress().endsWith(QStringLiteral("/web/qvbf.html")));
    EXPECT_TRUE(view.columns().templateAddress().startsWith(QStringLiteral("file:///")));
}

TEST_F(ReadWidgetTest, PdfBooksInDoublePageModeKeepTheSideBarHidden)
{
    ReadWidget view(QString(), QStringLiteral("b"));
    view.resize(1200, 800);
    // The view has to be shown, because isVisible() on a child is false as long as its parent is
    // not on screen.
    view.show();
    view.setPaging(BookDocumentFactory::pagingOf(QStringLiteral("/books/a.pdf")));
    view.setDoublePage(true, false);
    // For a PDF in double page mode this request is refused. Once the mode is left, the test asks
    // again instead of relying on the first request being remembered.
    view.setSideBarVisible(true);
    EXPECT_FALSE(view.sideBar()->isVisible());
    view.setDoublePage(false, true);
    view.setSideBarVisible(true);
    EXPECT_TRUE(view.sideBar()->isVisible());
}

TEST_F(ReadWidgetTest, MessageBoxGoesThroughThePrompter)
{
    ReadWidget view(QString(), QStringLiteral("b"));
    // The answer is set before the call because messageBox returns the user's choice directly. It
    // is a button index: 1 is the second button, 取消, and gives false; 0 is 确定 and gives true.
    prompter().answer(1);
    EXPECT_FALSE(view.messageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("跳转？"), true));
    prompter().answer(0);
    // Without the fourth argument the box offers 确定 alone, which the second recorded prompt
    // confirms below.
    EXPECT_TRUE(view.messageBox(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("坏了")));
    ASSERT_EQ(prompter().prompts().size(), 2);
    EXPECT_EQ(prompter().prompts()[0].buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    EXPECT_EQ(prompter().prompts()[1].buttons, QStringList{QStringLiteral("确定")});
    EXPECT_FALSE(view.hasMessageBox());
}

TEST_F(ReadWidgetTest, ToastShowsAndThePictureDialogCanBeCancelled)
{
    ReadWidget view(QString(), QStringLiteral("b"));
    view.resize(1200, 800);
    view.show();
    view.showToast(QStringLiteral("图片已复制"));
    EXPECT_TRUE(view.toast()->isVisible());
    EXPECT_EQ(view.toast()->text(), QStringLiteral("图片已复制"));
    EXPECT_EQ(view.toast()->y(), 50);
    view.hideToast();
    EXPECT_FALSE(view.toast()->isVisible());

    // No file answer has been prepared yet, so the dialog counts as cancelled and the name comes
    // back empty.
    EXPECT_TRUE(view.askPictureFileName().isEmpty());
    ASSERT_EQ(prompter().filePrompts().size(), 1);
    const FilePrompt &asked = prompter().filePrompts().first();
    EXPECT_EQ(asked.caption, QStringLiteral("保存图片"));
    EXPECT_EQ(asked.filter, QStringLiteral("JPEG Image (*.jpg)"));
    // The last part of the suggested path is the proposed file name; only its length of 18
    // characters is checked.
    EXPECT_EQ(asked.folder.section('/', -1).size(), 18);
    // The answer has no extension, so the .jpg in the result is added by askPictureFileName.
    prompter().answerFile(QString::fromStdString(WorkPath("picture")));
    EXPECT_TRUE(view.askPictureFileName().endsWith(QStringLiteral("picture.jpg")));
}

TEST_F(ReadWidgetTest, ABookWithoutContentsLeavesItsContentsPanelEmpty)
{
    const QString folder = QString::fromStdString(WorkPath("bare"));
    QDir().mkpath(folder);
    QFile book(folder + "/book.pdf");
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    // The file holds nothing but a PDF header line, and openBook still has to succeed on it.
    book.write("%PDF-1.4\n");
    book.close();
    ReadWidget view{QString(), QStringLiteral("bare-book")};
    view.setPaging(BookDocumentFactory::pagingOf(folder + "/book.pdf"));
    ASSERT_TRUE(view.openBook(folder + "/book.pdf", nullptr));
    ASSERT_NE(view.catalog(), nullptr);
    EXPECT_TRUE(view.catalog()->entries().isEmpty());
    EXPECT_EQ(view.catalog()->layout(), nullptr);
    // isHidden() is asked because this view is never shown, so isVisible() would be false whatever
    // the label's own state.
    EXPECT_TRUE(view.catalog()->emptyLabel()->isHidden());
}

TEST_F(ReadWidgetTest, PdfBooksTakeTheirCatalogueFromTheSideFile)
{
    const QString folder = QString::fromStdString(WorkPath("pdf"));
    QDir().mkpath(folder);
    QFile book(folder + "/book.pdf");
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("%PDF-1.4\n");
    book.close();
    // The side file shares the book's folder and base name: book.pdf goes with book.dat.
    QFile side(folder + "/book.dat");
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write(R"([{"text":"序","pageno":"1","subcatalog":[{"text":"一","pageno":"3"}]},{"text":"二","pageno":"9"}])");
    side.close();

    ReadWidget view{QString(), QStringLiteral("pdf-book")};
    view.setPaging(BookDocumentFactory::pagingOf(folder + "/book.pdf"));
    ASSERT_TRUE(view.openBook(folder + "/book.pdf", nullptr));
    ASSERT_NE(view.catalog(), nullptr);
    const QList<Contents::CONTENTS> entries = view.catalog()->entries();
    // The nested catalogue is flattened with a child directly after its parent: 序, 一, 二. That
    // makes entries[1] the child and entries[2] the one with pageno 9.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].text, QStringLiteral("一"));
    EXPECT_EQ(view.columns().pageView(0), nullptr);
    EXPECT_NE(view.pageLayout(), nullptr);
    QSignalSpy pages(&view, &ReadWidget::signal_page);
    // Emitting the catalogue's own signal stands for a click on the entry. The view passes it on
    // as signal_page, with the pageno string "9" arriving as the number 9.
    emit view.catalog()->signal_itemSelect(entries[2]);
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.first().first().toInt(), 9);
    QSignalSpy zoom(&view, &ReadWidget::signal_pageZoom);
    // The size chosen in the font panel leaves the view as signal_pageZoom for a PDF book.
    view.fontsAndThemes()->changeSize(7);
    ASSERT_EQ(zoom.count(), 1);
    EXPECT_EQ(zoom.first().first().toUInt(), 7u);

    ReadWidget missing{QString(), QStringLiteral("other")};
    // Neither this book nor a side file exists, yet opening succeeds and the catalogue is there
    // with no entries.
    ASSERT_TRUE(missing.openBook(folder + "/none.pdf", nullptr));
    EXPECT_TRUE(missing.catalog()->entries().isEmpty());
}

} // namespace
