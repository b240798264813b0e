// Resize bars dragged with the mouse: the neighbouring row or column takes the new size, which is kept in
// the user's settings and applied again when the page is made anew; sizes of nothing or less are refused.

#include "BaseLib/FormControls/ResizeBarCtrl.h"
#include "BaseLib/Core/DataItemIds.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"

#include <QTest>
#include <QWebView>
#include <QWindow>

using namespace formctrltest;

namespace
{
// The tests count on these sizes: columns of 120, 8 and 160 pixels, rows of 60 and 40. The row bar
// lies between "upper" and "lower", and the column bar in the 8 pixel column after the first.
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<table id="layout" cellspacing="0" cellpadding="0" style="border:1px solid #999">
<colgroup><col style="width:120px"><col style="width:8px"><col style="width:160px"></colgroup>
<tr id="upper" style="height:60px"><td style="background:#eef">书目</td><td></td><td>目录</td></tr>
<tr><td><div id="rowBar" style="height:6px;background:#ccc"></div></td>
<td><div id="colBar" style="width:8px;height:6px;background:#ccc"></div></td><td></td></tr>
<tr id="lower" style="height:40px"><td>详细信息</td><td></td><td>附注</td></tr>
</table>
</body></html>)";

class ResizeBarTest : public FormCtrlTest
{
protected:
    void SetUp() override
    {
        RefPtr<CExtendDataSection> pageFormat = ctrltest::NewSection(DataItem::RootSection);
        // Each test keeps its settings apart: they are stored per form for the whole run.
        const std::string formID =
            std::string("RESIZE_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Both pages made within one test carry the same ID, so the second finds what the first
        // saved.
        pageFormat->AddStringItem(DataItem::formatID, formID.c_str());
        parser->SetCtrlFormat(pageFormat.Get());
        LoadFormPage(kPage);
        ShowPage(QRect(100, 100, 500, 300));
    }
    RefPtr<CExtendDataSection> BarFormat(const char *id, int type, char position)
    {
        RefPtr<CExtendDataSection> format = ctrltest::ControlFormat(id, type);
        // A position of 0 leaves the item out of the format altogether. That is another case than
        // the character '0', which picks the row or column before the bar.
        if (position != 0)
            format->AddCharItem(CHtmlResizeBarBase::kPositionType, position);
        return format;
    }
    // Presses on the element, moves by the offset and releases, as a user's drag.
    void Drag(const QString &selector, QPoint offset)
    {
        // The events go to the native window, which exists because SetUp has shown the page.
        QWindow *window = view->windowHandle();
        const QPoint from = Center(selector);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        // The halfway move makes the drag arrive in two steps. For an offset of 10 the bar sees 5
        // and then 10 from the press; adding the two up would resize by 15 instead of 10.
        QTest::mouseMove(window, from + offset / 2);
        QTest::mouseMove(window, from + offset);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + offset);
    }
    int Height(const char *id)
    {
        // Measures the row as laid out. The tests that must know what was written to the element
        // read its style instead.
        return Run(QStringLiteral("document.getElementById('%1').getBoundingClientRect().height")
                       .arg(QLatin1String(id)))
            .toInt();
    }
    QString Style(const QString &script) { return Run(script).toString(); }
};
} // namespace

