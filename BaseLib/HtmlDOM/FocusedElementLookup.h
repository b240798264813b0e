#pragma once

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"

#include <string>

// Asks lookUp for the document's focused element's id, then for its ancestors' ids, nearest first, and gives
// the first answer that is not null; null when nothing has the focus or no id is answered for.
template <class LookUp> auto LookUpFromFocusedElement(CHtmlDocument &document, LookUp lookUp) -> decltype(lookUp(""))
{
    CHtmlElement element;
    if (document.GetActiveElement(element) != 0)
        return nullptr;
    // A bound on the walk in case a page's tree is deeper than any sensible one.
    for (int depth = 0; depth < 4096; ++depth)
    {
        std::string id;
        element.GetID(id);
        if (!id.empty())
            if (auto found = lookUp(id))
                return found;
        CHtmlElement parent;
        if (element.GetParentElement(parent) != 0)
            return nullptr;
        element.Attach(parent.GetHTMLElement());
    }
    return nullptr;
}
