#pragma once

// CPageParser: the parser behind one displayed form page. It holds the page's parameters and record fields,
// runs the page's start-up, propagates value changes to a settled state and up to the parent page, answers
// the data items of expressions and flows, calls server pages and runs data jobs on threads of its own,
// and carries out the system functions by name and the system operations by number. The window parser
// and the form parser derive from it; each concrete class gives its registered type record. A browser host
// window that made the parser from its page's control format drives it through IPageParser.

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BaseLib/ClientProgram/ModelClass.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"

class CContextMenuEntry;
class CDebugLog;
class CExtendDataObject;
class CHotKey;
class CHtmlElement;
class CHtmlStepProgressCtrl;
class CHtmlWnd;
class CLink;
class CHtmlEventObj;
class CNameValueList;
class CParserHostDriver;
class CProgressInfo;
class CHtmlDocument;
class CParserDataThreads;
class CServerClient;
class CServerDataSource;
class CTransaction;
class CWebPageDialog;

class CPageParser : public CParser, public ICtrlParser
{
public:
    // Transaction operations.
    static constexpr std::int32_t kRestoreRecordFields = 65001;
    static constexpr std::int32_t kRestoreParameters = 65002;
    static constexpr std::int32_t kReloadData = 65003;
    // Passes of the dependency evaluation before it gives up on values that never settle.
    static constexpr int kMaxDependencyPasses = 64;
    static constexpr std::int32_t kServerPageTimeout = 30000;
    static constexpr std::int32_t kFormatTimeout = 30000;

    using NamedValue = std::pair<std::string, RefPtr<CExtendData>>;

    CPageParser();
    ~CPageParser() override;

    virtual const CParserTypeRecord *GetParserType() = 0;
    bool IsParserType(int type) override;

    // Page set-up.
    CDesktopInfo *GetDesktopInfo() override { return &m_desktopInfo; }
    // The format set on the parser, else the one the host object's format loader holds (asked each time).
    CExtendData *GetCtrlFormat() override;
    void SetCtrlFormat(CExtendData *format) override { m_ctrlFormat = KeepRef(format); }
    CParser *GetParentParser() override { return m_parent.Get(); }
    void SetParentParser(CParser *parent) override;
    CParser *GetRootParser();
    // The root page of this page's family when it is another page parser, which keeps the family's caches
    // (data dictionaries, formats, user functions); null when this page is the root.
    CParser *GetFamilyRoot();
    CParser *GetParser() override { return this; }
    // The letter the host object reports, asked each time; without a host (or an answer) the letter set
    // here, 'B' by default.
    char GetWndType() override;
    void SetWndType(char type) { m_wndType = type; }
    // Applies a status letter to the page; a page without controls only accepts it.
    virtual std::int32_t SetStatusFlag(char status)
    {
        (void)status;
        return 0;
    }
    // The page parameters the host carries, in order (name, value).
    void SetHostParameters(std::vector<std::pair<std::string, std::string>> parameters);
    // The page's host object: the start-up reads the page parameters and the window letter from it.
    void SetHostObject(automation::IDispatch *host) override;
    CParserHostDriver *GetHostDriver() override { return m_hostDriver.Get(); }
    void SetDisplayDocument(CHtmlDocument *document) override;
    // 0 with the caller's wrapper attached to the page's document; -1 without one.
    int GetDisplayDocument(CHtmlDocument &document) override;
    std::intptr_t GetHostWindow() const override { return m_hostWindow; }
    // The browser host window that made the parser; finished data jobs are completed only while it is there.
    void SetHostWindowHandle(std::int32_t window) override;
    CDebugLog *GetDebugLog() { return m_debugLog.Get(); }
    bool HasDebugLog() override { return m_debugLog; }
    void WriteDebugLog(const std::string &objectName, const std::string &step, const std::string &action,
                       const std::string &location) override;
    // A trace line of the parser itself.
    void Trace(const std::string &action, const std::string &detail, int line);
    // A trace line written for another object of the page, under that object's name.
    void Trace(const std::string &objectName, const std::string &action, const std::string &detail, int line);
    std::string GetDesktopID() override { return m_desktopInfo.GetDesktopID(); }
    std::string GetDesktopRegKey() override { return m_desktopInfo.GetDesktopRegKey(); }
    std::string GetSystemURL() override;

