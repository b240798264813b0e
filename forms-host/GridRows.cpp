/*
 * Finds the edited rows of a grid page and saves them one after another. Both entry points first
 * commit the selected item, then walk the items gathered by ListedItems and let IsEdited pick the
 * ones that matter. When saving, a row passes the dictionary's field rules before its own Save is
 * called, and either step can supply the reason it is reported as refused. A refusal doesn't end
 * the loop, so later rows still get their turn.
 */
#include "forms-host/GridRows.h"

#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "forms-host/FieldRules.h"

#include <QTextCodec>

#include <vector>

namespace
{
QString FromSystem(const std::string &gbk)
{
    return QTextCodec::codecForName("GBK")->toUnicode(gbk.data(), static_cast<int>(gbk.size()));
}

// The grid's row items in page order, held while they are saved (the window paints and runs its timers
// while the server answers); a row without one is passed over.
std::vector<RefPtr<CHtmlDataGridItem>> ListedItems(CHtmlDataGridCtrl &grid)
{
    std::vector<RefPtr<CHtmlDataGridItem>> items;
    const int count = grid.GetItemCount();
    for (int position = 0; position < count; ++position)
    {
        // This temporary item only serves to read the row's element ID; the item kept is the one
        // the grid itself finds under that ID.
        RefPtr<CHtmlDataGridItem> row = MakeRef<CHtmlDataGridItem>();
        std::string id;
        if (grid.GetRowItem(position, row.Get()) != 0 || row->GetElement().GetID(id) != 0)
        {
            // The empty place keeps indexes equal to page positions, which SaveEditedRows needs
            // for its row numbers. FindItem's result may be null as well, so callers test each
            // entry.
            items.push_back(nullptr);
            continue;
        }
        items.push_back(KeepRef(grid.FindItem(id)));
    }
    return items;
}

// A row whose newFlag attribute is "1" counts even when IsModified doesn't answer 1, provided that
// it has an unedited copy.
bool IsEdited(CHtmlDataGridItem &item)
{
    std::string newFlag;
    return item.IsModified() == 1 || (item.GetElement().GetAttributeValue("newFlag", newFlag) == 0 && newFlag == "1" &&
                                      item.HasUneditedCopy());
}

// Null when the grid has no parser or no field list, or the list names no dictionary; rows then go
// to Save without the rule check.
CDataDict *RecordsDictionary(CHtmlDataGridCtrl &grid)
{
    CParser *parser = grid.GetParser();
    CRecordSet3 *records = grid.GetRecordSet();
    CFieldInfoList *fields = records != nullptr ? records->GetFieldInfoList() : nullptr;
    if (parser == nullptr || fields == nullptr || fields->GetDictionaryId().empty())
        return nullptr;
    return parser->GetDataDict(fields->GetDictionaryId(), 0);
}
} // namespace

bool HasEditedRows(CHtmlDataGridCtrl &grid)
{
    grid.CommitSelectedItem();
    for (const RefPtr<CHtmlDataGridItem> &item : ListedItems(grid))
        if (item && IsEdited(*item))
            return true;
    return false;
}

EditedRowsSaved SaveEditedRows(CHtmlDataGridCtrl &grid)
{
    EditedRowsSaved outcome;
    const RefPtr<CHtmlDataGridCtrl> keepGrid = KeepRef(&grid);
    grid.CommitSelectedItem();
    CDataDict *dictionary = RecordsDictionary(grid);
    // The number the row-number column shows for the first row of the page.
    const int firstNumber = grid.GetPageNo() * grid.GetPageSize() + 1;
    const std::vector<RefPtr<CHtmlDataGridItem>> items = ListedItems(grid);
    // Skipped rows still advance the position: on page index 2 with 20 rows a page, firstNumber is
    // 41 and position 3 is reported as row 44.
    for (std::size_t position = 0; position < items.size(); ++position)
    {
        CHtmlDataGridItem *item = items[position].Get();
        if (item == nullptr || !IsEdited(*item))
            continue;
        QString refused;
        // The first callback reads a field and answers false for one the record lacks; the second
        // writes a value back into the row, which can change whether the row still counts as
        // edited.
        if (dictionary != nullptr)
            refused = FirstBrokenFieldRule(
                *dictionary,
                [item](const std::string &field, std::string &value) {
                    CRecord3 *record = item->GetRecord();
                    if (record == nullptr || record->GetFieldIndex(field) < 0)
                        return false;
                    // A null field answers no value.
                    item->GetFieldValue(field, value);
                    return true;
                },
                [item](const std::string &field, const std::string &value) { item->SetFieldValue(field, value); });
        // Blanks typed around the value it had: the row holds no change any more.
        if (refused.isEmpty() && !IsEdited(*item))
        {
            item->UpdateStatusCol();
            continue;
        }
        if (refused.isEmpty() && item->Save() != 0)
            refused = FromSystem(item->GetErrorMessage());
        item->UpdateStatusCol();
        if (refused.isEmpty())
            ++outcome.saved;
        else
            outcome.refused.push_back({firstNumber + static_cast<int>(position), refused});
    }
    return outcome;
}
