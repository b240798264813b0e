#pragma once

// A script helper declares in three static tables which variables a script may read, which it may
// write and which functions it may call, makes one script-visible object per name, and serves every
// read, write and call that comes back to the table entry of that name.

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/Variant.h"

#include <string>
#include <vector>

class CCustomFunct;
class CCustomValue;

class CSHelper
{
public:
    using ReadOperation = automation::HRESULT (CSHelper::*)(automation::Variant *result,
                                                            automation::ExceptionInfo *exception);
    using WriteOperation = automation::HRESULT (CSHelper::*)(const automation::Variant &value,
                                                             automation::ExceptionInfo *exception);
    // Arguments come last script argument first.
    using FunctionOperation = automation::HRESULT (CSHelper::*)(unsigned count, automation::Variant *arguments,
                                                                automation::Variant *result,
                                                                automation::ExceptionInfo *exception);
    // Each table ends with an entry whose name is empty.
    struct ReadEntry
    {
        const char16_t *name;
        ReadOperation operation;
    };
    struct WriteEntry
    {
        const char16_t *name;
        WriteOperation operation;
    };
    struct FunctionEntry
    {
        const char16_t *name;
        FunctionOperation operation;
    };

    CSHelper() = default;
    virtual ~CSHelper();
    CSHelper(const CSHelper &) = delete;
    CSHelper &operator=(const CSHelper &) = delete;

    virtual const ReadEntry *GetReadVariables() { return nullptr; }
    virtual const WriteEntry *GetWriteVariables() { return nullptr; }
    virtual const FunctionEntry *GetFunctionTable() { return nullptr; }

    int CreateInternals();
    int ReleaseInternals();
    const std::vector<CCustomValue *> &GetValues() const { return m_variables; }
    const std::vector<CCustomFunct *> &GetFunctions() const { return m_functions; }

    automation::HRESULT InvokeFunction(const std::u16string &name, unsigned count, automation::Variant *arguments,
                                       automation::Variant *result, automation::ExceptionInfo *exception);
    automation::HRESULT GetValue(const std::u16string &name, automation::Variant *result,
                                 automation::ExceptionInfo *exception);
    automation::HRESULT PutValue(const std::u16string &name, const automation::Variant &value,
                                 automation::ExceptionInfo *exception);

private:
    std::vector<CCustomValue *> m_variables;
    std::vector<CCustomFunct *> m_functions;
};
