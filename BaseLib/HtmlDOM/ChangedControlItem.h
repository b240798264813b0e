#pragma once

// Whether a data item of an expression reads a changed control item: a changed-items entry (ctrlID and the
// changed item's name, with a RUID when one record of the control changed) against a data item of kind 'T'
// (the control's id and the name of what it reads).

class CExtendData;

bool ReadsChangedControlItem(CExtendData *dataItem, CExtendData *change);
