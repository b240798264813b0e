/*
 * Opens, creates, joins and saves PDF documents through MuPDF, and has qpdf linearize the result
 * where asked. Every opened document owns an engine context, which has to outlive the engine
 * document made in it. Page insertion works in two halves: the source outline is read into plain
 * items and cut to the page range first, then the pages are grafted and the items written against
 * their new positions. Saving writes plain bytes, into memory when linearizing follows, with the
 * memory share taken and the nesting checked before the engine writes anything.
 */
#include "EBookLib/PdfDocument.h"

#include "EBookLib/FileView.h"
#include "EBookLib/PdfCeilingShare.h"
#include "EBookLib/PdfDocumentEngine.h"
#include "EBookLib/PdfLinearizer.h"
#include "EBookLib/PdfNesting.h"
#include "Platform/CodePage.h"
#include "Platform/PlatformFile.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <set>

CPdfError::CPdfError(int code, const std::string &message) : std::runtime_error(message), m_code(code) {}

// The class repeats the engine's error numbers as constants of its own. An engine that numbers
// them differently stops the build here, as codes thrown from either set are compared in
// IsMemoryExhausted.
static_assert(CPdfError::kMemory == FZ_ERROR_MEMORY && CPdfError::kGeneric == FZ_ERROR_GENERIC);

bool CPdfError::IsMemoryExhausted() const
{
    return m_code == FZ_ERROR_MEMORY;
}

void SetUStringFromAnsi(std::string &target, const std::string &ansi)
{
    // Converting into a local string leaves target as it was when the conversion fails, and lets
    // target and ansi be the same string.
    std::string utf8;
    if (!platform::AnsiToUtf8(ansi, utf8))
        throw CPdfError(FZ_ERROR_GENERIC, "path is not valid in the system code page");
    target = std::move(utf8);
}

using pdfengine::Guarded;

namespace
{

// The outline copy works on a plain picture of the source's items, read first and written afterwards,
// so that no engine object of the source is held while the target changes.
struct ViewValue
{
    // Null also stands for a value that is neither name nor number. A destination [page /XYZ null
    // 700 0] is held as Name XYZ, Null, Number 700, Number 0.
    enum Kind
    {
        Null,
        Name,
        Number
    } kind = Null;
    std::string name;
    double number = 0;
};

// An item leads to a page, or carries a URI or a named action, or is a bare heading; ReadItem
// fills at most one of these. The counts of the source are not kept, since cutting the tree to a
// range would make them stale.
struct OutlineItem
{
    std::string title; // the title string's bytes as stored
    bool open = false;
    bool hasColour = false;
    float colour[3] = {0, 0, 0};
    int flags = 0;
    int page = -1;               // 0-based source page of the destination, -1 when none
    bool pageKnown = false;      // the destination names a page (kept or not)
    std::vector<ViewValue> view; // destination parameters after the page
    std::string uri;             // URI action
    std::string namedAction;     // Named action
    std::vector<OutlineItem> children;
};

// Bounds the recursion of ReadSiblings, and with it that of the functions that later walk the tree
// it built. Items nested deeper are left out.
constexpr int kMaxOutlineDepth = 64;
// Counted over the whole outline, not per level.
constexpr size_t kMaxOutlineItems = 100000;

// Reads a document's outline into a tree of OutlineItem. The set of visited objects and the count
// run on through the whole read, so a reader serves for one Read.
class OutlineReader
{
public:
    OutlineReader(fz_context *ctx, pdf_document *doc) : m_ctx(ctx), m_doc(doc) {}

    std::vector<OutlineItem> Read()
    {
        std::vector<OutlineItem> items;
        pdf_obj *trailer = Guarded(m_ctx, [&] { return pdf_trailer(m_ctx, m_doc); });
        pdf_obj *outlines =
            Guarded(m_ctx, [&] { return pdf_dict_getl(m_ctx, trailer, PDF_NAME(Root), PDF_NAME(Outlines), nullptr); });
        // A document without an outline gives an empty list, not an error.
        if (!Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, outlines); }))
            return items;
        ReadSiblings(Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, outlines, PDF_NAME(First)); }), 0, items);
        return items;
    }

