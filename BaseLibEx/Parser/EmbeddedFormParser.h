#pragma once

// CEmbeddedFormParser: the parser of one form inside a form list (CHtmlFormCtrl), a form parser without a
// window of its own that borrows the page's document and treats the form's item element as its body. The
// form control makes it through the embedded form factory, which this side registers.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/FormControls/EmbeddedFormFactory.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLibEx/Parser/FormParser.h"

#include <string>
#include <vector>

class CHtmlFormCtrl;
class CRecord3;

class CEmbeddedFormParser : public CFormParser, public IEmbeddedFormParser
{
public:
    explicit CEmbeddedFormParser(CHtmlFormCtrl *form) : m_form(form) {}
    ~CEmbeddedFormParser() override;

    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    CParser *GetParentParser() override;
    CParserHostDriver *GetHostDriver() override;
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
    void OnItemKeyDown(CHtmlEventObj *event) override;

    void LoadForm(CHtmlDocument *document, CExtendData *format, CParser *query, CRecord3 *record) override;
    // The form's controls from the control entries of its format; a control that cannot be made is left out.
    void CreateControls();
    // Shows the record's fields in the controls bound to them (fieldName of the control entry); null
    // record: an empty form for a new record.
    void LoadItemRecord(CRecord3 *record);
    // Every record field back to its default (empty without one), shown in the controls: a new record.
    void StartNewRecord();
    std::int32_t ConfirmLeaveForm() override;
    // Moves to the next focusable control, from the last one into the next form; 0.
    std::int32_t TabNextCtrl();
    // The control whose element holds the document's active element; null when none.
    CHtmlCtrl *GetActiveControl();
    CHtmlCtrl *GetFirstFocusControl() override;
    char GetFormMode() const { return GetMode(); }
    const std::vector<RefPtr<CHtmlCtrl>> &GetControls() const { return m_controls; }
    void DetachForm() override { m_form = nullptr; }

protected:
    // The item form's own controls: the page's window keeps the list of the page's.
    std::vector<RefPtr<CHtmlCtrl>> GetFormControls() override { return m_controls; }

private:
    static bool CanFocus(CHtmlCtrl *control);
    // Each control bound to a record field shows the field's value; the others are emptied.
    void ShowRecordFields();
    // The record field the control entry of the control names; empty when none.
    std::string FieldOfControl(CHtmlCtrl *control);

    CHtmlFormCtrl *m_form;
    std::vector<RefPtr<CHtmlCtrl>> m_controls;
    bool m_itemKeyDown = false;
};
