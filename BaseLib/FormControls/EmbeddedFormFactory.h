#pragma once

// The parser of a form inside a form list, as its form control drives it, and the factory the control
// makes it with. The form parsers sit above the controls: the side that holds them registers the factory
// as a program starts.

#include <cstdint>

class CExtendData;
class CHtmlCtrl;
class CHtmlDocument;
class CHtmlEventObj;
class CHtmlFormCtrl;
class CParser;
class CRecord3;

class IEmbeddedFormParser
{
public:
    virtual ~IEmbeddedFormParser() = default;

    // Takes the item format (the form's own copy) and the page's document (null: none), takes the values
    // of its parameters that the list's query parser has (null: none), makes the form's controls and
    // shows the record (null: an empty form for a new record).
    virtual void LoadForm(CHtmlDocument *document, CExtendData *format, CParser *query, CRecord3 *record) = 0;
    // 0 when the form may be left: the active control stores its input, then a changed record is saved
    // or offered for saving as the format says; -1 when that save failed.
    virtual std::int32_t ConfirmLeaveForm() = 0;
    virtual CHtmlCtrl *GetFirstFocusControl() = 0;
    // Keys pressed inside the form's item.
    virtual void OnItemKeyDown(CHtmlEventObj *event) = 0;
    // The form control is going; the parser reaches it no more.
    virtual void DetachForm() = 0;
    virtual void Destroy() = 0;
};

// Makes the parser of the form with one reference for the caller; the parser also implements
// IEmbeddedFormParser.
using EmbeddedFormParserFactory = CParser *(*)(CHtmlFormCtrl *form);
// The factory before.
EmbeddedFormParserFactory SetEmbeddedFormParserFactory(EmbeddedFormParserFactory factory);
// Null while no factory is registered.
CParser *CreateEmbeddedFormParser(CHtmlFormCtrl *form);
