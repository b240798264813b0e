#pragma once

// What an object's expression-item calculator answers without work of its own: a constant, or the text of
// a local variable found by name. A flow that reads the same data items over and over asks the object once
// per item and reads them itself from then on; whenever that plain reading does not apply (the variable is
// missing, its value is no plain text) the calculator is called as before. An object describes an item
// only when the description gives exactly what its calculator would answer for it.

#include <cstdint>
#include <string>

class CExtendData;

class CPlainDataItems
{
public:
    struct Description
    {
        enum Kind : char
        {
            // Only the calculator can answer the item.
            Calculated,
            // The text, with the value type when setsType is true.
            Constant,
            // The value item's text of the local variable named text, when the variable has a value item that
            // reads as text and a value mode other than 'Q' and 'R'.
            LocalVariable
        };
        Kind kind = Calculated;
        std::string text;
        bool setsType = false;
        std::int32_t type = 0;
    };

    virtual Description DescribeDataItem(char sourceKind, CExtendData *dataItem) = 0;
    // Whether ExecuteAssignment stores to a local variable (target kind 'H') exactly as CBase does.
    virtual bool AssignsLocalVariablesPlainly() = 0;

protected:
    ~CPlainDataItems() = default;
};