private:
    void ReadSiblings(pdf_obj *node, int depth, std::vector<OutlineItem> &out)
    {
        // Top-level items have depth 0, so an item at depth 63 is still read but comes out without
        // children.
        if (depth >= kMaxOutlineDepth)
            return;
        while (node && Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, node); }))
        {
            // Damaged outlines can loop; every item is taken once.
            int number = Guarded(m_ctx, [&] { return pdf_to_num(m_ctx, node); });
            // In a chain A, B, A the second A ends the list, which keeps A and B. Direct objects
            // have number 0 and cannot be told apart this way; for them the item limit below ends
            // a loop.
            if (number > 0 && !m_seen.insert(number).second)
                break;
            // Once the limit is passed, each enclosing level stops at its next item too, because
            // the count is shared. What was read until then is kept.
            if (++m_count > kMaxOutlineItems)
                break;
            OutlineItem item;
            ReadItem(node, item);
            pdf_obj *first = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, node, PDF_NAME(First)); });
            ReadSiblings(first, depth + 1, item.children);
            out.push_back(std::move(item));
            node = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, node, PDF_NAME(Next)); });
        }
    }

    void ReadItem(pdf_obj *node, OutlineItem &item)
    {
        pdf_obj *title = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, node, PDF_NAME(Title)); });
        if (Guarded(m_ctx, [&] { return pdf_is_string(m_ctx, title); }))
        {
            // Titles may be UTF-16 and contain zero bytes, so the bytes are taken with their
            // length and not as a C string.
            const char *bytes = Guarded(m_ctx, [&] { return pdf_to_str_buf(m_ctx, title); });
            size_t length = Guarded(m_ctx, [&] { return pdf_to_str_len(m_ctx, title); });
            item.title.assign(bytes, length);
        }
        // A positive Count means the item is shown open; a negative, zero or missing one means
        // closed. Only the sign is used here, the number is worked out afresh by VisibleBelow when
        // writing.
        item.open = Guarded(m_ctx, [&] { return pdf_dict_get_int(m_ctx, node, PDF_NAME(Count)); }) > 0;
        item.flags = Guarded(m_ctx, [&] { return pdf_dict_get_int(m_ctx, node, PDF_NAME(F)); });
        pdf_obj *colour = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, node, PDF_NAME(C)); });
        // The length of a missing or non-array value is 0, so a colour is taken only from an array
        // of exactly three components.
        if (Guarded(m_ctx, [&] { return pdf_array_len(m_ctx, colour); }) == 3)
        {
            item.hasColour = true;
            for (int i = 0; i < 3; ++i)
                item.colour[i] = Guarded(m_ctx, [&] { return pdf_array_get_real(m_ctx, colour, i); });
        }

        pdf_obj *destination = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, node, PDF_NAME(Dest)); });
        // The action is looked at only when the item has no Dest of its own. Action kinds other
        // than the three below leave the item as a bare heading.
        if (!destination)
        {
            pdf_obj *action = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, node, PDF_NAME(A)); });
            if (Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, action); }))
            {
                pdf_obj *kind = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, action, PDF_NAME(S)); });
                if (Guarded(m_ctx, [&] { return pdf_name_eq(m_ctx, kind, PDF_NAME(GoTo)); }))
                    destination = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, action, PDF_NAME(D)); });
                else if (Guarded(m_ctx, [&] { return pdf_name_eq(m_ctx, kind, PDF_NAME(URI)); }))
                    item.uri = Guarded(m_ctx, [&] { return pdf_dict_get_text_string(m_ctx, action, PDF_NAME(URI)); });
                else if (Guarded(m_ctx, [&] { return pdf_name_eq(m_ctx, kind, PDF_NAME(Named)); }))
                    item.namedAction = Guarded(m_ctx, [&] { return pdf_dict_get_name(m_ctx, action, PDF_NAME(N)); });
            }
        }
        if (destination)
            ReadDestination(destination, item);
    }

    // Brings the forms a destination can take down to one array: a name or string is looked up in
    // the document, and a dictionary is replaced by its D entry. If no array comes of it, the item
    // stays without a known page and KeepItemsOfRange will not drop it.
    void ReadDestination(pdf_obj *destination, OutlineItem &item)
    {
        if (Guarded(m_ctx, [&] { return pdf_is_name(m_ctx, destination) || pdf_is_string(m_ctx, destination); }))
            destination = Guarded(m_ctx, [&] { return pdf_lookup_dest(m_ctx, m_doc, destination); });
        if (Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, destination); }))
            destination = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, destination, PDF_NAME(D)); });
        int length = Guarded(m_ctx, [&] { return pdf_array_len(m_ctx, destination); });
        if (length < 1)
            return;
        pdf_obj *target = Guarded(m_ctx, [&] { return pdf_array_get(m_ctx, destination, 0); });
        // The page is given either as a 0-based number or as the page object itself, whose number
        // is then looked up.
        if (Guarded(m_ctx, [&] { return pdf_is_int(m_ctx, target); }))
            item.page = Guarded(m_ctx, [&] { return pdf_to_int(m_ctx, target); });
        else if (Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, target); }))
            item.page = Guarded(m_ctx, [&] { return pdf_lookup_page_number(m_ctx, m_doc, target); });
        // Set even when the first element was neither: page is then still -1, which is in no
        // range, so KeepItemsOfRange treats the item as leading outside.
        item.pageKnown = true;
        // The fullest standard form, FitR, has five values after the page, so seven are enough,
        // and a damaged array cannot make the item large.
        for (int i = 1; i < length && i < 8; ++i)
        {
            pdf_obj *value = Guarded(m_ctx, [&] { return pdf_array_get(m_ctx, destination, i); });
            ViewValue view;
            if (Guarded(m_ctx, [&] { return pdf_is_name(m_ctx, value); }))
            {
                view.kind = ViewValue::Name;
                view.name = Guarded(m_ctx, [&] { return pdf_to_name(m_ctx, value); });
            }
            else if (Guarded(m_ctx, [&] { return pdf_is_number(m_ctx, value); }))
            {
                view.kind = ViewValue::Number;
                view.number = Guarded(m_ctx, [&] { return pdf_to_real(m_ctx, value); });
            }
            // A value of another type goes in as Null instead of being skipped, because the values
            // after it are told apart by their position.
            item.view.push_back(view);
        }
    }

    fz_context *m_ctx;
    pdf_document *m_doc;
    std::set<int> m_seen;
    size_t m_count = 0;
};

