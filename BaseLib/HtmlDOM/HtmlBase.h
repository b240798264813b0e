#pragma once

// CHtmlBase, the base of every framework object that lives on a page: element wrappers, controls and
// parsers. It adds to CBase the host window, the event bindings made on page elements, the timers, the
// status letter and the operations that controls and parsers override.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/PlainDataItems.h"
#include "BaseLib/HtmlDOM/HtmlHandlerTypes.h"
#include "BaseLib/HttpClient/ListControlHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CHtmlElement;
class CHtmlEventObj;
class CHtmlTimer;
class QWidget;
class CNameValueList;

class CHtmlBase : public CBase, public CPlainDataItems, public CListControlHost
{
public:
    // A member operation of the object's class that handles an element event; a derived class passes
    // its own with static_cast<HtmlEventHandler>.
    using HtmlEventHandler = ::HtmlEventHandler;
    using HtmlEventCallback = ::HtmlEventCallback;

    // Status letters.
    static constexpr char kWritable = 'W';
    static constexpr char kVisible = 'V';
    static constexpr char kReadOnly = 'R';
    static constexpr char kHidden = 'H';
    static constexpr char kHiddenToo = 'I';

    // Operation that assigns an operand section's second child to its first.
    static constexpr std::int32_t kAssignSecondToFirst = 64901;

    CHtmlBase();
    ~CHtmlBase() override;

    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;

