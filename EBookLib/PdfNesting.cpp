#include "EBookLib/PdfNesting.h"

#include "EBookLib/PdfDocumentEngine.h"

#include <utility>
#include <vector>

namespace pdfengine
{

namespace
{

struct Walk
{
    int limit = 0;
    int objectCount = 0;
    std::vector<bool> visited;
    // Objects still to look at with their depth: only references, arrays and dictionaries, the values
    // that can lead deeper.
    std::vector<std::pair<pdf_obj *, int>> pending;
    bool deeper = false;
};

void Push(fz_context *ctx, Walk &walk, pdf_obj *object, int depth)
{
    // A reference is checked first: asking whether it is an array or a dictionary would load it.
    if (pdf_is_indirect(ctx, object) || pdf_is_array(ctx, object) || pdf_is_dict(ctx, object))
        walk.pending.emplace_back(object, depth);
}

// Walks until the pending objects run out or one lies too deep. An object the engine fails to load
// leaves by longjmp, already taken from the pending ones and marked as seen, so the caller carries on
// with the rest; the walk therefore keeps its state in walk and holds nothing that needs a destructor.
void Continue(fz_context *ctx, Walk &walk)
{
    while (!walk.pending.empty())
    {
        auto [object, depth] = walk.pending.back();
        walk.pending.pop_back();
        if (depth > walk.limit)
        {
            walk.deeper = true;
            return;
        }
        if (pdf_is_indirect(ctx, object))
        {
            // Each object is walked once, as the engine marks it once.
            const int number = pdf_to_num(ctx, object);
            if (number <= 0 || number >= walk.objectCount || walk.visited[static_cast<size_t>(number)])
                continue;
            walk.visited[static_cast<size_t>(number)] = true;
            object = pdf_resolve_indirect(ctx, object);
            if (object == nullptr || pdf_is_indirect(ctx, object))
                continue;
        }
        if (pdf_is_array(ctx, object))
        {
            const int length = pdf_array_len(ctx, object);
            for (int i = 0; i < length; ++i)
                Push(ctx, walk, pdf_array_get(ctx, object, i), depth + 1);
        }
        else if (pdf_is_dict(ctx, object))
        {
            const int length = pdf_dict_len(ctx, object);
            for (int i = 0; i < length; ++i)
                Push(ctx, walk, pdf_dict_get_val(ctx, object, i), depth + 1);
        }
    }
}

// One step of the walk under the engine's error handling; false when an object failed to load.
bool ContinueGuarded(fz_context *ctx, Walk *walk)
{
    bool ended = false;
    fz_var(ended);
    fz_try(ctx)
    {
        Continue(ctx, *walk);
        ended = true;
    }
    fz_catch(ctx)
    {
        ended = false;
    }
    return ended;
}

} // namespace

bool NestsDeeperThan(fz_context *ctx, pdf_document *document, int limit)
{
    Walk walk;
    walk.limit = limit;
    walk.objectCount = Guarded(ctx, [&] { return pdf_xref_len(ctx, document); });
    walk.visited.assign(static_cast<size_t>(walk.objectCount > 0 ? walk.objectCount : 0), false);
    walk.pending.emplace_back(pdf_trailer(ctx, document), 0);
    // Objects that cannot be loaded count as leaves: the walk goes on past them.
    while (!ContinueGuarded(ctx, &walk))
    {
    }
    return walk.deeper;
}

} // namespace pdfengine