TEST_F(ResizeBarTest, DraggingARowBarDownGrowsTheRowBeforeItAndTheSizeComesBack)
{
    RefPtr<CHtmlRowResizeBarCtrl> bar = Make<CHtmlRowResizeBarCtrl>(BarFormat("rowBar", 240, '0').Get());
    ASSERT_TRUE(bar);
    const int before = Height("upper");
    Drag(QStringLiteral("#rowBar"), QPoint(0, 10));
    EXPECT_EQ(Height("upper"), before + 10);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(Style(QStringLiteral("document.body.lastChild.style.display")), QStringLiteral("none"))
        << "the grey line is hidden after the drag";
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("resize-row.png")));
    // Sizes are kept as CSS text with their unit, so a row of 60 dragged by 10 is saved as "70px".
    const std::string saved = std::to_string(before + 10) + "px";
    const RefPtr<CExtendData> client = AdoptRef(bar->GetClientSection());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->GetString(DataItem::height), saved);

    // The page made anew: the saved height is applied at creation.
    bar->DetachAllEvents();
    made.clear();
    LoadFormPage(kPage);
    // The new page starts at its own height. Without this check the last comparison could pass
    // although no setting was applied.
    ASSERT_NE(Height("upper"), before + 10);
    RefPtr<CHtmlRowResizeBarCtrl> again = Make<CHtmlRowResizeBarCtrl>(BarFormat("rowBar", 240, '0').Get());
    ASSERT_TRUE(again);
    EXPECT_EQ(Style(QStringLiteral("document.getElementById('upper').style.height")), QString::fromStdString(saved));
}

TEST_F(ResizeBarTest, PositionOneShrinksTheRowAfterTheBar)
{
    RefPtr<CHtmlRowResizeBarCtrl> bar = Make<CHtmlRowResizeBarCtrl>(BarFormat("rowBar", 240, '1').Get());
    ASSERT_TRUE(bar);
    const int before = Height("lower");
    Drag(QStringLiteral("#rowBar"), QPoint(0, 10));
    // The same downward drag takes from the row after the bar what it would give to the row before
    // it: 40 becomes 30.
    EXPECT_EQ(Height("lower"), before - 10);
}

TEST_F(ResizeBarTest, ASizeOfNothingOrLessIsNeitherSetNorSaved)
{
    RefPtr<CHtmlRowResizeBarCtrl> bar = Make<CHtmlRowResizeBarCtrl>(BarFormat("rowBar", 240, '1').Get());
    ASSERT_TRUE(bar);
    // 40 less 60 would be -20, so the row keeps the "40px" the page gave it.
    Drag(QStringLiteral("#rowBar"), QPoint(0, 60));
    EXPECT_EQ(Style(QStringLiteral("document.getElementById('lower').style.height")), QStringLiteral("40px"));
    // No client section at all, rather than one with an empty height, shows that nothing was
    // saved.
    EXPECT_EQ(AdoptRef(bar->GetClientSection()).Get(), nullptr);
}

TEST_F(ResizeBarTest, WithoutAPositionTypeTheLineMovesButNothingChanges)
{
    RefPtr<CHtmlRowResizeBarCtrl> bar = Make<CHtmlRowResizeBarCtrl>(BarFormat("rowBar", 240, 0).Get());
    ASSERT_TRUE(bar);
    const int before = Height("upper");
    Drag(QStringLiteral("#rowBar"), QPoint(0, 10));
    EXPECT_EQ(Height("upper"), before);
    EXPECT_EQ(AdoptRef(bar->GetClientSection()).Get(), nullptr);
    // The cursor is read after the release: even a bar that resizes nothing sets it on the body.
    EXPECT_EQ(Style(QStringLiteral("document.body.style.cursor")), QStringLiteral("row-resize"));

    // A release without a press on the bar only hides the line.
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, Center(QStringLiteral("#lower")));
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(Height("upper"), before);
}

TEST_F(ResizeBarTest, DraggingAColumnBarRightWidensTheColumnBeforeIt)
{
    RefPtr<CHtmlColResizeBarCtrl> bar = Make<CHtmlColResizeBarCtrl>(BarFormat("colBar", 241, '0').Get());
    ASSERT_TRUE(bar);
    Drag(QStringLiteral("#colBar"), QPoint(15, 0));
    // The width is written to the first col element, which governs the whole column: 120 plus 15
    // gives 135.
    EXPECT_EQ(Style(QStringLiteral("document.querySelector('#layout col').style.width")), QStringLiteral("135px"));
    const RefPtr<CExtendData> client = AdoptRef(bar->GetClientSection());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->GetString(DataItem::width), "135px");
}
