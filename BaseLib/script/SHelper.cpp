/*
 * Builds the script-visible objects from a helper's three tables and routes their calls back to
 * the table operations. CreateInternals makes and connects one object per distinct variable name
 * and one per function. Later calls arrive in InvokeFunction, GetValue or PutValue with the
 * object's lowered name, which is searched for in the table again. The two lists own the objects,
 * and ReleaseInternals deletes them, both at the end and when the setup fails halfway.
 */
#include "BaseLib/script/SHelper.h"

#include "BaseLib/script/CustomObjects.h"
#include "BaseLib/script/ExceptionRecord.h"
#include "BaseLib/script/ScriptComponents.h"
#include "Platform/AsciiCase.h"

#include <set>

namespace
{
// Both sides are lowered, so a table entry spelled GetCount matches the name getcount that its
// object holds.
bool SameName(const std::u16string &a, const char16_t *b)
{
    return platform::LowerAscii(a) == platform::LowerAscii(b);
}

const char *kCreateCaption = "CSHelper::CreateInternals()";
} // namespace

CSHelper::~CSHelper()
{
    ReleaseInternals();
}

// Deleting an object also disconnects it. The lists are emptied afterwards, so the destructor can
// call this again after a failed setup without deleting anything twice.
int CSHelper::ReleaseInternals()
{
    for (CCustomValue *value : m_variables)
        delete value;
    m_variables.clear();
    for (CCustomFunct *function : m_functions)
        delete function;
    m_functions.clear();
    return 1;
}

// Setup is all or nothing: a failure releases what was made so far and returns 0. The tables come
// from virtual methods, so call this on a fully constructed helper, not from a base constructor.
// It appends to both lists, so ReleaseInternals belongs before a repeated call.
int CSHelper::CreateInternals()
{
    // Comes first because the Create calls below look their components up in the registry.
    script::RegisterScriptComponents();
    const ReadEntry *reads = GetReadVariables();
    const WriteEntry *writes = GetWriteVariables();
    const FunctionEntry *functions = GetFunctionTable();
    std::set<std::u16string> readNames, writeNames, functionNames;

    auto addValue = [&](const std::u16string &name) {
        CCustomValue *value = CCustomValue::Create(this, name);
        if (!value)
            return false;
        // Stored before Advise, so that a value whose connection fails is already in the list and
        // gets deleted by ReleaseInternals.
        m_variables.push_back(value);
        if (!value->Advise())
        {
            script::ShowScriptFailure("pVariable->Advise()", kCreateCaption);
            return false;
        }
        return true;
    };

    // A null table, a null name or an empty name ends the loop, so a helper without readable
    // variables simply adds none here.
    for (const ReadEntry *entry = reads; entry && entry->name && *entry->name; ++entry)
    {
        std::u16string name = platform::LowerAscii(entry->name);
        // The names are already lowered, so Count and count in one table are duplicates and stop
        // the setup.
        if (!readNames.insert(name).second)
        {
            script::ShowScriptFailure("GetVariable Name Was Declared Twice", kCreateCaption);
            ReleaseInternals();
            return 0;
        }
        if (!addValue(name))
        {
            ReleaseInternals();
            return 0;
        }
    }
    for (const WriteEntry *entry = writes; entry && entry->name && *entry->name; ++entry)
    {
        std::u16string name = platform::LowerAscii(entry->name);
        if (!writeNames.insert(name).second)
        {
            script::ShowScriptFailure("PutVariable Name Was Declared Twice", kCreateCaption);
            ReleaseInternals();
            return 0;
        }
        // A variable that is both read and written shares one object. With reads A, B and writes
        // B, C the objects are a, b and c, and b serves both directions.
        if (readNames.count(name))
            continue;
        if (!addValue(name))
        {
            ReleaseInternals();
            return 0;
        }
    }
    for (const FunctionEntry *entry = functions; entry && entry->name && *entry->name; ++entry)
    {
        std::u16string name = platform::LowerAscii(entry->name);
        // Functions are checked only against each other; a name that is also a variable is not
        // refused here.
        if (!functionNames.insert(name).second)
        {
            script::ShowScriptFailure("Function Name Was Declared Twice", kCreateCaption);
            ReleaseInternals();
            return 0;
        }
        CCustomFunct *function = CCustomFunct::Create(this, name);
        if (!function)
        {
            ReleaseInternals();
            return 0;
        }
        // Listed before Advise for the same reason as the values: the failure branch then deletes
        // it too.
        m_functions.push_back(function);
        if (!function->Advise())
        {
            script::ShowScriptFailure("pFunction->Advise()", kCreateCaption);
            ReleaseInternals();
            return 0;
        }
    }
    return 1;
}

// Searches the table from the start on each call and returns the operation's own result unchanged.
// A missing table and an unknown name both give DISP_E_EXCEPTION, told apart by the message in the
// record.
automation::HRESULT CSHelper::InvokeFunction(const std::u16string &name, unsigned count, automation::Variant *arguments,
                                             automation::Variant *result, automation::ExceptionInfo *exception)
{
    const FunctionEntry *entry = GetFunctionTable();
    if (!entry)
        return script::FillExceptionRecord(exception, std::string("No Functions Defined"),
                                           std::string("CSHelper::InvokeFunction"));
    for (; entry->name && *entry->name; ++entry)
        if (SameName(name, entry->name))
            return (this->*entry->operation)(count, arguments, result, exception);
    return script::FillExceptionRecord(exception, std::string("No Function found with this name"),
                                       std::string("CSHelper::InvokeFunction"));
}

// Looks only in the read table, so reading a variable that is declared just for writing ends in
// the not-found exception, although its object exists.
automation::HRESULT CSHelper::GetValue(const std::u16string &name, automation::Variant *result,
                                       automation::ExceptionInfo *exception)
{
    const ReadEntry *entry = GetReadVariables();
    if (!entry)
        return script::FillExceptionRecord(exception, std::string("No Values Defined"), std::string("CSHelper::GetValue"));
    for (; entry->name && *entry->name; ++entry)
        if (SameName(name, entry->name))
            return (this->*entry->operation)(result, exception);
    return script::FillExceptionRecord(exception, std::string("No Value found with this name"),
                                       std::string("CSHelper::GetValue"));
}

// The counterpart for the write table: assigning to a variable that is only readable is reported
// as a name not found.
automation::HRESULT CSHelper::PutValue(const std::u16string &name, const automation::Variant &value,
                                       automation::ExceptionInfo *exception)
{
    const WriteEntry *entry = GetWriteVariables();
    if (!entry)
        return script::FillExceptionRecord(exception, std::string("No Values Defined"), std::string("CSHelper::PutValue"));
    for (; entry->name && *entry->name; ++entry)
        if (SameName(name, entry->name))
            return (this->*entry->operation)(value, exception);
    return script::FillExceptionRecord(exception, std::string("No Value found with this name"),
                                       std::string("CSHelper::PutValue"));
}