// Drops the items that lead to a page outside the copied range and have nothing left below them.
void KeepItemsOfRange(std::vector<OutlineItem> &items, int firstIndex, int lastIndex)
{
    std::vector<OutlineItem> kept;
    for (OutlineItem &item : items)
    {
        // The children are cut first, so that the test for remaining children below sees only
        // those that stay.
        KeepItemsOfRange(item.children, firstIndex, lastIndex);
        bool inRange = item.page >= firstIndex && item.page <= lastIndex;
        if (item.pageKnown && !inRange)
        {
            // A parent of kept children stays as a heading without a destination. With source
            // indexes 10 to 19 copied, a chapter at 9 with a section at 10 keeps its title, while
            // a chapter at 9 without sections is dropped.
            item.pageKnown = false;
            item.page = -1;
            if (item.children.empty())
                continue;
        }
        // Items that name no page, such as URI links and plain headings, get here whatever the
        // range is.
        kept.push_back(std::move(item));
    }
    items = std::move(kept);
}

// Number of items shown below an item when it is open.
int VisibleBelow(const OutlineItem &item)
{
    int count = 0;
    // A closed child counts as one, since what lies below it is hidden. For a child open with two
    // leaves and a child closed with three, the result is (1 + 2) + 1 = 4. The item's own open
    // flag is left to the caller.
    for (const OutlineItem &child : item.children)
        count += 1 + (child.open ? VisibleBelow(child) : 0);
    return count;
}

// Writes the item tree into the target as outline objects and joins it to the outline already
// there. The copied pages have to be in the target before Write, because destinations refer to the
// target's page objects, which are looked up by index.
class OutlineWriter
{
public:
    // Source page index i lands on the target page pageOffset + i - firstIndex (0-based).
    OutlineWriter(fz_context *ctx, pdf_document *doc, int firstIndex, int pageOffset)
        : m_ctx(ctx), m_doc(doc), m_firstIndex(firstIndex), m_pageOffset(pageOffset)
    {
    }