    // The data-item kinds every page object answers (HtmlExpressionItems.cpp); controls and parsers add
    // their own and pass the rest down here.
    std::int32_t CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, std::string &text,
                                    std::int32_t &valueType, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;
    std::int32_t CalcObjectItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CBase *&object,
                                CExtendData *flowParameters, CExtendData *localVariables) override;
    // Constants and plain local variables read as CalcExpressionItem reads them (HtmlPlainDataItems.cpp). A
    // class that answers those kinds itself, or assigns to local variables its own way, says so here too.
    Description DescribeDataItem(char sourceKind, CExtendData *dataItem) override;
    bool AssignsLocalVariablesPlainly() override;
    std::int32_t CalcBinaryItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                std::vector<unsigned char> &block, CExtendData *flowParameters,
                                CExtendData *localVariables) override;
    std::int32_t CalcExtendDataItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, CExtendData *&item,
                                    CExtendData *flowParameters, CExtendData *localVariables) override;

    // Query texts and change tests of list formats (HtmlQueryTexts.cpp).
    std::int32_t BuildOrderByText(CExtendData *queryFormat, std::string &text);
    // The record and SELECT layer's form of the same.
    int BuildOrderByText(CExtendData *order, std::string &text, CDataDict *dictionary) override;
    void CalcImageURL(CExtendData *formatElement, std::string &url);
    // 0 when the expression depends on one of the changes, -1 when not.
    std::int32_t ExpressionUsesChanges(CExtendData *expression, CExtendData *changedControls,
                                       CExtendData *changedFields, CExtendData *changedParameters);
    std::int32_t FilterUsesChanges(CExtendData *queryFormat, CExtendData *changedControls, CExtendData *changedFields,
                                   CExtendData *changedParameters);
    // Single tests of the same family: 0 when a data item of the section names the parameter (of kind 'D'
    // only), the control's data (a 'Q' or 'S' item of the control whose control data id, 50001-70000, or
    // section id, 70001-90000, is the data id), or, for the filter, when a filter value names the parameter.
    static std::int32_t ExpressionUsesParameter(CExtendData *section, char kind, const std::string &name);
    static std::int32_t ExpressionUsesControlData(CExtendData *section, const std::string &ctrlID,
                                                  std::int32_t dataID);
    static std::int32_t FilterUsesParameter(CExtendData *queryFormat, char kind, const std::string &name);
    // Evaluates the value expression of each filter condition into the condition's fieldValue: 0, or -1
    // when an evaluation fails (unless the condition's errorAction is set) or when the filter is itself an
    // expression, which has no values to compare.
    std::int32_t CalcFilterValues(CExtendData *filter);
    // Evaluates every nested section of that id (depth first) into the item of that id of the section that
    // holds it; after the first failure nothing more is written. 0, or the first failure's code.
    std::int32_t EvaluateNestedSections(CExtendData *section, std::int32_t itemID, std::int32_t sectionID);

    // The operations controls and parsers override; the defaults answer as the base object does.
    virtual std::int32_t DetachEvents();
    virtual std::int32_t ProcessEvent(const std::string &eventName, CExtendData *parameters);
    virtual std::int32_t Refresh(CBase *context);
    virtual std::int32_t ReportError(const std::string &message, const std::string &location, CExtendData *item);
    virtual CExtendData *GetStatusSection();
    virtual std::int32_t SetStatusFlag(char status);
    // The binding's number (for a later detach), or 0 when the element refused the event.
    virtual std::int32_t AttachEventHandler(CHtmlElement &element, const std::string &eventName,
                                            HtmlEventHandler handler, CBase *extra);
    virtual std::int32_t AttachEventCallback(CHtmlElement &element, const std::string &eventName,
                                             HtmlEventCallback callback, void *data);
    virtual std::int32_t CallMethodByID(CBase *caller, std::int32_t methodID, CExtendData *parameters,
                                        CExtendData *callParameters, CExtendData *localVariables);
    virtual std::int32_t ReservedHtmlHook(std::int32_t first, std::int32_t second, std::int32_t third,
                                          std::int32_t fourth);
    // Notices: a receiver that is itself the source or the second object ignores one unless the kind is 1.
    virtual std::int32_t OnDataChanged(std::int32_t kind, CBase *source, CBase *second, CExtendData *data);
    std::int32_t OnRecordUpdated(std::int32_t kind, CBase *source, CBase *second, CExtendData *data) override;
    std::int32_t OnRecordInserted(std::int32_t kind, CBase *source, CBase *second, CExtendData *data) override;
    virtual std::int32_t OnRecordDeleted(std::int32_t kind, CBase *source, CBase *second, CExtendData *data);
    // Objects answered by these have one reference for the caller.
    virtual std::int32_t GetSectionObjectToSet(std::int32_t sectionID, CBase *&object);
    virtual std::int32_t SetItemData(std::int32_t itemID, const std::string &value);
    virtual std::int32_t FindSectionObject(std::int32_t sectionID, CBase *&object);
    virtual std::int32_t GetSectionObject(std::int32_t sectionID, CBase *&object, CExtendData *parameters);
    virtual std::int32_t GetOwnItemData(std::int32_t itemID, RefPtr<CExtendData> &value);
    virtual std::int32_t GetItemData(std::int32_t itemID, RefPtr<CExtendData> &value, CExtendData *parameters);

    // Host window: a handle of the window that shows the object's page (0 for none).
    std::int32_t GetHostWindow() const { return m_hostWindow; }
    void SetHostWindow(std::int32_t window) { m_hostWindow = window; }
    CBaseArray &GetEventBindings() { return m_eventBindings; }
    // The top-level window that shows the object's page, or null: pop-ups of the object belong to it.
    virtual QWidget *GetPageWindow();

    // Status.
    char GetStatusFlag() const { return m_statusFlag; }
    char EvaluateStatusFlag(char defaultStatus);
    std::int32_t UpdateStatusFlag();
    char SelectStatusByPriority(CExtendData *statusSection, char defaultStatus);
    void CalcStatusFlag(CExtendData *formatElement, char &status, CExtendData *callParameters,
                        CExtendData *localVariables);

    std::int32_t CalcDataSourceText(CExtendData *dataSource, std::string &text);
    std::int32_t GetItemDataByPath(CExtendData *path, RefPtr<CExtendData> &value, CExtendData *parameters);
    std::int32_t SetItemDataByPath(CExtendData *path, const std::string &value);

    // Raises the event with the pairs as a ParameterSection into ProcessEvent.
    std::int32_t FireEvent(const std::string &eventName, CNameValueList *parameters);
    // That ParameterSection (one reference for the caller).
    static CExtendData *BuildEventParameters(CNameValueList *parameters);

    // Timers: a daily program flow. 0 when the timer runs, -1 with the message otherwise.
    std::int32_t SetTimer(CExtendData *definition);
    // Milliseconds to the next run; throws CThrow (-1, the message) for a definition that is not valid.
    std::int32_t CalcTimerInterval(CExtendData *definition);
    int GetTimerCount() const { return static_cast<int>(m_timers.size()); }

    // Alive while the object is: receivers of page events hold it weakly, so an event for an object that
    // is gone reaches nothing.
    std::weak_ptr<CHtmlBase *> GetLifeToken() const { return m_lifeToken; }

    // A named event from a toolbar page the object opened, with the event's parameter section (may be null);
    // objects without toolbar commands ignore it.
    virtual std::int32_t OnNamedEvent(const std::string &eventName, CExtendData *parameters)
    {
        (void)eventName;
        (void)parameters;
        return 0;
    }

private:
    std::int32_t m_hostWindow = 0;
    CBaseArray m_eventBindings;
    std::vector<std::unique_ptr<CHtmlTimer>> m_timers;
    char m_statusFlag = kWritable;
    std::shared_ptr<CHtmlBase *> m_lifeToken;
};
