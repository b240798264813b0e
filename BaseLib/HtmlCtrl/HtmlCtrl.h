#pragma once

// CHtmlCtrl, the base of every form control: a framework object bound to one element of a form page and
// created from a control format. It keeps the control's value as two texts, the binding value (stored)
// and the display value (shown), converts between them through the control's show switch, lets program
// flows refuse a change, records the old texts in a transaction, tells the parser what changed, shows the
// value in the element, runs the format's flows on events, messages and hot keys, and keeps the user's
// own default value in a settings file.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlHandlerTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CContextMenuWnd;
class CExtendData;
class CShowSwitch;
class CHotKey;
class CPopupHtmlWnd;
class CHtmlEventObj;
class CTransaction;

class CHtmlCtrl : public CHtmlBase
{
public:
    // Control data kinds.
    static constexpr int kBindingValueKind = 50001;
    static constexpr int kDisplayValueKind = 50002;
    // Messages of the format's message map.
    static constexpr int kCreatedMessage = 50050;
    static constexpr int kValueChangingMessage = 50051;
    static constexpr int kValueChangedMessage = 50052;
    static constexpr int kButtonClickMessage = 51501;
    // Transaction operations.
    static constexpr int kRestoreBindingText = 50010;
    static constexpr int kRestoreDisplayText = 50011;
    static constexpr int kRedisplay = 50012;
    // Items of the control data.
    static constexpr int kBindingValueItem = 50100;
    static constexpr int kDisplayValueItem = 50101;
    static constexpr int kControlDataItem = 50200;
    // Separator of value lists on both sides of the show switch.
    static const char *const kListSeparator;

    // A member of a target that handles a numbered message of the control.
    using MessageHandler = ControlMessageHandler;

    CHtmlCtrl();
    ~CHtmlCtrl() override;

    // Binding: 0 when the element is bound and suits the control (its id becomes the control ID), -1 when not.
    int AttachElement(CHtmlElement &element);
    virtual std::int32_t OnCreate();

    // Element events (hooked by OnCreate).
    virtual void OnBlur(CHtmlEventObj *event, CBase *extra);
    virtual void OnFocus(CHtmlEventObj *event, CBase *extra);
    virtual void OnDblClick(CHtmlEventObj *event, CBase *extra);
    virtual void OnClick(CHtmlEventObj *event, CBase *extra);
    virtual void OnContextMenu(CHtmlEventObj *event, CBase *extra);

