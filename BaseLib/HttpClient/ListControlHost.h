#pragma once

// What the record and SELECT layer asks of the list control it works for: the ORDER BY list of an order
// section, and the notifications after a record was saved. The control framework's base class provides
// it; objects that do not are asked nothing.

#include <string>

class CBase;
class CDataDict;
class CExtendData;

class CListControlHost
{
public:
    virtual ~CListControlHost() = default;

    // The ORDER BY list of an order section (23016); empty when there is nothing to order by.
    virtual int BuildOrderByText(CExtendData *order, std::string &text, CDataDict *dictionary) = 0;
    // After a saved record changed values on the server (an update) or came back from it (an insert);
    // the change block is a section 20015 holding DataSourceProperty / TablePropertySection / RecordValue.
    virtual void OnRecordUpdated(int flag, CBase *control, CBase *source, CExtendData *changes) = 0;
    virtual void OnRecordInserted(int flag, CBase *control, CBase *source, CExtendData *changes) = 0;
};

// The owner's host interface, or null when the owner is not a list control.
CListControlHost *FindListControlHost(CBase *owner);
