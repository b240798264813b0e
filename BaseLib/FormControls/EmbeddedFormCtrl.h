#pragma once

// CHtmlFormCtrl (type 1501): one complete form inside a form list. The control is bound to an item
// element of the page and owns a CEmbeddedFormParser, a form parser without a window of its own that
// borrows the page's document and treats the item element as its body. Loading renames the element ids
// of the item so that many copies of one item format live in one page, creates the form's controls and
// shows one record; the user tabs from the last control of a form into the next form and moves between
// forms with the Up and Down keys.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/HtmlCtrlTypes.h"
#include "BaseLibEx/Parser/FormParser.h"

#include <string>
#include <vector>

class CHtmlFormContainerCtrl;
class CHtmlFormCtrl;
class CHtmlFormListCtrl;
class CRecord3;

class CEmbeddedFormParser : public CFormParser
{
public:
    explicit CEmbeddedFormParser(CHtmlFormCtrl *form) : m_form(form) {}
    ~CEmbeddedFormParser() override;

    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    CParser *GetParentParser() override;
    std::string GetSystemURL() override;
    std::string GetDesktopID() override;
    std::string GetDesktopRegKey() override;
    CBase *FindControl(const std::string &nameOrID, int flag) override;
    void Destroy() override;
    // A change made in the last form while it holds a new record opens one more empty form below it.
    std::int32_t OnParametersChanged(CParser *source, CBase *other, CExtendData *changed, CTransaction *transaction,
                                     std::int32_t kind) override;

    // Keys pressed inside the form's item: its own hot keys, then Up and Down move to the previous and the
    // next form. Keys reach an embedded form only through its item, never through the page's body.
    int ProcessHotKeys(const unsigned char keyState[256]) override;
    void OnItemKeyDown(CHtmlEventObj *event);

    // The form's controls from the control entries of its format; a control that cannot be made is left out.
    void CreateControls();
    // Shows the record's fields in the controls bound to them (fieldName of the control entry); null
    // record: an empty form for a new record.
    void LoadItemRecord(CRecord3 *record);
    void StartNewRecord();
    // 0 when the form may be left: the active control stores its input, then a changed record is saved
    // or offered for saving as the format says; -1 when that save failed.
    virtual std::int32_t ConfirmLeaveForm();
    // Moves to the next focusable control, from the last one into the next form; 0.
    std::int32_t TabNextCtrl();
    // The control whose element holds the document's active element; null when none.
    CHtmlCtrl *GetActiveControl();
    CHtmlCtrl *GetFirstFocusControl();
    char GetFormMode() const { return GetMode(); }
    const std::vector<RefPtr<CHtmlCtrl>> &GetControls() const { return m_controls; }
    void DetachForm() { m_form = nullptr; }

protected:
    // The item form's own controls: the page's window keeps the list of the page's.
    std::vector<RefPtr<CHtmlCtrl>> GetFormControls() override { return m_controls; }

private:
    static bool CanFocus(CHtmlCtrl *control);
    // The record field the control entry of the control names; empty when none.
    std::string FieldOfControl(CHtmlCtrl *control);

    CHtmlFormCtrl *m_form;
    std::vector<RefPtr<CHtmlCtrl>> m_controls;
    bool m_itemKeyDown = false;
};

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
    CEmbeddedFormParser *GetFormParser() const { return m_formParser.Get(); }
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
    RefPtr<CEmbeddedFormParser> m_formParser;
    CHtmlFormContainerCtrl *m_container = nullptr;
};
