/*
 * Asks PdfPageRenderer for pages and checks which images its signal delivers, at what size and in
 * what order. A request names a slot, a document by its place in the source list, a page index and
 * a scale; the slot comes back with the image. The fixture appends each delivery to one list,
 * which the tests read after waitForSlot() has run the event loop. Where a test must show that
 * something did not arrive, it waits for a later request or processes the remaining events first.
 */
#include "reader/engine/PdfPageRenderer.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Pages of 612 x 792 points held in memory; images delivered are collected by slot.
class PdfPageRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Document 0 has four pages and document 1 has two.
        renderer = std::make_unique<PdfPageRenderer>(
            QList<PdfSource>{source(first), source(second)});
        QObject::connect(renderer.get(), &PdfPageRenderer::signal_pageImage, &receiver,
                         [this](int slot, QImage image) { delivered.append({slot, image}); });
    }

    static PdfSource source(const std::string &bytes)
    {
        // Only the address and length are stored, so the string given must stay alive and
        // unchanged while the renderer reads it.
        PdfSource result;
        result.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
        result.length = bytes.size();
        return result;
    }

    bool waitForSlot(int slot)
    {
        // Runs the event loop until the slot is in the list, for 20 seconds at most; a slot
        // delivered earlier counts at once.
        return QTest::qWaitFor(
            [&] {
                return std::any_of(delivered.cbegin(), delivered.cend(),
                                   [slot](const QPair<int, QImage> &each) { return each.first == slot; });
            },
            20000);
    }

    QList<int> slotsDelivered() const
    {
        QList<int> result;
        for (const auto &each : delivered)
            result.append(each.first);
        return result;
    }

    const std::string first = testsupport::MakeTextPdf(4);
    const std::string second = testsupport::MakeTextPdf(2, {}, "Part");
    QObject receiver;
    QList<QPair<int, QImage>> delivered;
    // Declared last and so destroyed first, before the strings its sources point into and the list
    // its images land in.
    std::unique_ptr<PdfPageRenderer> renderer;
};

TEST_F(PdfPageRendererTest, PagesOfEachDocumentArriveDrawnAtTheirScale)
{
    renderer->request(0, 0, 0, 1.0f, false);
    renderer->request(5, 1, 1, 0.5f, false);
    // No event has been processed since the requests, so both must still count as pending.
    EXPECT_EQ(renderer->pendingCount(), 2);
    ASSERT_TRUE(waitForSlot(0));
    ASSERT_TRUE(waitForSlot(5));
    ASSERT_EQ(delivered.size(), 2);
    // Slot 0 is drawn at scale 1; slot 5 at 0.5, which halves 612 x 792 to 306 x 396.
    for (const auto &each : delivered)
        EXPECT_EQ(each.second.size(), each.first == 0 ? QSize(612, 792) : QSize(306, 396));
    EXPECT_EQ(renderer->pendingCount(), 0);
}

TEST_F(PdfPageRendererTest, ACancelledPageIsNeverDelivered)
{
    renderer->request(1, 0, 1, 1.0f, false);
    renderer->request(2, 0, 2, 1.0f, false);
    renderer->request(3, 0, 3, 1.0f, false);
    renderer->cancel(2);
    EXPECT_FALSE(renderer->isPending(2));
    // One thread draws the pages in the order asked and delivers them in that order: once the last one
    // is in, the cancelled one would have come before it.
    ASSERT_TRUE(waitForSlot(3));
    // Picks up anything still queued behind slot 3, so a stray image would show in the list.
    QApplication::processEvents();
    EXPECT_EQ(slotsDelivered(), (QList<int>{1, 3}));
}

TEST_F(PdfPageRendererTest, AskingAgainAtAnotherScaleDeliversOnlyTheNewPicture)
{
    // Both requests are for slot 1, and the later one replaces the earlier. The width of 1224,
    // twice 612, shows that the picture kept is the one at scale 2. Slot 2 serves as the marker
    // that the work before it is done.
    renderer->request(1, 0, 0, 1.0f, false);
    renderer->request(1, 0, 0, 2.0f, true);
    renderer->request(2, 0, 1, 1.0f, false);
    ASSERT_TRUE(waitForSlot(2));
    QApplication::processEvents();
    ASSERT_EQ(slotsDelivered(), (QList<int>{1, 2}));
    EXPECT_EQ(delivered[0].second.width(), 1224);
    // The same page at the same scale again only moves forward: still one picture.
    renderer->request(4, 0, 3, 1.0f, false);
    renderer->request(4, 0, 3, 1.0f, true);
    EXPECT_EQ(renderer->pendingCount(), 1);
    ASSERT_TRUE(waitForSlot(4));
    QApplication::processEvents();
    EXPECT_EQ(slotsDelivered(), (QList<int>{1, 2, 4}));
}

TEST_F(PdfPageRendererTest, APageThatCannotBeDrawnArrivesEmpty)
{
    // The first request names page 99 of a four-page document, the second a document 9 that the
    // list does not have. Both still deliver a null image, so whoever waits for the slot gets an
    // answer.
    renderer->request(7, 0, 99, 1.0f, false);
    renderer->request(8, 9, 0, 1.0f, false);
    ASSERT_TRUE(waitForSlot(8));
    QApplication::processEvents();
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_TRUE(delivered[0].second.isNull());
    EXPECT_TRUE(delivered[1].second.isNull());
}

TEST_F(PdfPageRendererTest, APageThatWouldHoldTheEngineArrivesEmptyAndTheNextOneDrawn)
{
    const std::string forms = testsupport::MakeNestedFormsPdf(26);
    const std::string tiled = testsupport::MakeTiledPdf("0.01");
    // The connection made in SetUp() belongs to the renderer replaced here, so the new one needs
    // its own. In this list document 1 is the nested forms and document 2 the tiles.
    renderer = std::make_unique<PdfPageRenderer>(QList<PdfSource>{source(first), source(forms), source(tiled)});
    QObject::connect(renderer.get(), &PdfPageRenderer::signal_pageImage, &receiver, [this](int slot, QImage image) {
        delivered.append({slot, image});
    });
    renderer->request(1, 1, 0, 1.0f, false);
    renderer->request(2, 2, 0, 1.0f, false);
    renderer->request(3, 0, 0, 1.0f, false);
    ASSERT_TRUE(waitForSlot(3));
    QApplication::processEvents();
    ASSERT_EQ(slotsDelivered(), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(delivered[0].second.isNull());
    EXPECT_TRUE(delivered[1].second.isNull());
    EXPECT_EQ(delivered[2].second.size(), QSize(612, 792));
}

TEST_F(PdfPageRendererTest, NothingArrivesAfterTheRendererIsGone)
{
    for (int page = 0; page < 4; ++page)
        renderer->request(page, 0, page, 1.5f, false);
    // The first four requests are withdrawn; the next four are still open when the renderer is
    // destroyed.
    renderer->cancelAll();
    EXPECT_EQ(renderer->pendingCount(), 0);
    for (int page = 0; page < 4; ++page)
        renderer->request(page, 0, page, 1.5f, false);
    renderer.reset();
    // An image queued before the renderer went would be delivered by these calls, so the list has
    // to be checked after them.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
}

} // namespace
