#pragma once

// Base types of extend-data items (one byte): what kind of value an item id holds.

namespace BaseType
{
enum : unsigned char
{
    Char = 2,
    Int1 = 3,
    Int4 = 4,
    Real4 = 5,
    Real8 = 6,
    String = 7,
    Bool = 8,
    LongBinary = 9,
    Section = 60,
    BasePtr = 70,
    HtmlBasePtr = 71,
    Object = 80,
    XML = 81,
    Runtime = 99,
    Other = 100,
    Unknown = 101,
};
} // namespace BaseType
