#pragma once

// CHtmlFormCtrl (type 1501): one complete form inside a form list. The control is bound to an item
// element of the page and owns the form's parser, a form parser without a window of its own that borrows
// the page's document and treats the item element as its body; it makes the parser with the embedded form
// factory and drives it through IEmbeddedFormParser. Loading renames the element ids of the item so that
// many copies of one item format live in one page, creates the form's controls and shows one record; the
// user tabs from the last control of a form into the next form and moves between forms with the Up and
// Down keys.

#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/FormControls/EmbeddedFormFactory.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <string>
#include <vector>

class CHtmlFormContainerCtrl;
class CHtmlFormCtrl;
class CHtmlFormListCtrl;
class CRecord3;

class CHtmlFormCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 1501;

    static void RegisterCtrlType();

    CHtmlFormCtrl();
    ~CHtmlFormCtrl() override;

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    std::int32_t DetachAllEvents() override;

    void SetContainer(CHtmlFormContainerCtrl *container) { m_container = container; }
    CHtmlFormContainerCtrl *GetContainer() const { return m_container; }
    // Builds the form on the item element from a copy of the item format and shows the record (null: a
    // new empty form).
    void Load(CHtmlElement &item, CExtendData *itemFormat, CRecord3 *record, CHtmlFormListCtrl *list);
    // The form's parser; null when no factory was registered.
    CParser *GetFormParser() const { return m_formParser.Get(); }
    CHtmlFormListCtrl *GetOwnerList() const { return m_ownerList; }
    CHtmlFormCtrl *GetNextForm();
    CHtmlFormCtrl *GetPrevForm();
    // Focuses the first focusable control of the form; 0 when there was one.
    std::int32_t FocusFirstControl();

protected:
    void OnMouseDown(CHtmlEventObj *event, CBase *extra);
    void OnKeyDown(CHtmlEventObj *event, CBase *extra);

    CHtmlFormListCtrl *m_ownerList = nullptr;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
    RefPtr<CParser> m_formParser;
    IEmbeddedFormParser *m_embeddedParser = nullptr;
    CHtmlFormContainerCtrl *m_container = nullptr;
};