    void Write(const std::vector<OutlineItem> &items, bool atFront)
    {
        // Besides saving work, this guarantees that the list of made objects below has a front and
        // a back.
        if (items.empty())
            return;
        pdf_obj *trailer = Guarded(m_ctx, [&] { return pdf_trailer(m_ctx, m_doc); });
        pdf_obj *root = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, trailer, PDF_NAME(Root)); });
        if (!Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, root); }))
            throw CPdfError(FZ_ERROR_GENERIC, "document has no catalog");
        pdf_obj *outlines = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, root, PDF_NAME(Outlines)); });
        if (!Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, outlines); }))
        {
            // The holder gives up its reference at the end of this block. The catalog has taken
            // one of its own by then, so outlines stays valid afterwards.
            pdfengine::ObjectHolder created(m_ctx, Guarded(m_ctx, [&] { return pdf_add_new_dict(m_ctx, m_doc, 4); }));
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, created.get(), PDF_NAME(Type), PDF_NAME(Outlines)); });
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, root, PDF_NAME(Outlines), created.get()); });
            outlines = created.get();
        }

        pdf_obj *oldFirst = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, outlines, PDF_NAME(First)); });
        pdf_obj *oldLast = Guarded(m_ctx, [&] { return pdf_dict_get(m_ctx, outlines, PDF_NAME(Last)); });
        // An existing outline is joined only if both its ends are usable. Otherwise it counts as
        // empty, and First and Last are set to the new items.
        if (!Guarded(m_ctx, [&] { return pdf_is_dict(m_ctx, oldFirst) && pdf_is_dict(m_ctx, oldLast); }))
            oldFirst = oldLast = nullptr;
        int oldCount = Guarded(m_ctx, [&] { return pdf_dict_get_int(m_ctx, outlines, PDF_NAME(Count)); });

        // The holders keep the new top-level items alive while they are linked below; newFirst and
        // newLast are only borrowed from them.
        std::vector<pdfengine::ObjectHolder> made = WriteSiblings(items, outlines);
        pdf_obj *newFirst = made.front().get();
        pdf_obj *newLast = made.back().get();
        int added = 0;
        // The top-level items themselves are always visible, so each adds one, and an open one
        // adds what shows below it.
        for (const OutlineItem &item : items)
            added += 1 + (item.open ? VisibleBelow(item) : 0);

        // With nothing to join, the new list becomes the whole outline. Otherwise the lists are
        // linked in both directions at the seam, and only the end of the outline that changed is
        // set anew: First when the new items go in front, Last when they go behind.
        if (!oldFirst)
        {
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, outlines, PDF_NAME(First), newFirst); });
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, outlines, PDF_NAME(Last), newLast); });
        }
        else if (atFront)
        {
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, newLast, PDF_NAME(Next), oldFirst); });
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, oldFirst, PDF_NAME(Prev), newLast); });
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, outlines, PDF_NAME(First), newFirst); });
        }
        else
        {
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, oldLast, PDF_NAME(Next), newFirst); });
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, newFirst, PDF_NAME(Prev), oldLast); });
            Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, outlines, PDF_NAME(Last), newLast); });
        }
        // An old count is carried over only together with the old items, and only if positive.
        // With 5 shown before and 3 added the result is 8; with an old list thrown away it is 3.
        int count = (oldFirst && oldCount > 0 ? oldCount : 0) + added;
        Guarded(m_ctx, [&] { pdf_dict_put_int(m_ctx, outlines, PDF_NAME(Count), count); });
    }

