/*
 * Lists the page objects of a PDF by walking the Kids arrays depth first, and works out a page's
 * size from its attributes. The walk keeps its own stack instead of recursing, and the attribute
 * lookup climbs the Parent links. Both mark the objects on their path to detect cycles. Marks are
 * kept on the document's objects, so each way out, by return or by exception, has to remove them.
 */
#include "reader/engine/PdfPageTree.h"

#include "reader/engine/MuPdfGuard.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace
{

struct KidsArray
{
    pdf_obj *array = nullptr;
    // Starts before the first entry because the loop in walk advances it before reading.
    int position = -1;
    int length = 0;
    qint64 bound = 0; // the page counter this array's node announced it ends at
};

const char *nameOf(fz_context *ctx, pdf_obj *object, const char *key)
{
    return muPdfGuard(ctx, [&] { return pdf_to_name(ctx, pdf_dict_gets(ctx, object, key)); });
}

pdf_obj *entryOf(fz_context *ctx, pdf_obj *object, const char *key)
{
    return muPdfGuard(ctx, [&] { return pdf_dict_gets(ctx, object, key); });
}

// Marks the array as being on the current path; meeting it again there means the tree runs in a circle.
void enter(fz_context *ctx, KidsArray &current, pdf_obj *array, qint64 bound)
{
    if (muPdfGuard(ctx, [&] { return pdf_mark_obj(ctx, array); }))
        throw MuPdfError("page tree 内循环");
    // Assigned only once the mark is set, so the cleanup in walkPageTree does not unmark an array
    // this level never marked.
    current.array = array;
    current.position = -1;
    current.length = muPdfGuard(ctx, [&] { return pdf_array_len(ctx, array); });
    current.bound = bound;
}

void unmark(fz_context *ctx, pdf_obj *array)
{
    // Errors end here because this also runs inside catch handlers, where a new exception would
    // replace the one being passed on.
    fz_try(ctx)
    {
        pdf_unmark_obj(ctx, array);
    }
    fz_catch(ctx) {}
}

// A typed node is a leaf unless it is Pages, even with an unknown type. An untyped one is
// descended into only when it has Kids and no MediaBox.
bool isLeaf(fz_context *ctx, pdf_obj *node, const char *type)
{
    if (*type)
        return std::strcmp(type, "Pages") != 0;
    return !entryOf(ctx, node, "Kids") || entryOf(ctx, node, "MediaBox");
}

void walk(fz_context *ctx, pdf_document *document, QList<pdf_obj *> &pageObjects, std::vector<KidsArray> &stack,
          KidsArray &current)
{
    const qint64 announced = muPdfGuard(ctx, [&] { return pdf_count_pages(ctx, document); });
    qint64 counter = 0;
    pdf_obj *kids = muPdfGuard(ctx, [&] { return pdf_dict_getp(ctx, pdf_trailer(ctx, document), "Root/Pages/Kids"); });
    enter(ctx, current, kids, 0);
    for (;;)
    {
        if (++current.position >= current.length)
        {
            // Only arrays on the current path stay marked, so an array reached again from a
            // sibling does not count as a cycle.
            unmark(ctx, current.array);
            current.array = nullptr;
            // A node holding fewer pages than its Count still uses up its share: entered at
            // counter 2 with Count 5, its bound is 7, and three pages found give max(5, 7) = 7.
            counter = std::max(counter, current.bound);
            if (stack.empty())
                return;
            current = stack.back();
            stack.pop_back();
            continue;
        }
        pdf_obj *node = muPdfGuard(ctx, [&] { return pdf_array_get(ctx, current.array, current.position); });
        const char *type = nameOf(ctx, node, "Type");
        if (isLeaf(ctx, node, type))
        {
            // Such a node is only warned about; it is still appended and takes up a page position.
            if ((!*type && !entryOf(ctx, node, "MediaBox")) || (*type && std::strcmp(type, "Page") != 0))
                fz_warn(ctx, "page tree 内非页面对象 (%s)", type);
            if (counter >= announced)
                throw MuPdfError("发现比预期要多的 /Page 对象");
            // The caller has to drop these references, including those already appended when the
            // walk throws.
            pageObjects.append(pdf_keep_obj(ctx, node));
            ++counter;
            continue;
        }
        const int count = muPdfGuard(ctx, [&] { return pdf_to_int(ctx, pdf_dict_gets(ctx, node, "Count")); });
        // A node with a missing, zero or negative Count is skipped together with its children.
        if (count < 1)
            continue;
        stack.push_back(current);
        // The stack entry now carries the parent's mark; if enter throws, the cleanup finds that
        // array there and not a second time in current.
        current.array = nullptr;
        enter(ctx, current, entryOf(ctx, node, "Kids"), counter + count);
    }
}

} // namespace

