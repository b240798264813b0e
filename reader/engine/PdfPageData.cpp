/*
 * Holds the MuPDF objects of one page. load records the page into a display list, and textPage and
 * images replay that list on demand instead of running the page again. Context and document are
 * borrowed from the owner, while the page, list, text and picture references are dropped by
 * freeEngineObjects. That call also clears the context, so the record cannot be loaded again
 * afterwards.
 */
#include "reader/engine/PdfPageData.h"

#include "reader/engine/MuPdfGuard.h"
#include "reader/engine/PdfDocumentData.h"

#include "Platform/PdfDrawLimits.h"

#include <algorithm>

PdfPageData::PdfPageData(PdfDocumentData *owner) : owner(owner)
{
    if (!owner)
        return;
    context = owner->context;
    document = owner->document;
    noFill = owner->noFill;
    std::copy(std::begin(owner->background), std::end(owner->background), std::begin(background));
}

// The owner must still be alive here, since the page takes itself off its openPages list.
PdfPageData::~PdfPageData()
{
    freeEngineObjects();
    if (owner)
        owner->openPages.removeOne(this);
}

bool PdfPageData::load(int index, pdfdraw::PageCookie &cookie)
{
    if (!context || !document)
        return false;
    fz_context *ctx = context;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, document, index);
        displayList = pdfdraw::RecordPage(ctx, page, cookie);
    }
    fz_catch(ctx)
    {
        // RecordPage can throw after the page was loaded, so the page has to be dropped here as
        // well.
        freeEngineObjects();
        return false;
    }
    return true;
}

fz_stext_page *PdfPageData::textPage()
{
    if (structuredText || !isLoaded())
        return structuredText;
    fz_context *ctx = context;
    pdfdraw::PageCookie cookie;
    fz_stext_page *text = nullptr;
    fz_device *device = nullptr;
    // Both are assigned inside fz_try and read after a possible longjmp; fz_var keeps their values
    // from being lost.
    fz_var(text);
    fz_var(device);
    fz_try(ctx)
    {
        text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
        device = fz_new_stext_device(ctx, text, nullptr);
        pdfdraw::ReplayPage(ctx, displayList, device, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, device);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx)
    {
        fz_drop_stext_page(ctx, text);
        text = nullptr;
    }
    // A failure leaves null here, so the next call tries again, unlike images().
    structuredText = text;
    return structuredText;
}

namespace
{

// A device that only notes where pictures are drawn.
struct ImageListDevice
{
    fz_device super;
    QList<PdfPageImage> *images;
};

void noteImage(fz_context *ctx, fz_device *device, fz_image *image, fz_matrix ctm, float, fz_color_params)
{
    // Either side under 16 pixels rules a picture out: 15 x 400 is skipped, 16 x 16 is listed.
    if (image->w < 16 || image->h < 16)
        return;
    const fz_rect box = fz_transform_rect(fz_unit_rect, ctm);
    if (box.x0 == box.x1 || box.y0 == box.y1)
        return;
    // Inserted at the front: the list runs from the topmost picture down.
    auto *list = reinterpret_cast<ImageListDevice *>(device)->images;
    list->prepend(PdfPageImage{fz_keep_image(ctx, image), box.x0, box.y0, box.x1, box.y1});
}

} // namespace

const QList<PdfPageImage> &PdfPageData::images()
{
    if (m_imagesListed || !isLoaded())
        return m_images;
    // Set before the replay, so a replay that throws is not repeated and the pictures noted up to
    // then stay listed.
    m_imagesListed = true;
    fz_context *ctx = context;
    pdfdraw::PageCookie cookie;
    ImageListDevice *device = nullptr;
    fz_var(device);
    fz_try(ctx)
    {
        device = fz_new_derived_device(ctx, ImageListDevice);
        device->images = &m_images;
        device->super.fill_image = noteImage;
        pdfdraw::ReplayPage(ctx, displayList, &device->super, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, &device->super);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device ? &device->super : nullptr);
    }
    fz_catch(ctx) {}
    return m_images;
}

void PdfPageData::freeEngineObjects()
{
    // A null context marks a record already emptied, which lets the destructor run this a second
    // time.
    if (!context)
        return;
    for (PdfPageImage &entry : m_images)
        fz_drop_image(context, entry.image);
    m_images.clear();
    fz_drop_stext_page(context, structuredText);
    fz_drop_display_list(context, displayList);
    fz_drop_page(context, page);
    structuredText = nullptr;
    displayList = nullptr;
    page = nullptr;
    context = nullptr;
    document = nullptr;
}