    // Start-up.
    virtual void Initialize();
    virtual void InitParameters();
    virtual void OnFirstInitialize() {}
    virtual std::int32_t RunOnInitFlow() { return RunEventFlow("OnInit"); }
    virtual std::int32_t RunOnDestroyFlow() { return RunEventFlow("OnDestroy"); }
    std::int32_t RunEventFlow(const std::string &eventName);
    void SetParameters(CExtendData *collection) override;
    // A page event of the host window: the first "OnInit" runs the start-up, every other event the flow the
    // message map assigns to it.
    std::int32_t ProcessEvent(const std::string &eventName, CExtendData *parameters) override;
    // The dialog's named parameters (ParameterSection records) merged into the page's, applied again once
    // the page has started.
    void SetCallParameters(CExtendDataCollection *parameters) override;
    CExtendData *GetReturnExtendData() override { return nullptr; }
    // Before the host window lets the parser go: the data threads close and later finished jobs are dropped.
    void Shutdown() override { Destroy(); }
    // The orderly tear-down: the page's "OnDestroy" flow, page events detached, data threads stopped
    // (cooperatively, with a time-out), then the members released. Runs once; a parser stays closed
    // afterwards.
    void Destroy() override;
    bool IsClosing();

    // Parameters.
    CExtendData *FindParameter(const std::string &name);
    std::int32_t GetParameterValue(const std::string &name, std::string &value) override;
    std::int32_t SetParameterValue(const std::string &name, const std::string &value) override;
    std::int32_t AddParameter(const std::string &name, const std::string &value);
    std::int32_t SetParameterObject(const std::string &name, CBase *object) override;
    void RemoveParameter(const std::string &name);
    const std::vector<NamedValue> &GetParameters() const { return m_parameters; }
    // The page's run data for a server page it calls: a root section with one call parameter (name and
    // text value) per page parameter; null when the page has none.
    RefPtr<CExtendData> CreateCallParameters() override;

    // Record fields.
    CExtendData *FindRecordField(const std::string &name);
    std::int32_t GetRecordFieldValue(const std::string &name, std::string &value);
    std::int32_t SetRecordFieldValue(const std::string &name, const std::string &value);
    void SetRecordField(const std::string &name, const std::string *value);
    int IsRecordModified();
    const std::vector<NamedValue> &GetRecordFields() const { return m_recordFields; }

    // Change propagation.
    std::int32_t OnParametersChanged(CParser *source, CBase *other, CExtendData *changed, CTransaction *transaction,
                                     std::int32_t kind) override;
    // The values whose expressions read the changed control items, or a parameter or record field named in
    // the two name lists (sections of FieldValueSection entries with fieldName; either may be null).
    std::int32_t CollectDependentChanges(RefPtr<CExtendData> &recordChanges, RefPtr<CExtendData> &parameterChanges,
                                         CExtendData *changedParameters, CExtendData *changedFields,
                                         CExtendData *changed);
    virtual std::int32_t NotifyParentOfOutputs(CParser *source, CBase *other, CExtendData *parameterChanges,
                                               CExtendData *recordChanges, CExtendData *changed,
                                               CTransaction *transaction, std::int32_t kind);
    virtual void OnDataChanged(std::int32_t kind, CParser *source, CBase *other, CExtendData *changed);
    virtual std::int32_t OnFilterChanged() { return 0; }
    // Record events travel up to the parent page, never back up once a parent sent them down (kind 3).
    std::int32_t OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override;
    std::int32_t OnRecordInserted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override;
    std::int32_t OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override;
    // Whether an expression reads one of the changed control items, parameters or record fields.
    virtual bool ExpressionDependsOn(CExtendData *expression, CExtendData *changed,
                                     const std::vector<std::string> &parameters,
                                     const std::vector<std::string> &fields);

