#pragma once

// The parser of a page shown in a browser host window (type 10), and the two parser classes registered
// below it: the column-setup window's parser (40000) and the format-view parser (50000).
// The window parser owns the form controls of its page: it makes them from the control format, keeps
// them in creation order (which is also the Tab order), finds them by ID or external name, and passes
// record and data events, parameter changes, status letters, refreshes and hot keys down to them. Flows
// address a control's data and properties through it, and call the page's HTML functions by name.

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/HtmlDOM/HtmlHandlerTypes.h"

#include <QRect>

class CHtmlCtrl;
class CHtmlElement;
class QWidget;

class CWindowParser : public CPageParser
{
public:
    static CParser *Create();

    CWindowParser();
    ~CWindowParser() override;

    // Looked up each time: the registry may be released while parsers still live.
    const CParserTypeRecord *GetParserType() override { return FindParserType(parsertype::kWindowParser); }
    std::int32_t ExecSystemOperation(CBase *caller, std::int32_t operation, CExtendData *callParameters,
                                     CExtendData *statement, CExtendData *flowParameters,
                                     CExtendData *localVariables) override;

    // The control list (WindowParserControls.cpp).
    // By ID (flag nonzero) or by external name (flag zero, then by ID for callers that pass an ID);
    // borrowed; null for an empty name.
    CBase *FindControl(const std::string &nameOrID, int flag) override;
    CHtmlCtrl *FindHtmlCtrl(const std::string &nameOrID, int byID);
    // The factory's control for the format, appended; null (the factory's text in the error text) when none.
    CHtmlCtrl *CreateControl(CExtendData *format);
    CHtmlCtrl *CreateControlOnElement(CHtmlElement &element, std::int32_t type);
    bool KeepsControls() const override { return true; }
    // Replaces a control of the same ID in place, else appends; the control's parser becomes this window.
    void AddControl(CHtmlCtrl *control) override;
    void RemoveControl(const std::string &ctrlID) override;
    int GetControlCount() const { return static_cast<int>(m_controls.size()); }
    CHtmlCtrl *GetControlAt(int index) const;
    // The control of the page's focused element or of its nearest ancestor that is one; null for none.
    CHtmlCtrl *GetActiveControl();
    // 0: every control shows its data source again; nonzero: the expression-defined parameters and record
    // fields are evaluated again.
    void UpdateControls(int flag);
    void GetControlBindingValue(const std::string &ctrlID, std::string &text);
    void SetControlBindingText(const std::string &ctrlID, const std::string &text);
    // Binds a handler of the host class to an event of the control's element; nothing without the control.
    void AttachControlEvent(const std::string &ctrlID, const std::string &eventName, CBase *target,
                            HtmlEventHandler handler);
    void MapControlMessage(const std::string &ctrlID, CBase *target, std::int32_t message,
                           ControlMessageHandler handler);
    // The next control after the active one that takes the focus by Tab, wrapping round; null for none.
    virtual CHtmlCtrl *GetNextTabCtrl();

    // Start-up creates the controls.
    void InitParameters() override;

    // Routing to the controls (WindowParserEvents.cpp).
    // The window's own letter, then every control's own status, then the plain elements the format
    // describes: -1 when a control's status failed.
    std::int32_t SetStatusFlag(char status) override;
    char GetStatusFlag() const { return m_statusFlag; }
    virtual std::int32_t Refresh(CBase *context);
    std::int32_t Refresh() override { return Refresh(nullptr); }
    void OnDataChanged(std::int32_t kind, CParser *source, CBase *other, CExtendData *changed) override;
    std::int32_t OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override;
    std::int32_t OnRecordInserted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override;
    std::int32_t OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override;
    std::int32_t NotifyParentOfOutputs(CParser *source, CBase *other, CExtendData *parameterChanges,
                                       CExtendData *recordChanges, CExtendData *changed, CTransaction *transaction,
                                       std::int32_t kind) override;
    int ProcessHotKeys(const unsigned char keyState[256]) override;
    void Destroy() override;
    // The desktop again, then a refresh: 0, or -1 when the desktop could not be taken.
    std::int32_t ChangeDesktop(const std::string &desktopID);

