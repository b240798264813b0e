/*
 * Registers the page's script classes one after another through each class's own static function,
 * from the document down to the table cell.
 */
#include "BaseLib/HtmlDOM/HtmlClasses.h"

#include "BaseLib/HtmlDOM/HtmlDOMNode.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"

void RegisterHtmlClasses()
{
    CHtmlDocument::RegisterRuntimeClass();
    CHtmlElement::RegisterRuntimeClass();
    CHtmlElementCollection::RegisterRuntimeClass();
    // Until this call has run, CHtmlDOMNode::GetRuntimeClass answers null.
    CHtmlDOMNode::RegisterRuntimeClass();
    CHtmlFrameElement::RegisterRuntimeClass();
    CHtmlStyle::RegisterRuntimeClass();
    CHtmlTable::RegisterRuntimeClass();
    CHtmlTableRow::RegisterRuntimeClass();
    CHtmlTableCell::RegisterRuntimeClass();
}
