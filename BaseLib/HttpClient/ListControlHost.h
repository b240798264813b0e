#pragma once

// What the record and SELECT layer asks of the form object it works for: the ORDER BY list of an order
// section, and the notifications after a record was saved. Every page-side form object provides it;
// objects that do not are asked nothing.

#include <cstdint>
#include <string>

class CBase;
class CDataDict;
class CExtendData;

class CListControlHost
{
public:
    virtual ~CListControlHost() = default;

    // The ORDER BY list of an order section (23016); empty when there is nothing to order by; -1 when an
    // expression of it fails, with the message in the object's error text.
    virtual int BuildOrderByText(CExtendData *order, std::string &text, CDataDict *dictionary) = 0;
    // After a saved record changed values on the server (an update) or came back from it (an insert);
    // the change block is a section 20015 holding DataSourceProperty / TablePropertySection / RecordValue.
    virtual std::int32_t OnRecordUpdated(std::int32_t flag, CBase *control, CBase *source, CExtendData *changes) = 0;
    virtual std::int32_t OnRecordInserted(std::int32_t flag, CBase *control, CBase *source, CExtendData *changes) = 0;
};

// The owner's host interface, or null when the owner is not a page-side form object.
CListControlHost *FindListControlHost(CBase *owner);