    virtual std::int32_t InitAfterCreate() { return Success; }
    virtual std::int32_t OnBindingValueSet() { return Success; }
    virtual std::int32_t UpdateDisplay();
    // 0 when the element suits the control.
    virtual std::int32_t CheckElement(CHtmlElement &element);
    virtual std::int32_t IsModified() { return 0; }
    virtual std::int32_t DetachAllEvents() { return DetachEvents(); }
    // 0: reload from the data source; 1: read the element (input controls).
    virtual std::int32_t UpdateData(std::int32_t flag);
    virtual std::int32_t IsTabStop() { return 1; }
    // 1 when a hot key whose keys are all down ran its flow.
    virtual std::int32_t ProcessHotKeys(const unsigned char keyState[256]);
    virtual std::int32_t ApplyCustomSettings() { return Success; }
    virtual std::int32_t SaveCustomSettings();
    virtual std::int32_t LoadCustomSettings();
    virtual std::int32_t LoadShowSwitch();
    virtual std::int32_t ValueToDisplay(std::string &text);
    virtual std::int32_t DisplayToValue(std::string &text);
    virtual std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                                   CExtendData *changedFields, CExtendData *changedControls,
                                                   CTransaction *transaction);
    virtual std::int32_t GetCtrlType() { return -1; }
    virtual std::int32_t LoadInitialValue();
    virtual std::int32_t GetDataSourceText(std::string &text);
    // Value changes without events and without a transaction.
    virtual std::int32_t SetDisplayText(const std::string &text);
    virtual std::int32_t SetBindingText(const std::string &text);
    virtual std::int32_t SetControlData(std::int32_t kind, const std::string &text);
    virtual std::int32_t SetFocus(std::int32_t flag);
    virtual std::int32_t SetValue(const std::string &text) { return SetBindingValue(text, nullptr); }

    // Value changes with events, parser notice and rollback records; -1 when a flow or a message handler
    // refuses the change.
    std::int32_t SetBindingValue(const std::string &text, CTransaction *transaction);
    std::int32_t SetDisplayValue(const std::string &text, CTransaction *transaction);
    std::int32_t GetBindingValue(std::string &text);
    std::int32_t GetDisplayValue(std::string &text);
    // 0 when the control is of the type or derived from it.
    std::int32_t CheckCtrlType(std::int32_t type);

    // Flows of the format's message map: the flow's result, 0 without format or entry.
    using CHtmlBase::FireEvent;
    std::int32_t FireEvent(const std::string &eventName);
    std::int32_t FireMessage(std::int32_t message);
    void AddMessageHandler(CBase *target, std::int32_t message, MessageHandler handler);
    // The last added handler of the message answers; 0 when there is none.
    std::int32_t CallMessageHandler(std::int32_t message, CExtendData *argument);

    // The settings file of this control under the user's data folder; empty when the format or control id
    // cannot name a file.
    std::string GetCustomSettingsPath();
    // The registry key of this control's per-user settings (page size, paging); empty when the format or
    // control id cannot name one key.
    std::string GetFormSetupKey();

    // Accessors.
    const std::string &GetCtrlID() const { return m_ctrlID; }
    void SetCtrlID(const std::string &id) { m_ctrlID = id; }
    void SetCtrlFormat(CExtendData *format);
    CExtendData *GetCtrlFormat() const { return m_ctrlFormat.Get(); }
    CExtendData *GetControlData() const { return m_controlData.Get(); }
    // With a reference for the caller; null without format or section.
    CExtendData *GetClientSection();
    const std::string &GetCaption();
    int GetFormatKind() const { return m_formatKind; }
    int GetFormatSubKind() const { return m_formatSubKind; }
    int GetRespondMode() const { return m_respondMode; }
    char GetRespondChange() const { return m_respondChange; }
    CShowSwitch *GetShowSwitch() const { return m_showSwitch.Get(); }
    QWidget *GetPageWindow() override;
    CHtmlElement &GetElement() { return m_element; }
    // The menu a right click opens (a RootSection with a PositionSection and menu items); null for none.
    void SetContextMenuDefinition(CExtendData *definition);
    CContextMenuWnd *GetContextMenu() const { return m_contextMenu.get(); }
    int GetHtmlElement(CHtmlElement &element) { return element.Attach(m_element.GetHTMLElement()); }

    // Framework object.
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;
    std::int32_t SetProperty(const std::string &name, const std::string &value, std::int32_t flag) override;
    // The value properties with the caller's transaction; the setter's own result is answered.
    std::int32_t SetValueProperty(const std::string &name, const std::string &value, CTransaction *transaction);
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    CBase *GetObjectProperty(const std::string &name) override;
    std::int32_t DetachEvents() override;
    std::int32_t ProcessEvent(const std::string &, CExtendData *) override { return Success; }
    std::int32_t Refresh(CBase *context) override;
    CExtendData *GetStatusSection() override;
    std::int32_t SetStatusFlag(char status) override;
    std::int32_t AttachEventHandler(CHtmlElement &element, const std::string &eventName, HtmlEventHandler handler,
                                    CBase *extra) override;
    std::int32_t AttachEventCallback(CHtmlElement &element, const std::string &eventName, HtmlEventCallback callback,
                                     void *data) override;
    std::int32_t OnDataChanged(std::int32_t kind, CBase *source, CBase *second, CExtendData *data) override;
    std::int32_t SetItemData(std::int32_t, const std::string &) override { return Failure; }
    std::int32_t GetOwnItemData(std::int32_t kind, RefPtr<CExtendData> &value) override;
    std::int32_t GetItemData(std::int32_t kind, RefPtr<CExtendData> &value, CExtendData *context) override;

    // Program-flow statements and expression items that name controls (HtmlCtrlFlows.cpp).
    std::int32_t ExecuteAssignment(CBase *caller, char targetKind, const std::string &valueText,
                                   std::int32_t statementNumber, CExtendData *flow, CExtendData *flowParameters,
                                   CExtendData *localVariables) override;
    std::int32_t ExecutePageMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                            CExtendData *flowParameters, CExtendData *localVariables) override;
    std::int32_t ExecuteControlMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                               CExtendData *flowParameters, CExtendData *localVariables,
                                               std::int32_t flag, CBase *runningFlow) override;
    std::int32_t ExecuteControlOperationStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                                  CExtendData *flowParameters, CExtendData *localVariables) override;
    std::int32_t SetOutputParameter(char targetKind, CExtendData *outputParameter, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    std::int32_t CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, std::string &text,
                                    std::int32_t &valueType, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    // Every item goes through CalcExpressionItem, which clears the control's error text first, and every
    // assignment through ExecuteAssignment.
    Description DescribeDataItem(char, CExtendData *) override { return Description{}; }
    bool AssignsLocalVariablesPlainly() override { return false; }
    std::int32_t CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                CExtendData *flowParameters, CExtendData *localVariables) override;
    // Runs the page model's control operation of that RUID as a flow of this control.
    virtual std::int32_t RunControlOperation(const std::string &ruid, CExtendData *parameters);
    // The control a flow names: this one for an empty id, its own id or a page that is not a window page;
    // else the page's control of that id, or null.
    CHtmlCtrl *FindFlowControl(const std::string &id);

    // Further operations (HtmlCtrlOperations.cpp).
    // The area of the format's AreaSection whose RUID is the key, with its element among the control's
    // descendants bound to the wrapper; null when either is missing. The area stays the format's.
    virtual CExtendData *FindAreaElement(const std::string &key, CHtmlElement &element);
    // A handler of the parser on an event of the control's element, detached with the control's own
    // events; 0 when the element refused it.
    std::int32_t AttachElementEvent(const std::string &eventName, HtmlEventCallback callback, void *data);
    // A popup window of the control (the previous one is deleted); it hides when the element loses the focus.
    void SetPopupWindow(std::unique_ptr<CPopupHtmlWnd> window);
    CPopupHtmlWnd *GetPopupWindow() const { return m_popupWindow.get(); }
    // Pops up the user's menu of that RUID under the control; 0, or -1 with the reason.
    std::int32_t DropDownContextMenu(const std::string &menuRUID);
    // The caret goes after the text of the control's text input: the element itself or the first inside it.
    void MoveCursorToEnd();