private:
    // Creates one object per item, links neighbours through Next and Prev, and descends into the
    // children. The caller gets the holders, in item order, and sets First and Last of the parent
    // from the two ends.
    std::vector<pdfengine::ObjectHolder> WriteSiblings(const std::vector<OutlineItem> &items, pdf_obj *parent)
    {
        std::vector<pdfengine::ObjectHolder> made;
        for (const OutlineItem &item : items)
        {
            made.emplace_back(m_ctx, Guarded(m_ctx, [&] { return pdf_add_new_dict(m_ctx, m_doc, 8); }));
            pdf_obj *node = made.back().get();
            WriteItem(item, node, parent);
            if (made.size() > 1)
            {
                // The item just made is the last in the vector, so its left neighbour is the one
                // before it.
                pdf_obj *previous = made[made.size() - 2].get();
                Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, previous, PDF_NAME(Next), node); });
                Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, node, PDF_NAME(Prev), previous); });
            }
            if (!item.children.empty())
            {
                std::vector<pdfengine::ObjectHolder> children = WriteSiblings(item.children, node);
                Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, node, PDF_NAME(First), children.front().get()); });
                Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, node, PDF_NAME(Last), children.back().get()); });
                int below = VisibleBelow(item);
                // The sign carries the open state, which ReadItem reads back: three visible leaves
                // give 3 under an open item and -3 under a closed one.
                Guarded(m_ctx, [&] { pdf_dict_put_int(m_ctx, node, PDF_NAME(Count), item.open ? below : -below); });
            }
        }
        return made;
    }

    void WriteItem(const OutlineItem &item, pdf_obj *node, pdf_obj *parent)
    {
        Guarded(m_ctx, [&] {
            // The title bytes are written as they were read, so their encoding is kept. The put
            // also drops the reference to the new string, which therefore needs no holder.
            pdf_dict_put_drop(m_ctx, node, PDF_NAME(Title),
                              pdf_new_string(m_ctx, item.title.data(), item.title.size()));
        });
        Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, node, PDF_NAME(Parent), parent); });
        if (item.flags)
            Guarded(m_ctx, [&] { pdf_dict_put_int(m_ctx, node, PDF_NAME(F), item.flags); });
        if (item.hasColour)
        {
            // The array belongs to the node and is only borrowed here, so it is not dropped.
            pdf_obj *colour = Guarded(m_ctx, [&] { return pdf_dict_put_array(m_ctx, node, PDF_NAME(C), 3); });
            for (float component : item.colour)
                Guarded(m_ctx, [&] { pdf_array_push_real(m_ctx, colour, component); });
        }
        // An item whose page was cleared by KeepItemsOfRange has neither page nor action, and is
        // written with its title and looks alone.
        if (item.pageKnown && item.page >= 0)
        {
            // With source index 4 as the first one copied and target index 10 as its place, an
            // item for source index 6 leads to 10 + 6 - 4 = 12.
            int targetIndex = m_pageOffset + item.page - m_firstIndex;
            pdf_obj *page = Guarded(m_ctx, [&] { return pdf_lookup_page_obj(m_ctx, m_doc, targetIndex); });
            pdf_obj *destination = Guarded(m_ctx, [&] { return pdf_dict_put_array(m_ctx, node, PDF_NAME(Dest), 5); });
            Guarded(m_ctx, [&] { pdf_array_push(m_ctx, destination, page); });
            // A destination needs a way of fitting the page after the page itself; one that came
            // without gets Fit.
            if (item.view.empty())
                Guarded(m_ctx, [&] { pdf_array_push(m_ctx, destination, PDF_NAME(Fit)); });
            for (const ViewValue &value : item.view)
            {
                if (value.kind == ViewValue::Name)
                    Guarded(m_ctx, [&] { pdf_array_push_name(m_ctx, destination, value.name.c_str()); });
                else if (value.kind == ViewValue::Number)
                    Guarded(m_ctx, [&] { pdf_array_push_real(m_ctx, destination, value.number); });
                else
                    Guarded(m_ctx, [&] { pdf_array_push(m_ctx, destination, PDF_NULL); });
            }
        }
        else if (!item.uri.empty() || !item.namedAction.empty())
        {
            pdf_obj *action = Guarded(m_ctx, [&] { return pdf_dict_put_dict(m_ctx, node, PDF_NAME(A), 2); });
            if (!item.uri.empty())
            {
                Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, action, PDF_NAME(S), PDF_NAME(URI)); });
                Guarded(m_ctx,
                        [&] { pdf_dict_put_string(m_ctx, action, PDF_NAME(URI), item.uri.data(), item.uri.size()); });
            }
            else
            {
                Guarded(m_ctx, [&] { pdf_dict_put(m_ctx, action, PDF_NAME(S), PDF_NAME(Named)); });
                Guarded(m_ctx, [&] { pdf_dict_put_name(m_ctx, action, PDF_NAME(N), item.namedAction.c_str()); });
            }
        }
    }

    fz_context *m_ctx;
    pdf_document *m_doc;
    int m_firstIndex;
    int m_pageOffset;
};

} // namespace

// Takes over the context, which the destructor drops. The document is still missing at this point
// and is set by the factory function.
CPdfDocument::CPdfDocument(fz_context *context) : m_context(context) {}

CPdfDocument::CPdfDocument() : m_context(pdfengine::NewContext())
{
    try
    {
        m_document = Guarded(m_context, [&] { return pdf_create_document(m_context); });
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the context has
        // to be dropped here.
        fz_drop_context(m_context);
        throw;
    }
}

CPdfDocument::~CPdfDocument()
{
    // There is no document when opening failed in a factory function. Where there is one it goes
    // before the context, which is needed to drop it.
    if (m_document)
        pdf_drop_document(m_context, m_document);
    fz_drop_context(m_context);
    // m_view, the bytes the document was read from, goes after it.
}

std::unique_ptr<CPdfDocument> CPdfDocument::CreateFromFilePath(const std::string &path)
{
    std::string utf8;
    SetUStringFromAnsi(utf8, path);
    // The owner exists before the file is opened, so a failure in the steps below also releases
    // the context.
    std::unique_ptr<CPdfDocument> document(new CPdfDocument(pdfengine::NewContext()));
    fz_context *ctx = document->m_context;
    document->m_document = Guarded(ctx, [&] { return pdf_open_document(ctx, utf8.c_str()); });
    pdfengine::CheckOpened(ctx, document->m_document);
    return document;
}