void walkPageTree(fz_context *ctx, pdf_document *document, QList<pdf_obj *> &pageObjects)
{
    std::vector<KidsArray> stack;
    KidsArray current;
    try
    {
        walk(ctx, document, pageObjects, stack, current);
    }
    catch (...)
    {
        for (const KidsArray &entry : stack)
            unmark(ctx, entry.array);
        if (current.array)
            unmark(ctx, current.array);
        throw;
    }
}

namespace
{

// The attribute on the page object or, when absent there, on the nearest ancestor that has it.
pdf_obj *inheritedAttribute(fz_context *ctx, pdf_obj *pageObject, const char *key)
{
    std::vector<pdf_obj *> marked;
    pdf_obj *value = nullptr;
    try
    {
        for (pdf_obj *node = pageObject; node;)
        {
            value = entryOf(ctx, node, key);
            if (value)
                break;
            if (muPdfGuard(ctx, [&] { return pdf_mark_obj(ctx, node); }))
                throw MuPdfError("cycle in page tree (parents)");
            marked.push_back(node);
            node = entryOf(ctx, node, "Parent");
        }
    }
    catch (...)
    {
        for (pdf_obj *node : marked)
            unmark(ctx, node);
        throw;
    }
    // Without this the next lookup from the same page, CropBox after MediaBox, would take the
    // leftover marks for a cycle.
    for (pdf_obj *node : marked)
        unmark(ctx, node);
    return value;
}

// A box the page does not have is all zero, as an empty box.
fz_rect boxOf(fz_context *ctx, pdf_obj *box)
{
    return muPdfGuard(ctx, [&] { return pdf_is_array(ctx, box) ? pdf_to_rect(ctx, box) : fz_rect{0, 0, 0, 0}; });
}

// Tests for equal edges only, so a rectangle with x0 greater than x1 is not empty here.
bool isEmpty(const fz_rect &rect)
{
    return rect.x0 == rect.x1 || rect.y0 == rect.y1;
}

} // namespace

// Only width and height carry over, with the origin moved to 0. MediaBox 0 0 600 800 with CropBox
// 50 50 550 750 and a unit of 1.5 gives 750 x 1050. A MuPdfError keeps whatever was read before
// it.
QRectF pdfPageSize(fz_context *ctx, pdf_obj *pageObject, int index)
{
    fz_rect mediaBox = {0, 0, 0, 0};
    fz_rect cropBox = {0, 0, 0, 0};
    double userUnit = 1.0;
    try
    {
        mediaBox = boxOf(ctx, inheritedAttribute(ctx, pageObject, "MediaBox"));
        cropBox = boxOf(ctx, inheritedAttribute(ctx, pageObject, "CropBox"));
        // Read from the page object alone, without looking at its ancestors.
        pdf_obj *unit = entryOf(ctx, pageObject, "UserUnit");
        if (muPdfGuard(ctx, [&] { return pdf_is_real(ctx, unit); }))
            userUnit = muPdfGuard(ctx, [&] { return pdf_to_real(ctx, unit); });
    }
    catch (const MuPdfError &)
    {
    }
    if (isEmpty(mediaBox))
    {
        fz_warn(ctx, "cannot find page size for page %d", index);
        mediaBox = {0, 0, 612, 792};
    }
    if (!isEmpty(cropBox))
    {
        mediaBox = fz_intersect_rect(mediaBox, cropBox);
        // A CropBox that does not overlap the MediaBox yields a null rectangle, not the MediaBox
        // size.
        if (isEmpty(mediaBox) || fz_is_empty_rect(mediaBox))
            return QRectF();
    }
    return QRectF(0, 0, (mediaBox.x1 - mediaBox.x0) * userUnit, (mediaBox.y1 - mediaBox.y0) * userUnit);
}