    // Expression and flow hooks.
    std::int32_t CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, std::string &text,
                                    std::int32_t &valueType, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    std::int32_t CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                CExtendData *flowParameters, CExtendData *localVariables) override;
    // The bytes of a flow's binary value (a binary field of a record it writes): the item's value as any
    // expression reads it.
    std::int32_t CalcBinaryItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                std::vector<unsigned char> &block, CExtendData *flowParameters,
                                CExtendData *localVariables) override;
    std::int32_t SetOutputParameter(char targetKind, CExtendData *outputParameter, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    std::int32_t ExecuteAssignment(CBase *caller, char targetKind, const std::string &valueText,
                                   std::int32_t statementNumber, CExtendData *flow, CExtendData *flowParameters,
                                   CExtendData *localVariables) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    virtual std::int32_t GetRecordFilter(std::string &filter);
    // The output parameter of that name (without case) in a call definition's OutputSection, borrowed from
    // the definition; null when there is none.
    static CExtendData *FindOutputDefinition(const std::string &name, CExtendData *definition);

    // The page's model class and its operations.
    std::int32_t ExecutePageMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                            CExtendData *flowParameters, CExtendData *localVariables) override;
    std::int32_t ExecuteMethodCall(std::int32_t statementNumber, CExtendData *flow, CExtendData *flowParameters,
                                   CExtendData *localVariables);
    // Loaded on first use; null when the format names none or the load failed (its text is the parser's).
    CModelClass *GetModelClass() override;
    // Borrowed from the held model class; never loads it.
    CExtendData *FindModelOperation(const std::string &nameOrRUID);
    std::int32_t CallModelOperation(const std::string &nameOrRUID, CExtendData *callParameters);

    // Windows. While the page's closing flow runs, boxes are not shown (nobody is left to answer them): the
    // text goes to the trace and the box answers as without a page window.
    int Alert(const std::string &text) override;
    // 1 accepted, 0 refused or no page window.
    int Confirm(const std::string &text) override;
    // 0 with the user's answer when the page's confirm box was shown, -1 without a page window.
    virtual int ConfirmBox(const std::string &text, int &accepted);
    // The system URL a page address gives: "../../.." resolved, trailing '/' and scheme removed.
    static std::string DeriveSystemURL(const std::string &address);
    // Makes the system URL a page address gives the process's, with the page's scheme.
    static void TakeProcessSystemURL(const std::string &address);

    // Windows, events, menus and keys (PageParserWindowOps.cpp).
    // Hands the result code (first call argument) and the output parameters to the dialog that holds the
    // page and closes that dialog's window; without a host object the host window closes.
    virtual std::int32_t CloseWindow(CExtendData *callParameters);
    // The page's flow for a message-map event (name compared without case); 0 when there is none.
    virtual std::int32_t FireEvent(const std::string &eventName, CExtendData *callParameters);
    std::int32_t OnInit() { return FireEvent("OnInit", nullptr); }
    std::int32_t OnDestroy()
    {
        FireEvent("OnDestroy", nullptr);
        return 0;
    }
    // The first parameter or property answer from this parser (when start is set) up through its parents.
    std::int32_t FindPropertyUp(const std::string &name, std::string &value, int start);
    CBase *FindObjectPropertyUp(const std::string &name, int start);
    // The first parser from this one upwards whose parameter of that name has that text (without case).
    CParser *FindParserByParameter(const std::string &name, const std::string &value);
    // 0 with the parameter's object (out untouched without such a parameter); -1 without one.
    std::int32_t GetParameterObject(const std::string &name, CBase *&object) override;
    // Only a window's parser keeps its page's controls.
    bool KeepsControls() const override { return false; }
    void AddControl(CHtmlCtrl *) override {}
    void RemoveControl(const std::string &) override {}
    // Hot keys: the page body's key handler runs the first binding whose keys are all down.
    void AddHotKey(CHotKey *hotKey);
    virtual int ProcessHotKeys(const unsigned char keyState[256]);
    void OnBodyKeyDown(CHtmlEventObj *event);
    // Detaches what the parser attached to its page; 0.
    std::int32_t DetachAllEvents();
    // The context menu of a menu section (RUID names it; one window per name, compared without case).
    std::int32_t TrackPopupMenu(CBase *owner, CExtendData *menuSection) override;
    std::size_t GetContextMenuCount() const;
    // The context menu at the index (borrowed), or null.
    CContextMenuEntry *GetContextMenu(std::size_t index) const;
    // The screen rectangle of the page's content: left, top, right, bottom.
    std::int32_t GetElementScreenRect(int rectangle[4]) override;
    // Progress: the record's changes are posted to the host window as ParserProgressEvent.
    void SetProgressInfo(CProgressInfo *progress, int attachHandlers);
    CProgressInfo *GetProgressInfo() override { return m_progress.Get(); }
    // The step progress control that shows this page's progress: its record becomes the parser's.
    void SetProgressCtrl(CHtmlStepProgressCtrl *control);
    // Null when none is set or the control is gone.
    CHtmlStepProgressCtrl *GetProgressCtrl() const;
    // Forwarded to the step progress control; -1 without one.
    std::int32_t SetStepMessage(const std::string &html);
    std::int32_t SetDetailsMessage(const std::string &html);
    std::int32_t SetProgressBarWidth(const std::string &width);
    std::int32_t UpdateProgressBar(std::int32_t done);
    // Shows a message the host object asks for (its callback 64901).
    void AlertCallback(const std::string &text) { Alert(text); }
    // Asks the host window to show the text (message 6886 with code 64901).
    void AlertThroughHost(const std::string &text);

    // Pages opened from the parser, elements and size texts (PageParserLinks.cpp).
    // 0 with the element of that id in the displayed page, -1 without one.
    int GetElementByID(const std::string &id, CHtmlElement &element);
    // The control format's width or height with its unit ("600px"); -1 (text empty) without one.
    std::int32_t GetWidthText(std::string &text);
    std::int32_t GetHeightText(std::string &text);
    // The features of a "_blank_" window from a link's features; maximised when they ask for "_max_px".
    static std::string NewWindowFeatures(const std::string &linkFeatures, char linkType, bool &maximised);
    // Opens the URL in the target: "_self_" (or none), "_blank_", "_parent_", "_modalDialog_" (2 when the
    // dialog was not confirmed) or a frame of the page by id (-1 when there is none).
    virtual std::int32_t OpenURL(const std::string &url, const std::string &target, CExtendData *flowParameters,
                                 CExtendData *localVariables, CLink *link);
    std::int32_t OpenLinkWithParameters(CBase *caller, CExtendData *linkSection, CBase *runningFlow,
                                        CExtendData *flowParameters, CExtendData *localVariables);
    // A pop-up form (RUID names its format) in a browser window of its own.
    std::int32_t PopupForm(CExtendData *definition);
    // The windows opened by pop-up forms and "_blank_" links that are still open.
    std::vector<CHtmlWnd *> GetOpenedWindows() const;

    // Records, messages and server calls (PageParserRecords.cpp).
    // The record section names the dictionary (dataDictionaryID) and may hold a FilterSection; a deletion
    // without a condition is refused.
    std::int32_t DeleteRecordsByCondition(CBase *caller, CExtendData *recordSection, CExtendData *flowParameters,
                                          CExtendData *localVariables, CBase *runningFlow) override;
    std::int32_t DeleteRecords(const std::string &dictionaryID, const std::string &condition);
    std::int32_t InsertRecord(const std::string &dictionaryID, CNameValueList *values);
    virtual std::int32_t SendInstantMessage(CExtendData *callParameters);
    virtual std::int32_t OpenInstantMessage(const std::string &ruid);
    std::int32_t RunWorkflowNextStep(const std::string &workflowRUID, const std::string &dataRUID);
    // 0 with the page's return values (texts, or extend data for '<' values), or the client's failure code.
    std::int32_t CallServerPage(const std::string &page, CNameValueList *parameters, CNameValueList *results) override;
    void GetUserFunctionRUID(const std::string &moduleID, const std::string &formatID, const std::string &functionName,
                             std::string &ruid) override;
    // A new empty RootSection with one reference for the caller.
    virtual CExtendData *CreateRootSection();

    // Expressions of parameters and record fields: 0 or 1 with the text, 1 without an expression, -1 for a
    // missing section or a failed evaluation.
    std::int32_t EvaluateParameterExpression(CExtendData *parameter, std::string &text);
    std::int32_t EvaluateParameterExpressionByName(const std::string &name, std::string &text);
    std::int32_t EvaluateFieldExpression(CExtendData *field, std::string &text);
    std::int32_t EvaluateFieldExpressionByName(const std::string &name, std::string &text);
    // Every record field again from its default value or its expression (empty without either).
    void RecomputeRecordFields();

    // Server data.
    // A streamed SELECT reader (definition: tableName, SQL, serverName, dataSourceID) handed to the calling
    // flow as an object parameter named after the reader.
    std::int32_t OpenRecordReader(CExtendData *definition, CExtendData *variables);
    // A control format from the process-wide cache, loaded from the desktop's web site on a miss; one
    // reference for the caller, or null.
    static CExtendData *GetGlobalFormat(const std::string &desktopID, const std::string &webSiteName,
                                        const std::string &formatID);
    std::int32_t CallServerPageOperation(CExtendData *definition, CExtendData *flowParameters,
                                         CExtendData *localVariables, std::int32_t timeout);
    CDataDict *GetDataDict(const std::string &name, int reload) override;
    // The control format of an id from the root page's cache, loaded from the web server on a miss.
    std::int32_t GetCachedFormat(const std::string &formatID, std::string &text, RefPtr<CExtendData> &holder) override;
    int CreateAsyncDataThread(DataThreadProcedure procedure, CBase *loader) override;
    void OnAsyncThreadFinished(CAsyncJob *job) override;
    std::size_t GetRunningThreadCount();
    // The server client of the page's desktop for a web site (empty: the desktop's own).
    virtual RefPtr<CServerClient> MakeServerClient(const std::string &webSiteName);
    // The data source of the page's desktop for a web site (empty: the desktop's own).
    RefPtr<CServerDataSource> MakeDataSource(const std::string &webSiteName) override;

    // System functions and operations.
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t ExecSystemOperation(CBase *caller, std::int32_t operation, CExtendData *callParameters,
                                     CExtendData *statement, CExtendData *flowParameters,
                                     CExtendData *localVariables) override;
    // The body of a system function whose family lives elsewhere: index is its place in the chain (1-75).
    // The default refuses the call with the name; families override it.
    virtual std::int32_t InvokeFamilyFunction(int index, CBase *caller, const std::string &name,
                                              CExtendData *callRecord, CExtendData *flowParameters,
                                              CExtendData *localVariables, std::int32_t flag, CBase *runningFlow);
    // The body of a local-machine operation (files, registry, programs, libraries): refused by default.
    virtual std::int32_t ExecLocalOperation(CBase *caller, std::int32_t operation, CExtendData *callRecord,
                                            CExtendData *flowParameters, CExtendData *localVariables);
    virtual std::int32_t ExecCustomOperation(CExtendData *callRecord)
    {
        (void)callRecord;
        return 0;
    }
    std::int32_t Refresh() override;
    // The names of the chain in compare order.
    static const std::vector<std::string> &SystemFunctionNames();
    // Delivers one text to every output parameter of a call.
    std::int32_t DeliverToOutputs(CExtendData *callRecord, const std::string &text, CExtendData *flowParameters,
                                  CExtendData *localVariables);

    // Record, site, login and workflow functions (ParserFamilyRecords*.cpp).
    // The page as a modal dialog of this page's window: 1 when confirmed, with every named value it returned.
    int ShowWebPageDialog(const std::string &url, const std::string &features,
                          std::map<std::string, std::string> &returnValues) override;