std::unique_ptr<CPdfDocument> CPdfDocument::CreateFromFileContents(const std::string &path)
{
    std::string utf8;
    SetUStringFromAnsi(utf8, path);
    int error = 0;
    const platform::File file =
        platform::File::Open(platform::FilePath::Utf8(utf8), platform::File::Access::Read, error);
    auto view = std::make_unique<FileView>();
    if (!file.IsOpen() || !view->Map(file.Descriptor()))
        throw CPdfError(FZ_ERROR_GENERIC, "cannot open the PDF file");
    // The whole file is walked: its pages are mapped in one go rather than at a fault each.
    view->Prepare(0, view->Size());
    const std::span<const uint8_t> bytes = view->Bytes(0, view->Size());
    std::unique_ptr<CPdfDocument> document(new CPdfDocument(pdfengine::NewContext()));
    // Moving the pointer does not move the mapping, so bytes stays valid. The document owns the
    // view from here on, because the engine reads from the mapping for as long as the document is
    // open.
    document->m_view = std::move(view);
    fz_context *ctx = document->m_context;
    // The buffer refers to the mapped bytes without copying them. The holders for buffer and
    // stream drop only their own references: the open document keeps the stream, and the stream
    // the buffer.
    pdfengine::BufferHolder contents(
        ctx, Guarded(ctx, [&] { return fz_new_buffer_from_shared_data(ctx, bytes.data(), bytes.size()); }));
    pdfengine::StreamHolder stream(ctx, Guarded(ctx, [&] { return fz_open_buffer(ctx, contents.get()); }));
    document->m_document = Guarded(ctx, [&] { return pdf_open_document_with_stream(ctx, stream.get()); });
    pdfengine::CheckOpened(ctx, document->m_document);
    return document;
}

std::unique_ptr<CPdfDocument> CPdfDocument::CreateFromBuffer(const void *data, size_t length)
{
    std::unique_ptr<CPdfDocument> document(new CPdfDocument(pdfengine::NewContext()));
    fz_context *ctx = document->m_context;
    // The bytes are copied, so the caller may free or change data once this returns.
    pdfengine::BufferHolder buffer(ctx, Guarded(ctx, [&] {
                                       return fz_new_buffer_from_copied_data(
                                           ctx, static_cast<const unsigned char *>(data), length);
                                   }));
    pdfengine::StreamHolder stream(ctx, Guarded(ctx, [&] { return fz_open_buffer(ctx, buffer.get()); }));
    document->m_document = Guarded(ctx, [&] { return pdf_open_document_with_stream(ctx, stream.get()); });
    pdfengine::CheckOpened(ctx, document->m_document);
    return document;
}

int CPdfDocument::GetPageCount() const
{
    return Guarded(m_context, [&] { return pdf_count_pages(m_context, m_document); });
}

void CPdfDocument::PagePushBack(const CPdfDocument &source, int pageNumber)
{
    AppendPages(source, pageNumber, pageNumber);
}

void CPdfDocument::AppendPages(const CPdfDocument &source, int firstPage, int lastPage)
{
    // Positions are 1-based, so the place behind the last page is the count plus one: 11 for a
    // target of 10 pages.
    InsertPages(GetPageCount() + 1, source, firstPage, lastPage, false);
}

// Page numbers and the position are 1-based here and turned into 0-based indexes for the engine.
// All arguments are checked before the target is touched.
void CPdfDocument::InsertPages(int beforePage, const CPdfDocument &source, int firstPage, int lastPage,
                               bool withBookmarks)
{
    if (&source == this)
        throw CPdfError(FZ_ERROR_GENERIC, "cannot insert a document into itself");
    int targetCount = GetPageCount();
    int sourceCount = source.GetPageCount();
    // One past the last page is allowed and appends; for an empty target 1 is the only valid
    // position.
    if (beforePage < 1 || beforePage > targetCount + 1)
        throw CPdfError(FZ_ERROR_GENERIC, "insert position outside the document");
    if (firstPage < 1 || lastPage > sourceCount || firstPage > lastPage)
        throw CPdfError(FZ_ERROR_GENERIC, "page range outside the source document");

    fz_context *ctx = m_context;
    pdf_document *src = source.m_document;
    std::vector<OutlineItem> outline;
    if (withBookmarks)
    {
        outline = OutlineReader(ctx, src).Read();
        KeepItemsOfRange(outline, firstPage - 1, lastPage - 1);
    }

    // One map serves all pages of the call, so an object that several of them share, such as a
    // font, is copied into the target once and not per page.
    pdfengine::GraftMapHolder map(ctx, Guarded(ctx, [&] { return pdf_new_graft_map(ctx, m_document); }));
    for (int page = firstPage; page <= lastPage; ++page)
    {
        // Each page goes behind the one inserted before it: with beforePage 3 and firstPage 5,
        // page 5 lands at index 2 and page 6 at index 3.
        int at = beforePage - 1 + (page - firstPage);
        Guarded(ctx, [&] { pdf_graft_mapped_page(ctx, map.get(), at, src, page - 1); });
    }
    if (!outline.empty())
    {
        // The bookmarks go in front only when the pages went before all existing ones. Pages put
        // in the middle or at the end have theirs added behind the old ones.
        bool atFront = beforePage == 1 && targetCount > 0;
        OutlineWriter(ctx, m_document, firstPage - 1, beforePage - 1).Write(outline, atFront);
    }
}

