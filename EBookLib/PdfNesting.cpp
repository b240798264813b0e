#include "EBookLib/PdfNesting.h"

#include "EBookLib/PdfDocumentEngine.h"

#include <utility>
#include <vector>

namespace pdfengine
{

namespace
{

// The object a reference leads to, or null when it cannot be loaded.
pdf_obj *ResolveOrNull(fz_context *ctx, pdf_obj *reference)
{
    pdf_obj *resolved = nullptr;
    fz_try(ctx)
    {
        resolved = pdf_resolve_indirect(ctx, reference);
    }
    fz_catch(ctx)
    {
        resolved = nullptr;
    }
    return resolved;
}

} // namespace

bool NestsDeeperThan(fz_context *ctx, pdf_document *document, int limit)
{
    const int objectCount = Guarded(ctx, [&] { return pdf_xref_len(ctx, document); });
    std::vector<bool> visited(static_cast<size_t>(objectCount > 0 ? objectCount : 0), false);
    std::vector<std::pair<pdf_obj *, int>> pending;
    pending.emplace_back(pdf_trailer(ctx, document), 0);
    while (!pending.empty())
    {
        auto [object, depth] = pending.back();
        pending.pop_back();
        if (depth > limit)
            return true;
        if (pdf_is_indirect(ctx, object))
        {
            // Each object is walked once, as the engine marks it once.
            const int number = pdf_to_num(ctx, object);
            if (number <= 0 || number >= objectCount || visited[static_cast<size_t>(number)])
                continue;
            visited[static_cast<size_t>(number)] = true;
            object = ResolveOrNull(ctx, object);
            if (object == nullptr || pdf_is_indirect(ctx, object))
                continue;
        }
        if (pdf_is_array(ctx, object))
        {
            const int length = pdf_array_len(ctx, object);
            for (int i = 0; i < length; ++i)
                pending.emplace_back(pdf_array_get(ctx, object, i), depth + 1);
        }
        else if (pdf_is_dict(ctx, object))
        {
            const int length = pdf_dict_len(ctx, object);
            for (int i = 0; i < length; ++i)
                pending.emplace_back(pdf_dict_get_val(ctx, object, i), depth + 1);
        }
    }
    return false;
}

} // namespace pdfengine
