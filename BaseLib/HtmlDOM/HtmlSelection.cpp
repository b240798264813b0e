/*
 * Carries out selection and control range operations by sending named calls through a CDomBinding
 * to the page, and turns the answers into 0 for success and -1 for failure. Attach and Take test
 * the kind of the reference, so each wrapper is bound only to its own kind of object. Calls
 * starting with sel go to the selection and those starting with ctl to the control range, whose
 * editing commands are passed on to htmlcommands. A selection hands out ranges by filling an
 * object that the caller supplies.
 */
#include "BaseLib/HtmlDOM/HtmlSelection.h"

#include "BaseLib/HtmlDOM/HtmlCommandCalls.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

namespace
{
bool IsSelection(DomKind kind)
{
    return kind == DomKind::Selection;
}
bool IsControlRange(DomKind kind)
{
    return kind == DomKind::ControlRange;
}

// A null reference gives -1 before Attach is called, so the caller's element is left as it was.
int BindElement(const DomRef &found, CHtmlElement &element)
{
    return found.IsNull() ? -1 : element.Attach(&found);
}
} // namespace

// Selection

int CHtmlSelection::Attach(const DomRef *object)
{
    return m_selection.Bind(object, IsSelection) ? 0 : -1;
}
int CHtmlSelection::Take(const DomRef &fresh)
{
    return m_selection.Take(fresh, IsSelection) ? 0 : -1;
}

int CHtmlSelection::GetType(std::string &type)
{
    type.clear();
    const QVariant value = m_selection.Call("selType");
    // Any answer that is not a string counts as failure, with type left empty.
    if (value.userType() != QMetaType::QString)
        return -1;
    type = htmltext::FromQString(value.toString());
    return 0;
}

int CHtmlSelection::GetTypeDetail(std::string &detail)
{
    detail.clear();
    // No page call is made; the result only tells whether a selection is bound.
    return m_selection.IsBound() ? 0 : -1;
}

int CHtmlSelection::CreateTextRange(CHtmlTxtRange &range)
{
    // Released first, so that a failed call does not leave the caller holding the previous range.
    range.ReleaseInterfaces();
    return range.Take(m_selection.CallForRef("selCreateRange"));
}

int CHtmlSelection::CreateControlRange(CHtmlControlRange &range)
{
    range.ReleaseInterfaces();
    // The page call is the same as in CreateTextRange. The kind test in Take decides, so a
    // selection that yields a text range gives -1 here.
    return range.Take(m_selection.CallForRef("selCreateRange"));
}

int CHtmlSelection::Empty()
{
    // An invalid QVariant converts to false, so a call without an answer also ends as -1.
    return m_selection.Call("selEmpty").toBool() ? 0 : -1;
}
int CHtmlSelection::Clear()
{
    return m_selection.Call("selClear").toBool() ? 0 : -1;
}

// Control range

int CHtmlControlRange::Attach(const DomRef *object)
{
    return m_range.Bind(object, IsControlRange) ? 0 : -1;
}
int CHtmlControlRange::Take(const DomRef &fresh)
{
    return m_range.Take(fresh, IsControlRange) ? 0 : -1;
}

int CHtmlControlRange::Select()
{
    return m_range.Call("ctlSelect").toBool() ? 0 : -1;
}

int CHtmlControlRange::Add(CHtmlElement &element)
{
    const DomRef *added = element.GetHTMLElement();
    // The element is passed on as its bare code, which has meaning only within its own reference
    // table; an element from another table is therefore refused before the call.
    if (!m_range.IsBound() || added == nullptr || !added->SameTable(m_range.Ref()))
        return -1;
    return m_range.Call("ctlAdd", {added->code}).toBool() ? 0 : -1;
}

int CHtmlControlRange::Remove(int index)
{
    return m_range.Call("ctlRemove", {index}).toBool() ? 0 : -1;
}

int CHtmlControlRange::Item(int index, CHtmlElement &element)
{
    return BindElement(m_range.CallForRef("ctlItem", {index}), element);
}

int CHtmlControlRange::GetCommonParentElement(CHtmlElement &element)
{
    return BindElement(m_range.CallForRef("ctlParent"), element);
}

int CHtmlControlRange::GetLength(int &count)
{
    count = 0;
    int length = 0;
    // The number is read into a local first, so count stays 0 when the answer is not a number.
    if (!pagecall::ToInt(m_range.Call("ctlLength"), length))
        return -1;
    count = length;
    return 0;
}

int CHtmlControlRange::ScrollIntoView(int alignToTop)
{
    // Any nonzero value, negative ones included, becomes true.
    return m_range.Call("ctlScroll", {alignToTop != 0}).toBool() ? 0 : -1;
}

int CHtmlControlRange::QueryFlag(const char *kind, const std::string &command, int &flag)
{
    return htmlcommands::QueryFlag(m_range, "ctlQuery", kind, command, flag);
}

int CHtmlControlRange::QueryCommandSupported(const std::string &c, int &f)
{
    return QueryFlag("Supported", c, f);
}
int CHtmlControlRange::QueryCommandEnabled(const std::string &c, int &f)
{
    return QueryFlag("Enabled", c, f);
}
int CHtmlControlRange::QueryCommandState(const std::string &c, int &f)
{
    return QueryFlag("State", c, f);
}
int CHtmlControlRange::QueryCommandIndeterm(const std::string &c, int &f)
{
    return QueryFlag("Indeterm", c, f);
}

int CHtmlControlRange::QueryCommandText(const std::string &command, std::string &text)
{
    return htmlcommands::QueryText(m_range, "ctlQuery", command, text);
}

int CHtmlControlRange::QueryCommandValue(const std::string &command, QVariant &value)
{
    return htmlcommands::QueryValue(m_range, "ctlQuery", command, value);
}

int CHtmlControlRange::Exec(const std::string &command, int showInterface, const QVariant &value, bool withValue,
                            int &done)
{
    return htmlcommands::Exec(m_range, "ctlExec", command, showInterface, value, withValue, done);
}

int CHtmlControlRange::ExecCommand(const std::string &command, int showInterface, int &done)
{
    // The false flag says that no value was given, which the empty QVariant alone would not make
    // clear.
    return Exec(command, showInterface, QVariant(), false, done);
}

// A string literal passed as value selects this overload, since C++ prefers the pointer-to-bool
// conversion; pass a std::string to reach the text overload.
int CHtmlControlRange::ExecCommand(const std::string &command, int showInterface, bool value, int &done)
{
    return Exec(command, showInterface, value, true, done);
}

int CHtmlControlRange::ExecCommand(const std::string &command, int showInterface, const std::string &value, int &done)
{
    return Exec(command, showInterface, htmltext::ToQString(value), true, done);
}

// Makes a new range starting from this element's binding, with no selection involved. As above,
// the old range is released first and Take refuses a reference of another kind.
int CHtmlElement::CreateControlRange(CHtmlControlRange &range)
{
    range.ReleaseInterfaces();
    return range.Take(m_element.CallForRef("ctlNew"));
}
