#pragma once

// The row item of a data grid (type 50150): one data row ("tr") coupled to one record of the grid's page.
// It draws the row's cells from the record and the grid's columns, takes the edit controls' values back
// into the cells and the record, styles the row, saves the record's changes (only the changed fields),
// tells whether it was edited and deletes the row, or the row with its record.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HttpClient/Record3.h"

#include <cstdint>
#include <string>
#include <vector>

class CHtmlDataGridCtrl;

class CHtmlDataGridItem : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50150;
    // Methods by number: remove the row; remove the row and delete its record.
    static constexpr std::int32_t kRemoveRow = 52451;
    static constexpr std::int32_t kRemoveRowAndRecord = 52452;
    // Item id through which expressions read the record's fields.
    static constexpr std::int32_t kFieldValueItem = 52451;
    enum Mode
    {
        kDisplayMode = 0,
        kEditMode = 1,
    };

    static void RegisterCtrlType();

    CHtmlDataGridItem();
    ~CHtmlDataGridItem() override;

    void SetGrid(CHtmlDataGridCtrl *grid);
    int AttachToRow(CHtmlElement &row, CHtmlDataGridCtrl *grid);
    void SetRecord(CRecord3 *record) { m_record = KeepRef(record); }
    CRecord3 *GetRecord() const { return m_record.Get(); }
    // Null once the grid has gone.
    CHtmlDataGridCtrl *GetGrid() const;

    int GetCell(int column, CHtmlElement &cell);
    int SetCellHtml(int column, const std::string &html);
    int SetCellText(int column, const std::string &text);
    int GetCellHtml(int column, std::string &html);
    int GetCellText(int column, std::string &text);
    int SetCellItemValue(int column, const std::string &value);
    int GetColumnValue(int column, std::string &text);
    int GetItemIndex(int &index);

    virtual std::int32_t SetFieldValue(const std::string &name, const std::string &value);
    virtual std::int32_t GetFieldValue(const std::string &name, std::string &value);
    // Writes an edited value: the first one takes the unedited copy first.
    std::int32_t WriteEditedValue(const std::string &name, const std::string &value);
    bool HasUneditedCopy() const { return m_unedited; }

    std::int32_t BuildRowHtml(CRecord3 *record, const std::vector<CExtendData *> &columns, int mode);
    // The markup of the row as it will be drawn at that position of the page, before it is in the page
    // (its record and row styles set); the grid writes many such rows into the page at once.
    std::string NewRowHtml(const std::string &id, int position, const std::vector<CExtendData *> &columns);
    std::int32_t UpdateStatusCol();
    std::int32_t Save();
    std::int32_t IsModified() override;
    int IsSelected();
    int IsAlternating();
    void InitRowStyles();
    std::int32_t ApplyRowStyle();

    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    std::int32_t Refresh(CBase *context) override;
    // After the row's own save: the values the server made or changed (a new key, defaults) are drawn.
    std::int32_t OnRecordUpdated(std::int32_t kind, CBase *source, CBase *second, CExtendData *data) override;
    std::int32_t OnRecordInserted(std::int32_t kind, CBase *source, CBase *second, CExtendData *data) override;
    std::int32_t CallMethodByID(CBase *caller, std::int32_t methodID, CExtendData *parameters,
                                CExtendData *callParameters, CExtendData *localVariables) override;
    std::int32_t GetItemData(std::int32_t itemID, RefPtr<CExtendData> &value, CExtendData *parameters) override;
    std::int32_t GetCtrlType() override;

protected:
    // One cell of the row in display mode; result is the data or link column's value result.
    std::string DisplayCellHtml(int column, CExtendData *section, std::int32_t &result);
    // The next number for the ids of the cells this kind of row draws.
    virtual int NextCellNumber();
    // False for rows that draw no status and no row-number cells.
    virtual bool DrawsRowStatus() const { return true; }

private:
    std::int32_t DeleteRecord();
    std::string CellsHtml(const std::vector<CExtendData *> &columns, std::int32_t &result);
    std::string StatusCellHtml();

    std::string m_normalStyle;
    std::string m_normalClass;
    std::string m_alternatingStyle;
    std::string m_alternatingClass;
    std::string m_selectedStyle;
    std::string m_selectedClass;
    // An item handed to a script may outlive its grid: the grid is named by its live-object handle.
    std::int32_t m_gridHandle = 0;
    // Shared with the grid's page records: an item handed out by reference outlives the page it came from.
    RefPtr<CRecord3> m_record;
    RefPtr<CRecord3> m_unedited;
    // While the row is drawn before it is in the page: the position it will take; -1 otherwise.
    int m_newPosition = -1;
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