protected:
    // The page's "OnDestroy" flow, once, while the page is still whole.
    void RunShutdownFlow();
    // Closes the data threads; a derived parser calls it first in its own destructor.
    void CloseDataThreads();
    std::int32_t ExecuteNonQueryOperation(CExtendData *callRecord, CExtendData *flowParameters,
                                          CExtendData *localVariables);
    std::int32_t ServerPageOperation(CExtendData *callRecord, CExtendData *flowParameters, CExtendData *localVariables);
    std::int32_t ReportChangedParameters(CExtendData *callRecord);
    // One page of a recordset by the SQL of parameter 0, handed to the flow's variables as an object.
    std::int32_t GetRecordset(CExtendData *callRecord, CExtendData *variables);

    // Shows a "_modalDialog_" link's dialog: its result (1 when confirmed).
    virtual int RunModalDialog(CWebPageDialog &dialog);

private:
    std::int32_t GetSizeText(int sectionID, std::string &text);
    std::int32_t OpenModalDialog(const std::string &url, CExtendData *flowParameters, CExtendData *localVariables,
                                 CLink *link);
    void AttachBodyKeyHandler();
    // The host object's message 64901 shows its text in the page's message box.
    void AttachHostMessages();
    // Runs a flow a server page returned as "programScript"; only pages of the system address may.
    std::int32_t RunServerScript(const std::string &page, CNameValueList *results, const char *missing,
                                 const char *fileName);
    std::int32_t RecalcDependentValues(CExtendData *work, const std::vector<std::string> &parameters,
                                       const std::vector<std::string> &fields, CExtendData *changed,
                                       std::vector<std::string> &changedNames, bool parameterList);
    std::int32_t EvaluateIntoParameter(CExtendData *parameter, CExtendData *expression, int baseType);
    void RestoreValues(CExtendData *rollback, bool parameters);
    std::int32_t CallOutputFailure(const char *format, const std::string &name);

    std::vector<NamedValue> m_parameters;
    std::vector<NamedValue> m_recordFields;
    std::vector<std::pair<std::string, std::string>> m_hostParameters;
    RefPtr<CParserHostDriver> m_hostDriver;
    // The host's format loader last asked, kept so that the format it holds stays valid.
    RefPtr<CExtendDataObject> m_hostFormatLoader;
    RefPtr<CHtmlDocument> m_displayDocument;
    RefPtr<CParser> m_parent;
    bool m_eventsBound = false;
    bool m_started = false;
    std::map<std::string, std::unique_ptr<CDataDict>> m_dataDictCache;
    std::vector<std::unique_ptr<CDataDict>> m_replacedDataDicts;
    // Format id (lower case) -> the name the first asker gave it and the format.
    std::map<std::string, std::pair<std::string, RefPtr<CExtendData>>> m_formatCache;
    RefPtr<CExtendData> m_ctrlFormat;
    RefPtr<CModelClass> m_modelClass;
    // Read by the data threads' delivery.
    std::shared_ptr<std::atomic<std::int32_t>> m_hostWindowHandle;
    std::shared_ptr<CParserDataThreads> m_threads;
    std::string m_formatName;
    CDesktopInfo m_desktopInfo;
    RefPtr<CDebugLog> m_debugLog;
    std::intptr_t m_hostWindow = 0;
    char m_wndType = 'B';
    // While dependent values are collected, the values found so far (by lower-case name) stand in for
    // the stored ones when expressions read parameters and record fields.
    bool m_collecting = false;
    std::map<std::string, std::string> m_pendingParameters;
    std::map<std::string, std::string> m_pendingFields;
    std::map<std::string, std::string> m_userFunctionCache;
    std::vector<RefPtr<CHotKey>> m_hotKeys;
    std::vector<std::unique_ptr<CContextMenuEntry>> m_contextMenus;
    RefPtr<CProgressInfo> m_progress;
    std::intptr_t m_progressRegistration = 0;
    std::int32_t m_progressCtrlHandle = 0;
    std::int32_t m_bodyKeyBinding = 0;
    std::vector<QPointer<CHtmlWnd>> m_popupForms;
    bool m_destroyed = false;
    bool m_shutdownRun = false;
    // While the closing flow runs there is no window left to answer a box.
    bool m_runningClosingFlow = false;
    // Alive while the parser is: the page body's key handler holds it weakly.
    std::shared_ptr<CPageParser *> m_lifeToken;
};
