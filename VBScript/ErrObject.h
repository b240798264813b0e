/*
 * Declares the object that holds one error's fields. Native code fills them through Set and Clear,
 * a script through FindMember and Invoke, and a number of 0 is the cleared state.
 */
#pragma once

// The Err object: the last trapped run-time error, and Raise.

#include "VBScript/Value.h"

namespace vbs
{

// Named only as a constructor parameter, so a declaration is enough.
class Interpreter;

class ErrObject : public Object
{
public:
    explicit ErrObject(Interpreter &) {}
    std::u16string ClassName() const override { return u"ErrObject"; }
    int FindMember(std::u16string_view lowerName) override;
    Value Invoke(int member, int kind, std::span<Value> arguments) override;

    void Set(int number, std::u16string description, std::u16string source);
    void Clear();
    int Number() const { return m_number; }

private:
    int m_number = 0;
    std::u16string m_description;
    std::u16string m_source;
    std::u16string m_helpFile;
    int m_helpContext = 0;
};

} // namespace vbs