    // Control data and properties in expressions, outputs, assignments and statements (WindowParserAccess.cpp).
    std::int32_t CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, std::string &text,
                                    std::int32_t &valueType, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    std::int32_t CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                CExtendData *flowParameters, CExtendData *localVariables) override;
    std::int32_t SetOutputParameter(char targetKind, CExtendData *outputParameter, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    CBase *GetObjectProperty(const std::string &name) override;
    std::int32_t ExecuteAssignment(CBase *caller, char targetKind, const std::string &valueText,
                                   std::int32_t statementNumber, CExtendData *flow, CExtendData *flowParameters,
                                   CExtendData *localVariables) override;
    std::int32_t ExecuteControlMethodStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                               CExtendData *flowParameters, CExtendData *localVariables,
                                               std::int32_t flag, CBase *runningFlow) override;
    std::int32_t ExecuteControlOperationStatement(CBase *caller, std::int32_t statementNumber, CExtendData *flow,
                                                  CExtendData *flowParameters, CExtendData *localVariables) override;

    // The page's HTML functions by name, else the parser's system functions (HtmlFunctions.cpp).
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    // The names of the HTML functions in compare order.
    static const std::vector<std::string> &HtmlFunctionNames();

protected:
    std::int32_t CallControlStatement(CBase *caller, CHtmlCtrl *control, const std::string &ctrlID,
                                      std::int32_t statementNumber, CExtendData *statement, CExtendData *callParameters,
                                      CExtendData *flowParameters, CExtendData *localVariables, CBase *runningFlow);
    std::int32_t CallControlServerPage(std::int32_t statementNumber, CExtendData *statement,
                                       CExtendData *callParameters, CExtendData *flowParameters,
                                       CExtendData *localVariables);
    void WriteFlowTrace(const std::string &source, const std::string &option, const std::string &explanation, int line);

private:
    // A step progress control becomes the parser's progress display.
    void TakeProgressControl(CHtmlCtrl *control);
    std::int32_t RunHtmlFunction(std::size_t index, CExtendData *callRecord, CExtendData *flowParameters,
                                 CExtendData *localVariables);
    int IndexOfControl(const CHtmlCtrl *control) const;
    template <class Call> std::int32_t ForEachControl(Call call);

    std::vector<RefPtr<CHtmlCtrl>> m_controls;
    char m_statusFlag = 'W';
};

// The column set-up page of a data grid (ColumnSetup.cpp): its list shows the grid's header columns in the
// configured order with their visibility, a column moves up on request, and the order and visibility go
// back into the grid's control format.
class CColumnSetupParser : public CWindowParser
{
public:
    static CParser *Create();
    const CParserTypeRecord *GetParserType() override { return FindParserType(parsertype::kColumnSetupParser); }

    // The id of the page's column list.
    static const char *const kColumnListID;

    void InitParameters() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    // 0 done (also when the first column stays where it is), -1 without list or selected item.
    std::int32_t MoveUpColumn();
    // 0 done, -1 without list, grid or grid format.
    std::int32_t SaveDDSetup();
};

// A window parser with a browser window of its own (FormatViewParser.cpp): it loads a control format from
// an address, sends a browser to the format's display page and starts from that page once it is loaded.
class CFormatViewParser : public CWindowParser
{
public:
    static CParser *Create();
    const CParserTypeRecord *GetParserType() override { return FindParserType(parsertype::kFormatViewParser); }

    CFormatViewParser();
    ~CFormatViewParser() override;

    // The owned browser window, a child of the parent; -1 (and nothing made) when there is one already.
    int CreateBrowserWindow(QWidget *parent, const QRect &rectangle);
    // 0 when the format was loaded and a browser sent to its display page; -1 with the reason otherwise.
    std::int32_t LoadFormat(const std::string &formatURL, CHtmlWnd *browser);
    void MoveBrowserWindow(const QRect &rectangle);
    CHtmlWnd *GetBrowserWindow() const;
    // The page of the window becomes the displayed document and the parser starts from it; the data is the
    // parser's handle.
    static void OnBrowserDocumentComplete(CHtmlWnd *window, const std::string &url, void *parser);

private:
    QPointer<CHtmlWnd> m_browser;
    // A browser the caller owns, told to call this parser back.
    QPointer<CHtmlWnd> m_lentBrowser;
};

// Registers the window, column-setup and format-view parser classes (once per process).
void RegisterWindowParserClasses();
