// Fuzz target of PDF pages as the exports draw them: the bytes are a PDF file whose first two pages are
// drawn into page images by two threads with documents of their own, under the page deadline, the draw
// limits and the one memory ceiling of the document, and encoded. Whatever the bytes, each call ends with
// the images or an error, in a second or so.
#include "EBookLib/PageImageRenderer.h"
#include "Platform/PdfDrawLimits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The deadlines of a page and of the whole run, lowered so that a page that holds the engine costs a
// fraction of a second rather than four.
bool LowerBudgets()
{
    pdfdraw::Budgets &budgets = pdfdraw::CurrentBudgets();
    budgets.page = std::chrono::milliseconds{300};
    budgets.bookBase = std::chrono::milliseconds{800};
    budgets.bookPerPage = std::chrono::milliseconds{0};
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool lowered = LowerBudgets();
    (void)lowered;
    const auto bytes = std::make_shared<const std::vector<unsigned char>>(data, data + size);
    std::string error;
    size_t images = 0;
    CPageImageRenderer::RenderBytesAsJpeg(
        bytes, {0, 1}, 0.5, 75, 2,
        [&images](int, EncodedPageImage &image) {
            images += image.jpeg.empty() ? 0 : 1;
            return true;
        },
        error);
    return 0;
}
