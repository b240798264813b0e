#pragma once

// The data grid (type 180): one page of the records of a table query shown in the details table of
// designer HTML, paged through the paging bar, with a selected row, edit controls laid over its cells and
// the row items (CHtmlDataGridItem) that couple each data row to its record. Pages are fetched on a data
// thread of the parser; every load carries a sequence number and a reply to an older load is dropped.

#include "BaseLib/Core/NamedItem.h"
#include "BaseLib/HtmlCtrl/DataGridQuery.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlItemStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"
#include "BaseLib/HttpClient/Record3.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CExtendDataCollection;
class CHtmlDataGridItem;
class CServerPageJob;
class CSqlSelect;
class CDataDict;
struct ScriptMethodCall;

class CHtmlDataGridCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 180;
    // Messages of the grid's message map.
    static constexpr std::int32_t kItemClickMessage = 52401;
    static constexpr std::int32_t kSelChangingMessage = 52402;
    static constexpr std::int32_t kSelChangedMessage = 52403;
    static constexpr std::int32_t kDblClickMessage = 52405;
    // Methods by number.
    static constexpr std::int32_t kNextPage = 52401;
    static constexpr std::int32_t kPreviousPage = 52402;
    static constexpr std::int32_t kFirstPage = 52403;
    static constexpr std::int32_t kLastPage = 52404;
    static constexpr std::int32_t kGoToPage = 52405;
    static constexpr std::int32_t kReloadPage = 52406;
    static constexpr std::int32_t kDeleteSelectedWithData = 52407;
    static constexpr std::int32_t kSelectMatching = 52408;
    // Operation (also a transaction's commit operation): load the first page.
    static constexpr std::int32_t kLoadFirstPage = 52401;
    // Kinds of inner controls of the paging bar.
    enum InnerKind
    {
        kFirstButton = 1,
        kPreviousButton = 2,
        kNextButton = 3,
        kLastButton = 4,
        kRecordCountDisplay = 5,
        kPageSizeInput = 6,
        kPageNumberDisplay = 7,
        kPageCountDisplay = 8,
        kPageNumberInput = 10,
        kGoToButton = 11,
    };
    // Column kinds.
    enum ColumnKind
    {
        kDataColumn = 1,
        kLinkColumn = 2,
        kGroupColumn = 3,
        kCheckBoxColumn = 4,
        kImageColumn = 5,
        kStatusColumn = 6,
        kRowNumberColumn = 7,
    };
    static const char *const kWaitingCellID;
    static const char *const kWaitingText;
    static const char *const kRowIDPrefix;

    static void RegisterCtrlType();

    CHtmlDataGridCtrl();
    ~CHtmlDataGridCtrl() override;

    // Control base.
    std::int32_t OnCreate() override;
    std::int32_t InitAfterCreate() override;
    void OnClick(CHtmlEventObj *event, CBase *extra) override;
    void OnDblClick(CHtmlEventObj *event, CBase *extra) override;
    std::int32_t GetCtrlType() override;
    std::int32_t DetachAllEvents() override;
    std::int32_t ProcessHotKeys(const unsigned char keyState[256]) override;
    std::int32_t Refresh(CBase *) override { return Success; }
    // The grid's element holds its header, rows and pager: a value set on the grid leaves them be.
    std::int32_t UpdateDisplay() override { return Success; }
    std::int32_t ApplyCustomSettings() override { return ApplyClientSection(); }
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    CBase *GetObjectProperty(const std::string &name) override;
    std::int32_t CallMethodByID(CBase *caller, std::int32_t methodID, CExtendData *parameters,
                                CExtendData *callParameters, CExtendData *localVariables) override;
    std::int32_t GetSectionObject(std::int32_t sectionID, CBase *&object, CExtendData *parameters) override;
    std::int32_t GetItemData(std::int32_t itemID, RefPtr<CExtendData> &value, CExtendData *parameters) override;
    std::int32_t OnRecordUpdated(std::int32_t kind, CBase *source, CBase *second, CExtendData *event) override;
    std::int32_t OnRecordInserted(std::int32_t kind, CBase *source, CBase *second, CExtendData *event) override;
    std::int32_t OnRecordDeleted(std::int32_t kind, CBase *source, CBase *second, CExtendData *event) override;
    std::int32_t OnDataChanged(std::int32_t kind, CBase *source, CBase *second, CExtendData *data) override;
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;
    // 1 when the data condition built now differs from the one of the last load.
    std::int32_t IsDataConditionChanged();

    // Operations derived grids may replace.
    // The column sections in header-cell order; places without a column hold null. Borrowed from the format.
    virtual void GetColumns(std::vector<CExtendData *> &columns);
    virtual void OnDataLoaded(CServerPageJob *job);
    // The column's edit control (no reference added), or null.
    virtual CHtmlCtrl *GetColumnEditCtrl(int column);
    virtual std::int32_t SelectRow(CHtmlElement &row);

    // Parts and columns.
    int GetPartElement(const std::string &name, CHtmlElement &element);
    int GetHeaderRow(CHtmlElement &row);
    int GetDetailsTable(CHtmlTable &table);
    int GetHeaderRowIndex(int &index);
    int GetColumnCount(int &count);
    int SetColumnEditCtrl(int column, const std::string &id);
    void GetInnerControlIDs(int kind, std::vector<std::string> &ids);
    // Borrowed from the format; null when none.
    CExtendData *FindInnerControlFormat(const std::string &areaName, const std::string &ctrlID);

    // Page arithmetic and settings.
    int GetPageNo();
    int GetTotalRecordCount();
    int GetPageSize();
    int GetPageCount();
    int GetSavedPageSize(int &size);
    int ReadPageSizeSetting(std::string &text);
    // The user's settings of this grid; -1 when the ids cannot name a settings key.
    int ReadSetting(const char *name, std::string &text);
    int WriteSetting(const char *name, const std::string &text);

    // Loading: 0 started, -1 no query (error text set where known).
    std::int32_t LoadData(int page, CExtendData *followUpFlow);
    void UpdatePager();
    std::uint64_t GetLoadSequence() const { return m_loadSequence; }
    // Told when a page load ends: with an empty text once its rows are shown, else with the reason.
    using LoadListener = std::function<void(const std::string &error)>;
    void SetLoadListener(LoadListener listener) { m_loadListener = std::move(listener); }

    // Asked before the user's paging (the pager's buttons, a page size or page number confirmed with
    // Enter, the client-paging box) or a reload (the header menu's 刷新, 排序 and 列设置) drops the shown page
    // with its edits; it is told the action (GBK), and false keeps the page as it is.
    using PageLeaveGuard = std::function<bool(const std::string &action)>;
    void SetPageLeaveGuard(PageLeaveGuard guard) { m_pageLeaveGuard = std::move(guard); }

    // Rows.
    int GetSelectedIndex();
    void SetSelectedIndex(int index);
    int GetSelectedRow(CHtmlElement &row);
    int FillSelectedItem(CHtmlDataGridItem *item);
    int GetRowItem(int position, CHtmlDataGridItem *item);
    // Answers the new row item (owned by the row-item list), or null.
    CHtmlDataGridItem *InsertRecordItem(int position, CRecord3 *record);
    // The row's item in the row-item list becomes this one (a row of a grid subclass that draws its rows
    // from other data); false when the list holds no item of the row.
    bool ReplaceRowItem(const std::string &rowID, CHtmlDataGridItem *item);
    // Appends a row with its item for each page record from the first on, all written into the page at
    // once; answers how many were appended.
    int AppendRecordItems(int first);
    int RemoveAllItems();
    int GetItemCount();
    // No reference added; null without a selection or an item of the selected row.
    CHtmlDataGridItem *FindSelectedItem();
    // No reference added.
    CHtmlDataGridItem *FindItem(const std::string &rowID);
    int SelectRowByIndex(int index);
    void RestyleRows();
    CRecordSet3 *GetRecordSet() { return m_records.Get(); }
    CSqlSelect *GetQueryBuilder() { return m_query.Builder(); }
    CDataDict *GetDataDict();
    const std::string &GetQueryText() const { return m_query.SentText(); }
    const std::string &GetConditionText() const { return m_query.Condition(); }
    std::string GetTableName();

    // Styles.
    CHtmlItemStyle *GetNormalItemStyle() { return m_normalStyle.Get(); }
    CHtmlItemStyle *GetAlternatingItemStyle() { return m_alternatingStyle.Get(); }
    CHtmlItemStyle *GetSelectedItemStyle() { return m_selectedStyle.Get(); }
    CHtmlItemStyle *GetColumnNormalStyle(int column);
    CHtmlItemStyle *GetColumnAlternatingStyle(int column);
    CHtmlItemStyle *GetColumnSelectedStyle(int column);
    CShowSwitch *GetColumnShowSwitch(int column);

    // Editing the selected row and moving between rows.
    CHtmlCtrl *GetFocusedEditCtrl(int &column);
    CHtmlCtrl *GetNextEditCtrl(int column, int &found);
    CHtmlCtrl *GetPrevEditCtrl(int column, int &found);
    void ShowEditCtrls(int show);
    void PlaceEditCtrls(CHtmlElement &row, CHtmlDataGridItem *item);
    // Lays the column edit controls over the row's cells as they are now, showing them when asked.
    void FitEditCtrlsToRow(CHtmlDataGridItem *item, bool show);
    // 0 taken (or nothing to take), -1 refused by the flow of "onSelectedItemEdited".
    std::int32_t CommitSelectedItem();
    std::int32_t SelectNextItem();
    std::int32_t SelectPrevItem();
    std::int32_t SelectFirstItem();
    std::int32_t SelectLastItem();

    // Header menu, column settings, check boxes and client paging.
    std::int32_t ApplyClientSection();
    // True when the user's column settings hide the column at that header position.
    bool IsColumnHidden(int column) const;
    // The column settings dialog: 0 confirmed (the choice is saved, applied and the page reloaded), 2 not.
    std::int32_t OpenColumnSettings();
    // The sort dialog of the query: the load's answer when confirmed, -1 without a SELECT builder or when
    // the dialog cannot be shown, else the dialog's answer.
    std::int32_t OpenSortSettings();
    int FindCheckBoxColumn();
    void SetAllCheckBoxes(int flag);
    void OnHeaderCheckBoxClick(CHtmlEventObj *event, CBase *extra);
    void OnClientPageClick(CHtmlEventObj *event, CBase *extra);
    void OnGridKeyDown(CHtmlEventObj *event, CBase *extra);
    // Enter in the pager's page size or page number box applies it; false for any other element.
    bool OnPagerEnter(CHtmlEventObj *event);
    // The page size box: what the user typed, kept as the setting (confirmed with Enter, or used for a load);
    // the size in effect written back when the user cancelled. KeepTypedPageSize answers the typed number,
    // -1 when no box holds one.
    int KeepTypedPageSize();
    void ShowPageSizeInEffect();
    void OnGridResize(CHtmlEventObj *event, CBase *extra);
    void ShowOperateBottom();
    char GetLoadType() const { return m_loadType; }

