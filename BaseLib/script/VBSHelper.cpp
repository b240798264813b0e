/*
 * Gives scripts four read-only texts and one function through which they report a result. The
 * tables tell the base class which names exist and which method serves each; the getters answer
 * through AnswerText, and SetResult stores a code and a text in the helper, using CodeOf and
 * TextOf to read its arguments.
 */
#include "BaseLib/script/VBSHelper.h"

#include "Platform/CodePage.h"

namespace
{
// A null result is accepted: the call then delivers nothing and still reports success.
automation::HRESULT AnswerText(const std::string &text, automation::Variant *result)
{
    std::u16string wide;
    platform::AnsiToUtf16(text, wide);
    if (result)
        *result = automation::Variant::FromText(std::move(wide));
    return automation::S_OK;
}

// The value of a number or by-reference number argument; others count as 0.
std::int32_t CodeOf(const automation::Variant &argument)
{
    // Only a reference to a whole variant is followed; a by-reference number of another form falls
    // through to 0.
    const automation::Variant &value =
        argument.Type() == (automation::VT_BYREF | automation::VT_VARIANT) ? argument.Dereference() : argument;
    if (value.Type() == automation::VT_I2)
        return value.GetShort();
    if (value.Type() == automation::VT_I4)
        return value.GetLong();
    // Text is not parsed, so the string "5" counts as 0 here.
    return 0;
}

// The text of a number, text or by-reference argument; false for other types (the text stays).
bool TextOf(const automation::Variant &argument, std::string &text)
{
    const automation::Variant &value =
        argument.Type() == (automation::VT_BYREF | automation::VT_VARIANT) ? argument.Dereference() : argument;
    switch (value.Type())
    {
    case automation::VT_I2:
        text = std::to_string(value.GetShort());
        return true;
    case automation::VT_I4:
        text = std::to_string(value.GetLong());
        return true;
    case automation::VT_BSTR: {
        std::string ansi;
        platform::Utf16ToAnsi(value.GetText(), ansi);
        text = std::move(ansi);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

const CSHelper::ReadEntry *CVBSHelper::GetReadVariables()
{
    // The table is static, so the returned pointer stays valid. No length goes with it: the entry
    // with the empty name marks the end and must stay last.
    static const ReadEntry table[] = {
        {u"webSite", static_cast<ReadOperation>(&CVBSHelper::GetWebSite)},
        {u"userID", static_cast<ReadOperation>(&CVBSHelper::GetUserID)},
        {u"postIDs", static_cast<ReadOperation>(&CVBSHelper::GetPostIDs)},
        {u"departmentID", static_cast<ReadOperation>(&CVBSHelper::GetDepartmentID)},
        {u"", nullptr},
    };
    return table;
}

const CSHelper::WriteEntry *CVBSHelper::GetWriteVariables()
{
    // Holds just the end marker, so scripts can write none of the variables.
    static const WriteEntry table[] = {{u"", nullptr}};
    return table;
}

const CSHelper::FunctionEntry *CVBSHelper::GetFunctionTable()
{
    static const FunctionEntry table[] = {
        {u"SetResult", static_cast<FunctionOperation>(&CVBSHelper::SetResult)},
        {u"", nullptr},
    };
    return table;
}

automation::HRESULT CVBSHelper::GetWebSite(automation::Variant *result, automation::ExceptionInfo *)
{
    return AnswerText(m_webSite, result);
}

automation::HRESULT CVBSHelper::GetUserID(automation::Variant *result, automation::ExceptionInfo *)
{
    return AnswerText(m_userID, result);
}

automation::HRESULT CVBSHelper::GetPostIDs(automation::Variant *result, automation::ExceptionInfo *)
{
    return AnswerText(m_postIDs, result);
}

automation::HRESULT CVBSHelper::GetDepartmentID(automation::Variant *result, automation::ExceptionInfo *)
{
    return AnswerText(m_departmentID, result);
}

automation::HRESULT CVBSHelper::SetResult(unsigned count, automation::Variant *arguments, automation::Variant *,
                                          automation::ExceptionInfo *)
{
    // Arguments come last first: with two, index 1 is the code and index 0 the text. A single argument
    // is the code alone; nothing is read past the arguments given.
    if (count >= 2)
    {
        // For SetResult 5, "done" the array is {"done", 5}, giving code 5 and text "done".
        m_resultCode = CodeOf(arguments[1]);
        // The return value is not needed: an argument of another type leaves the earlier text in
        // place, as does a call with the code alone.
        TextOf(arguments[0], m_resultText);
    }
    else if (count == 1)
        m_resultCode = CodeOf(arguments[0]);
    return automation::S_OK;
}
