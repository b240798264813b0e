#pragma once

// The combo box (type 65): an input with a drop-down button and a drop-down grid of the choices of the
// format's item list (fixed entries, expression entries, and the records of data-source entries, loaded from
// the server), or of the files of a folder or the fields of a data dictionary. Typing narrows the visible
// choices; choosing one by click or Enter sets the binding value with its events. A data-source entry whose
// query condition changed with the page's parameters loads its records again at the next drop-down.

#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDropDownInputCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlGridItemCtrl.h"

class CHtmlGridItemCtrl;
class CPopupHtmlDataGrid;

class CHtmlComboBoxCtrl : public CHtmlDropDownInputCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 65;
    static void RegisterCtrlType();

    std::int32_t OnCreate() override;
    std::int32_t GetCtrlType() override;
    std::int32_t UpdateDisplay() override;
    std::int32_t UpdateData(std::int32_t flag) override;
    std::int32_t SetFocus(std::int32_t flag) override;
    std::int32_t SetStatusFlag(char status) override;
    std::int32_t CreatePopup() override;
    void OnDropDownButtonClick(CHtmlEventObj *event, CBase *extra) override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    // "bindingValue" and "displayValue" choose the grid row whose property equals the text, when there is one.
    std::int32_t SetProperty(const std::string &name, const std::string &value, std::int32_t flag) override;
    // Item properties the page's format declares for this control ("_ctrlProp_<id>_item_") answer for the
    // chosen row, or by the declaration's own expression; other names as every control.
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    // "SelectedItem" ("选中节点"): the row control chosen last, with the caller's reference.
    CBase *GetObjectProperty(const std::string &name) override;
    // Data-source rows learn of the change and reload when their query's condition changed.
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;

    CPopupHtmlDataGrid *GetGrid() const;
    // The row becomes the chosen one and its "bindingValue" the control's binding value, with the events.
    std::int32_t SelectItemCtrl(CHtmlGridItemCtrl *item);
    CHtmlGridItemCtrl *GetSelectedItem() const { return m_selectedItem.Get(); }
    // The show switch from the format's item list.
    std::int32_t RebuildShowSwitch();
    // The fields of the page's data dictionary become the choices (flag "0": not the system's own fields).
    std::int32_t LoadDataDictionaryFields(const std::string &dictionary, const std::string &flag);
    // The files of a folder whose names end with the ending (".*": every file) become the choices.
    std::int32_t LoadDirectoryFiles(const std::string &folder, const std::string &ending);

    void OnInputText(CHtmlEventObj *event, CBase *extra);
    void OnInputChange(CHtmlEventObj *event, CBase *extra);
    void OnInputFocus(CHtmlEventObj *event, CBase *extra);
    void OnInputKeyDown(CHtmlEventObj *event, CBase *extra);

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
    // A row control of this control's grid that the parameter record names, or null.
    CHtmlGridItemCtrl *GridItemOf(CExtendData *parameter) const;
    CHtmlGridItemCtrl *FindGridItem(const std::string &name, const std::string &text) const;

    std::string m_lastTyped;
    RefPtr<CHtmlGridItemCtrl> m_selectedItem;
    CHtmlElement m_button;
};
