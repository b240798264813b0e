#pragma once

// The rows of the host's grid page a user edited: whether there are any, and saving all of them at once.
// Each edited row is checked against the data dictionary of the page's records before it is sent; a row
// that is refused or fails keeps its edits (and its mark), the others are saved regardless.

#include <QString>

class CHtmlDataGridCtrl;

// The pending input of the focused edit control is taken into the selected row first.
bool HasEditedRows(CHtmlDataGridCtrl &grid);

struct EditedRowsSaved
{
    int saved = 0;
    // The first row that was not saved: its number on the page (from 1) and why; 0 when every row was.
    int failedRow = 0;
    QString reason;
};
EditedRowsSaved SaveEditedRows(CHtmlDataGridCtrl &grid);
