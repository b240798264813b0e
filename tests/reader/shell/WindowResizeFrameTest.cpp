// The edges of the frameless main window: which edges a point grips, the geometry a drag gives (never
// below the minimum size), and a drag of the real window's right and bottom-left edges.

#include "reader/shell/MainWindow.h"
#include "reader/shell/WindowResizeFrame.h"
#include "tests/reader/support/ReaderTest.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace
{

class WindowResizeFrameTest : public readertest::ReaderTest
{
};

TEST_F(WindowResizeFrameTest, EdgesGrippedNearTheBorder)
{
    const QSize size(1024, 600);
    struct Case
    {
        QPoint point;
        Qt::Edges edges;
    };
    // The grip is five pixels deep: on the left x 0 to 4, on the right 1019 to 1023 for a width of
    // 1024. Near a corner both edges are gripped. Points just outside, x -1 and 1024, grip
    // nothing.
    const Case cases[] = {
        {{500, 300}, {}},
        {{0, 300}, Qt::LeftEdge},
        {{4, 300}, Qt::LeftEdge},
        {{5, 300}, {}},
        {{1023, 300}, Qt::RightEdge},
        {{1019, 300}, Qt::RightEdge},
        {{500, 0}, Qt::TopEdge},
        {{500, 599}, Qt::BottomEdge},
        {{1, 1}, Qt::LeftEdge | Qt::TopEdge},
        {{1022, 598}, Qt::RightEdge | Qt::BottomEdge},
        {{-1, 300}, {}},
        {{1024, 300}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowResizeFrame::edgesAt(c.point, size), c.edges) << c.point.x() << "," << c.point.y();
}

TEST_F(WindowResizeFrameTest, DraggedGeometryKeepsTheOppositeEdgesAndTheMinimum)
{
    const QRect start(100, 50, 1200, 700);
    const QSize minimum(1024, 600);
    struct Case
    {
        const char *name;
        Qt::Edges edges;
        QPoint distance;
        QRect geometry;
    };
    // Only the distance along a gripped edge's axis counts, so the 30 in "right wider" is ignored.
    // When the minimum stops a left or top drag, the position is worked out from the fixed
    // opposite edge. Dragging left by 500 would leave a width of 700, so it becomes 1024 and x is
    // 1300 - 1024 = 276. Likewise the top stops at 750 - 600 = 150.
    const Case cases[] = {
        {"right wider", Qt::RightEdge, {80, 30}, QRect(100, 50, 1280, 700)},
        {"right narrower than the minimum", Qt::RightEdge, {-400, 0}, QRect(100, 50, 1024, 700)},
        {"left wider", Qt::LeftEdge, {-60, 0}, QRect(40, 50, 1260, 700)},
        {"left narrower than the minimum", Qt::LeftEdge, {500, 0}, QRect(276, 50, 1024, 700)},
        {"bottom", Qt::BottomEdge, {0, -50}, QRect(100, 50, 1200, 650)},
        {"top below the minimum", Qt::TopEdge, {0, 300}, QRect(100, 150, 1200, 600)},
        {"bottom-left", Qt::BottomEdge | Qt::LeftEdge, {20, 20}, QRect(120, 50, 1180, 720)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowResizeFrame::resizedGeometry(start, c.edges, c.distance, minimum), c.geometry) << c.name;
}

TEST_F(WindowResizeFrameTest, DraggingTheMainWindowsEdgesResizesIt)
{
    MainWindow window;
    window.setGeometry(40, 30, 1200, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The native window exists only once the widget is shown. Sending the mouse events to it makes
    // them take the path of real pointer input.
    QWindow *handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QRect before = window.geometry();

    // One pixel in from the last column, inside the grip, and halfway down, away from both
    // corners.
    const QPoint right(window.width() - 2, window.height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, right);
    QTest::mouseMove(handle, right + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, right + QPoint(60, 0));
    EXPECT_EQ(window.geometry(), before.adjusted(0, 0, 60, 0));

    // The pointer stays where it went on the screen while the window's left edge follows it.
    const QRect wider = window.geometry();
    const QPoint corner(1, window.height() - 2);
    // Fixed in screen coordinates before the press, because local ones shift as the left edge
    // moves. The target starts at local x -29 and is at 1 again once the window has moved 30 to
    // the left, so the release maps it anew.
    const QPoint target = handle->mapToGlobal(corner + QPoint(-30, 40));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(handle, handle->mapFromGlobal(target));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFromGlobal(target));
    EXPECT_EQ(window.geometry(), wider.adjusted(-30, 0, 0, 40));

    // Far inside the window a press is the page's, not the frame's.
    const QRect now = window.geometry();
    // The window is now 1290 x 740, so this point is far from each edge, and a drag of 100 both
    // ways would show up in the geometry if the frame took it.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
    QTest::mouseMove(handle, QPoint(700, 500));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
    EXPECT_EQ(window.geometry(), now);
}

TEST_F(WindowResizeFrameTest, AWindowFillingTheScreenKeepsItsEdgesForItsContent)
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    // The frame is put on a bare widget, so nothing from the main window's own content plays a
    // part.
    new WindowResizeFrame(window);
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    // The same spot that grips the right edge in the test above; here only the window's size
    // against the screen differs in what the frame sees.
    const QPoint right(window.width() - 2, window.height() / 2);
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, right);
    // Drags inwards, since narrowing is possible even in a window that already fills the screen.
    QTest::mouseMove(window.windowHandle(), right - QPoint(100, 0));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, right - QPoint(100, 0));
    EXPECT_EQ(window.geometry(), before);
}

} // namespace
