#pragma once

// The combo box (type 65): an input with a drop-down button and a drop-down grid of the choices of the
// format's item list (or of the files of a folder). Typing narrows the visible choices; choosing one by
// click or Enter sets the binding value with its events.

#include "BaseLib/HtmlDOM/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDropDownInputCtrl.h"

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

    CPopupHtmlDataGrid *GetGrid() const;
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
    std::string m_lastTyped;
    CHtmlElement m_button;
};
