#pragma once

// The control types: every control class has a type number, registered once at start-up with its parent
// type and the function that makes a control of the class. The factory turns a control format, or an
// element and a type number, into a bound, created control.

#include <cstdint>
#include <string>

class CHtmlCtrl;
class CHtmlElement;
class CExtendData;
class CParser;

using HtmlCtrlCreator = CHtmlCtrl *(*)();

struct CHtmlCtrlTypeRecord
{
    std::int32_t type;
    std::int32_t parent;
    HtmlCtrlCreator creator;
};

// A second registration of a type keeps its record (pointers to it stay valid) and replaces parent and creator.
const CHtmlCtrlTypeRecord *RegisterCtrlType(std::int32_t type, std::int32_t parent, HtmlCtrlCreator creator);
const CHtmlCtrlTypeRecord *FindCtrlTypeRecord(std::int32_t type);

// How a control class registers: its own kCtrlType below the parent type, made by its default constructor.
template <class Ctrl> CHtmlCtrl *NewCtrlOfClass()
{
    return new Ctrl();
}
template <class Ctrl> const CHtmlCtrlTypeRecord *RegisterCtrlClass(std::int32_t parent)
{
    return RegisterCtrlType(Ctrl::kCtrlType, parent, &NewCtrlOfClass<Ctrl>);
}
// The type number of a class's record; -1 before the class registered.
inline std::int32_t RegisteredCtrlType(const CHtmlCtrlTypeRecord *record)
{
    return record != nullptr ? record->type : -1;
}

// 0 when the type is the ancestor or descends from it through registered records, else -1.
std::int32_t IsCtrlTypeKindOf(std::int32_t type, std::int32_t ancestor);

// A control for the format on the element of its ctrlID in the parser's displayed document, created and
// with one reference for the caller; null when the class makes none. Throws CThrow(-1, text) when the
// format names no control, an unknown type or no element the control accepts.
CHtmlCtrl *CreateCtrlFromFormat(CExtendData *format, CParser *parser);
// A control of the type on an existing element, with a format of its own; throws as above.
CHtmlCtrl *CreateCtrlOnElement(CHtmlElement &element, std::int32_t type, CParser *parser);

// The types of the basic controls: the plain control (20), the button (45), the edit (40), the
// drop-down list (63), the combo box (65) and the tree (100).
void RegisterBasicCtrlTypes();
