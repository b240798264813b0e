// The PDF engine decodes a JPEG 2000 picture whole, as soon as a page names it, through openjpeg, which
// takes memory of its own that the engine's allocator never sees: a picture of 16000 x 16000 pixels in a
// file of a hundred bytes asks for more than a gigabyte. The link sends the engine's calls of opj_decode
// here first (cmake/Dependencies.cmake): with the picture's header read, the decode goes ahead only when
// the document's memory ceiling has room for it, and holds that room while it runs.
#include "Platform/PdfMemoryCeiling.h"

#include <openjpeg.h>

#include <cstddef>

extern "C" OPJ_BOOL __real_opj_decode(opj_codec_t *codec, opj_stream_t *stream, opj_image_t *image);

extern "C" OPJ_BOOL __wrap_opj_decode(opj_codec_t *codec, opj_stream_t *stream, opj_image_t *image)
{
    pdfdraw::MemoryCeiling *ceiling = pdfdraw::MemoryCeiling::OnThisThread();
    if (ceiling == nullptr || image == nullptr)
        return __real_opj_decode(codec, stream, image);
    // openjpeg holds every sample of every component as a 32-bit number; the engine then copies them
    // into a pixmap of a byte each.
    const double samples = static_cast<double>(image->numcomps) * (static_cast<double>(image->x1) - image->x0) *
                           (static_cast<double>(image->y1) - image->y0);
    const double limit = static_cast<double>(ceiling->Limit());
    if (!(samples >= 0) || !(samples * 5 <= limit))
    {
        ceiling->Reserve(ceiling->Limit() + 1); // counted as refused
        return OPJ_FALSE;
    }
    const auto decoder = static_cast<std::size_t>(samples) * 4;
    if (!ceiling->Reserve(decoder, static_cast<std::size_t>(samples)))
        return OPJ_FALSE;
    const OPJ_BOOL decoded = __real_opj_decode(codec, stream, image);
    ceiling->Unreserve(decoder);
    return decoded;
}