private:
    friend class CHtmlDataGridItem;
    // The named script methods, chosen by InvokeMethod.
    std::int32_t ScriptSelectIndexItem(const ScriptMethodCall &call);
    std::int32_t ScriptSaveSelectedItem(const ScriptMethodCall &call);
    std::int32_t ScriptNotSupported(const ScriptMethodCall &call);
    std::int32_t ScriptTabNextEditCtrl(const ScriptMethodCall &call);
    std::int32_t ScriptTabPrevEditCtrl(const ScriptMethodCall &call);
    std::int32_t ScriptGetColCtrlsValue(const ScriptMethodCall &call);
    std::int32_t ScriptSelectNextItem(const ScriptMethodCall &call);
    std::int32_t ScriptSelectPrevItem(const ScriptMethodCall &call);
    std::int32_t ScriptSelectLastItem(const ScriptMethodCall &call);
    std::int32_t ScriptSelectFirstItem(const ScriptMethodCall &call);
    std::int32_t ScriptForeachItem(const ScriptMethodCall &call);
    std::int32_t ScriptAppendItem(const ScriptMethodCall &call);
    std::int32_t ScriptDeleteSelectedItem(const ScriptMethodCall &call);
    std::int32_t ScriptRefreshCurrentPage(const ScriptMethodCall &call);
    std::int32_t ScriptGetSQL(const ScriptMethodCall &call);
    std::int32_t ScriptSetupColumn(const ScriptMethodCall &call);
    std::int32_t ScriptSetupOrderFields(const ScriptMethodCall &call);
    void CreateColumnEditCtrl(int index, CExtendData *column);
    void SetupColumn(int index, CExtendData *column, bool frozenHeader);
    void AddWaitingRow(CHtmlTable &table);
    void ShowLoadError(CHtmlElement &waiting, const std::string &error);
    void RemoveDataRows();
    void ApplyRowClass(CHtmlElement &row, CHtmlItemStyle *style);
    bool HasColumnStyleExpressions();
    void RunColumnFlow(CExtendData *flow, CHtmlElement &row, CBase *caller);
    void HandleOperateClick(CHtmlElement &element, CHtmlEventObj *event);
    void HandleDetailsClick(const std::vector<std::string> &parts, CHtmlElement &row, CHtmlElement &element,
                            CHtmlEventObj *event);
    void PatchRecord(CExtendData *event);
    // Appends a page record with the field values, draws its row at the end and selects it.
    void AppendAndSelect(CExtendDataCollection &pairs);
    bool IsClientPagingOff();
    // The edit control of the column of the clicked cell (no reference added), or null.
    CHtmlCtrl *ClickedColumnEditCtrl(CHtmlElement &source);
    int FindRowIndex(CHtmlElement &row);
    void AddMenuItem(CExtendData *container, const char *caption, const char *method);
    void KeepSortFieldsAsUserSetting(CExtendData *queryFormat);
    // 1 with the condition the query has now (and its build result); 0 when the grid has none to compare.
    int BuildCurrentCondition(std::string &condition, std::int32_t &result);

    RefPtr<CHtmlItemStyle> m_normalStyle;
    RefPtr<CHtmlItemStyle> m_selectedStyle;
    RefPtr<CHtmlItemStyle> m_alternatingStyle;
    CNamedItemList m_columnNormalStyles;
    CNamedItemList m_columnAlternatingStyles;
    CNamedItemList m_columnSelectedStyles;
    CNamedItemList m_columnShowSwitches;
    CNamedItemList m_rowItems;
    CDataGridQuery m_query{*this};
    RefPtr<CRecordSet3> m_records;
    char m_loadType = 'A';
    std::string m_frozenHeader;
    std::uint64_t m_loadSequence = 0;
    LoadListener m_loadListener;
    PageLeaveGuard m_pageLeaveGuard;
    bool MayLeavePage(const char *action);
    // The shown page loaded again, its selected row kept.
    std::int32_t ReloadCurrentPage();
    // By header position: the columns the user's settings hide.
    std::vector<bool> m_hiddenColumns;
    // The header row, its table and the columns as last found: the designer's structure does not change
    // while the page shows, only the user's column settings move it (they drop what is kept).
    struct Layout
    {
        bool valid = false;
        CHtmlElement headerRow;
        CHtmlTable table;
        int headerIndex = -1;
        int columnCount = 0;
        bool columnsValid = false;
        std::vector<CExtendData *> columns;
        bool editIDsValid = false;
        std::vector<std::string> editIDs;
    };
    bool CacheLayout();
    void InvalidateLayout();
    Layout m_layout;
    // Edit controls the grid made itself, by element id.
    std::map<std::string, RefPtr<CHtmlCtrl>> m_ownEditCtrls;
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