void CPdfDocument::Optimize()
{
    // Nothing is changed yet: the flag is turned into write options by each later save.
    m_optimized = true;
}

namespace
{

// The engine always writes plainly; linearizing is qpdf's step afterwards (PdfLinearizer.h).
pdf_write_options MakeWriteOptions(bool optimized)
{
    pdf_write_options options = pdf_default_write_options;
    if (optimized)
    {
        // Level 3 drops unreferenced objects, renumbers the rest and merges duplicates.
        options.do_garbage = 3;
        options.do_compress = 1;
        options.do_compress_images = 1;
        options.do_compress_fonts = 1;
    }
    return options;
}

// Garbage collection walks the object graph recursively, and so does the linearized layout: a document
// that nests deeper than such a walk can bear is refused before either starts.
void CheckSavable(fz_context *ctx, pdf_document *doc, const pdf_write_options &options, bool linearized)
{
    // The nesting is measured only when one of the two walks will take place, so a plain save is
    // spared the search.
    if ((linearized || options.do_garbage) && pdfengine::NestsDeeperThan(ctx, doc, pdfengine::kDeepestNesting))
        throw CPdfError(CPdfError::kGeneric, "the PDF document nests its objects too deeply to be saved");
}

// A seekable output into memory: linearizing goes back to fill in offsets, which the engine's own
// buffer output cannot do. The callbacks run inside the engine and must not let a C++ exception pass.
struct MemorySink
{
    std::vector<unsigned char> bytes;
    // May lie past the end of bytes after a seek; the next write then fills the gap with zeros.
    size_t position = 0;
};

void SinkWrite(fz_context *ctx, void *state, const void *data, size_t n)
{
    MemorySink *sink = static_cast<MemorySink *>(state);
    // The engine's throw is a long jump, which must not leave a C++ catch block halfway. The
    // handler only notes the failure, and the throw follows once it has ended.
    bool failed = false;
    try
    {
        // Appending, the usual case, copies the bytes once and fills nothing in beforehand.
        const unsigned char *bytes = static_cast<const unsigned char *>(data);
        if (sink->position == sink->bytes.size())
            sink->bytes.insert(sink->bytes.end(), bytes, bytes + n);
        else
        {
            // A write that starts inside the bytes may run past their end: 5 bytes at position 8
            // of 10 make the size 13, with the first two overwritten.
            if (sink->position + n > sink->bytes.size())
                sink->bytes.resize(sink->position + n);
            std::memcpy(sink->bytes.data() + sink->position, data, n);
        }
        sink->position += n;
    }
    catch (...)
    {
        failed = true;
    }
    if (failed)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while saving into memory");
}

void SinkSeek(fz_context *ctx, void *state, int64_t offset, int whence)
{
    MemorySink *sink = static_cast<MemorySink *>(state);
    // Any other whence counts from the start, as SEEK_SET does.
    int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(sink->position)
                   : whence == SEEK_END ? static_cast<int64_t>(sink->bytes.size())
                                        : 0;
    int64_t target = base + offset;
    if (target < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the output");
    sink->position = static_cast<size_t>(target);
}

int64_t SinkTell(fz_context *, void *state)
{
    return static_cast<int64_t>(static_cast<MemorySink *>(state)->position);
}

// Drops the parsed objects of a document read from a file and neither changed nor repaired since: the
// engine reads them again from the file when they are next asked for. Objects held elsewhere stay.
void ReleaseParsedObjects(fz_context *ctx, pdf_document *doc)
{
    Guarded(ctx, [&] {
        // A created document has no file to read from again, the table of a repaired one was
        // rebuilt in memory, and changes not yet saved exist only in the parsed objects. Clearing
        // would lose them, so these keep theirs.
        if (doc->file != nullptr && !pdf_was_repaired(ctx, doc) && !pdf_has_unsaved_changes(ctx, doc))
            pdf_clear_xref(ctx, doc);
    });
}

// The document written plainly into memory. Before a save that linearizes, qpdf's share of the
// document's memory ceiling is taken (the document refused when there is no room for it) and the
// nesting is checked; after it, the engine's parsed objects that the file holds go.
std::vector<unsigned char> SavePlain(fz_context *ctx, pdf_document *doc, bool optimized, bool linearized,
                                     pdfengine::CeilingShare &share)
{
    pdf_write_options options = MakeWriteOptions(optimized);
    // qpdf's memory is the engine's ceiling's too: a document of more objects than it leaves room for is
    // refused before any of them is read.
    if (linearized)
        share.Take(pdfengine::kLinearizingBytesPerObject * pdfengine::CountObjects(ctx, doc));
    CheckSavable(ctx, doc, options, linearized);
    MemorySink sink;
    // The plain bytes come to about the size of the file the document was read from: room for them from
    // the start spares the copies of a growing buffer.
    if (doc->file_size > 0)
        sink.bytes.reserve(static_cast<size_t>(doc->file_size) + static_cast<size_t>(doc->file_size) / 8);
    {
        // The output writes into sink and holds back up to 8192 bytes, which closing passes on.
        // The block ends the output before the bytes are counted and moved away.
        pdfengine::OutputHolder output(
            ctx, Guarded(ctx, [&] { return fz_new_output(ctx, 8192, &sink, SinkWrite, nullptr, nullptr); }));
        // Both have to be set before writing starts, as the writer asks for its position to fill
        // the cross-reference table.
        output.get()->seek = SinkSeek;
        output.get()->tell = SinkTell;
        Guarded(ctx, [&] { pdf_write_document(ctx, doc, output.get(), &options); });
        Guarded(ctx, [&] { fz_close_output(ctx, output.get()); });
    }
    if (linearized)
    {
        // qpdf parses its own copy of every object: the engine's parsed ones go first where the file can
        // give them again, so that the two copies are never held at once.
        ReleaseParsedObjects(ctx, doc);
        // Beside the plain bytes: qpdf's copy of them and the linearized ones.
        share.Take(2 * sink.bytes.size());
    }
    // A member of a local is not moved by a plain return, so the move is spelled out to avoid
    // copying the whole file.
    return std::move(sink.bytes);
}

} // namespace

void CPdfDocument::Save(const std::string &path, int flags)
{
    std::string utf8;
    SetUStringFromAnsi(utf8, path);
    if (flags & kSaveLinearized)
    {
        // Declared before the bytes it accounts for, so it is destroyed after them and the ceiling
        // gets the memory back only when it is really free.
        pdfengine::CeilingShare share(pdfdraw::MemoryCeiling::Of(m_context));
        // The plain bytes are complete before the output is opened, so a document refused for
        // memory or nesting leaves an existing file at the path untouched.
        const std::vector<unsigned char> plain = SavePlain(m_context, m_document, m_optimized, true, share);
        // The linearized bytes go to the file as qpdf makes them, never held whole. A save that fails
        // leaves no file behind.
        pdfengine::OutputHolder output(
            m_context, Guarded(m_context, [&] { return fz_new_output_with_path(m_context, utf8.c_str(), 0); }));
        // Opening the output stays outside: a path that cannot be opened is not removed.
        try
        {
            pdfengine::LinearizeTo(plain.data(), plain.size(), [&](const unsigned char *bytes, size_t length) {
                Guarded(m_context, [&] { fz_write_data(m_context, output.get(), bytes, length); });
            });
            // Closing writes out what is still buffered. It is called here, and not left to the
            // holder, so that a failure in the last bytes also ends in the handler.
            Guarded(m_context, [&] { fz_close_output(m_context, output.get()); });
        }
        catch (...)
        {
            std::remove(utf8.c_str());
            throw;
        }
        return;
    }
    pdf_write_options options = MakeWriteOptions(m_optimized);
    CheckSavable(m_context, m_document, options, false);
    Guarded(m_context, [&] { pdf_save_document(m_context, m_document, utf8.c_str(), &options); });
}

std::vector<unsigned char> CPdfDocument::SaveMemoryBuffer(int flags)
{
    const bool linearized = (flags & kSaveLinearized) != 0;
    pdfengine::CeilingShare share(pdfdraw::MemoryCeiling::Of(m_context));
    // The plain bytes go as soon as the linearized ones are made.
    std::vector<unsigned char> plain = SavePlain(m_context, m_document, m_optimized, linearized, share);
    // Without linearizing, SavePlain took nothing from the ceiling, and its bytes are the result.
    if (!linearized)
        return plain;
    return pdfengine::Linearize(plain.data(), plain.size());
}

void CPdfDocument::GetImageFileSize(const std::string &path, int &width, int &height)
{
    std::string utf8;
    SetUStringFromAnsi(utf8, path);
    // A context only for this call; declared before the image, it outlives it.
    pdfengine::ContextHolder context(pdfengine::NewContext());
    fz_context *ctx = context.get();
    pdfengine::ImageHolder image(ctx, Guarded(ctx, [&] { return fz_new_image_from_file(ctx, utf8.c_str()); }));
    // The sizes are in pixels. They are set only after the image was opened, so on failure the
    // caller's values stay as they were.
    width = image.get()->w;
    height = image.get()->h;
}
