#pragma once

// What the parser and program flows ask of a control that shows another page with a parser of its own
// (a sub-window). The browser side implements it; the lower layers reach it by casting a control they
// found by name.

#include <cstdint>
#include <string>

class CExtendData;
class CParser;

class ISubWindowTarget
{
public:
    // The parser of the page shown (borrowed), or null before it has attached.
    virtual CParser *GetSubParser() = 0;
    // Shows another address with these parameters (ParameterSection children, copied); the page's parser
    // attaches again when it starts.
    virtual std::int32_t Navigate(const std::string &address, CExtendData *parameters) = 0;
    // The shown page's parser has started and names this control as its sub-window: the control takes it
    // and hands it its parameters. 1 when that started the parser again with them, 0 when it did not, -1
    // when the control does not take it.
    virtual std::int32_t AttachStartingParser(CParser *child) = 0;

protected:
    ~ISubWindowTarget() = default;
};