protected:
    CHtmlCtrl *ResolveDataItem(CExtendData *dataItem, RefPtr<CExtendData> &value);
    void OnPopupOwnerBlur(CHtmlEventObj *event, CBase *extra);

    // Runs a flow of the format with the control held alive; an exception of the flow is a failure (-1)
    // with its text, never a success.
    std::int32_t RunShieldedFlow(CExtendData *flow);
    void RecordBinding(CHtmlElement &element, const std::string &eventName, std::int32_t binding);
    // The change notice for the parser; the value names and, when all is set, the format's other properties.
    CExtendData *BuildChangeNotice(bool withProperties);
    std::int32_t NotifyParser(bool withProperties, CTransaction *transaction);
    bool HasShowSwitchSection();

    CHtmlElement m_element;

private:
    // The page format's id; false when it or the control id would not stay one name in one folder or key.
    bool GetSettingsFormatID(std::string &formatID);

    struct HandlerRecord
    {
        CBase *target;
        std::int32_t message;
        MessageHandler handler;
    };

    std::vector<RefPtr<CHotKey>> m_hotKeys;
    int m_respondMode = 8;
    char m_respondChange = 'Y';
    int m_formatKind = -1;
    int m_formatSubKind = -1;
    RefPtr<CShowSwitch> m_showSwitch;
    bool m_showSwitchLoaded = false;
    // The starting value and the display its show switch gave, until the next binding text: a form sets
    // the starting value of a control it just made once more, and that must not ask the server again.
    std::optional<std::pair<std::string, std::string>> m_startingDisplay;
    RefPtr<CExtendData> m_controlData;
    RefPtr<CExtendData> m_ctrlFormat;
    std::string m_ctrlID;
    std::string m_caption;
    std::vector<HandlerRecord> m_handlers;
    RefPtr<CExtendData> m_contextMenuDefinition;
    std::unique_ptr<CContextMenuWnd> m_contextMenu;
    std::unique_ptr<CPopupHtmlWnd> m_popupWindow;
};
