#pragma once

// The rows of the host's grid page a user edited: whether there are any, and saving all of them at once.
// Each edited row is checked against the data dictionary of the page's records before it is sent; a row
// that is refused or fails keeps its edits (and its mark), the others are saved regardless. A value is
// saved as the check accepted it (without blanks around it).

#include <QString>

#include <vector>

class CHtmlDataGridCtrl;

// The pending input of the focused edit control is taken into the selected row first.
bool HasEditedRows(CHtmlDataGridCtrl &grid);

// A row that was not saved: its number as the grid's row-number column shows it (counted over the pages,
// from 1), and why.
struct RefusedRow
{
    int number = 0;
    QString reason;
};

struct EditedRowsSaved
{
    int saved = 0;
    // In page order; empty when every edited row was saved.
    std::vector<RefusedRow> refused;
};
EditedRowsSaved SaveEditedRows(CHtmlDataGridCtrl &grid);
