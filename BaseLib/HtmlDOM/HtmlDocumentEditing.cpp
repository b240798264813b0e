// The document's selection and new style sheets.

#include "BaseLib/HtmlDOM/HtmlDocument.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlSelection.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"

// A null reference returns -1 and leaves the caller's element as it was.
int CHtmlDocument::CreateStyleSheet(const std::string &address, int index, CHtmlElement &element)
{
    const DomRef created = m_document.CallForRef("newSheet", {htmltext::ToQString(address), index});
    return created.IsNull() ? -1 : element.Attach(&created);
}

int CHtmlDocument::GetSelection(CHtmlSelection &selection)
{
    return selection.Take(m_document.CallForRef("selection"));
}

int CHtmlDocument::GetSelectionType(std::string &type)
{
    // Emptied first, so a failed read cannot pass for the caller's earlier text.
    type.clear();
    CHtmlSelection selection;
    if (GetSelection(selection) != 0)
        return -1;
    return selection.GetType(type);
}

int CHtmlDocument::GetSelectionTypeDetail(std::string &detail)
{
    detail.clear();
    CHtmlSelection selection;
    if (GetSelection(selection) != 0)
        return -1;
    return selection.GetTypeDetail(detail);
}

int CHtmlDocument::GetSelectionTextRange(CHtmlTxtRange &range)
{
    CHtmlSelection selection;
    std::string type;
    // Only the type "control" is turned away, in whatever case; another type, even one that stands
    // for no selection, goes on to CreateTextRange.
    if (GetSelection(selection) != 0 || selection.GetType(type) != 0 || EqualsNoCase(type, "control"))
        return -1;
    return selection.CreateTextRange(range);
}

int CHtmlDocument::GetSelectionControlRange(CHtmlControlRange &range)
{
    CHtmlSelection selection;
    std::string type;
    // The same test reversed, so for a given type at most one of the two range methods goes ahead:
    // "Control" fails in GetSelectionTextRange and passes here.
    if (GetSelection(selection) != 0 || selection.GetType(type) != 0 || !EqualsNoCase(type, "control"))
        return -1;
    return selection.CreateControlRange(range);
}
