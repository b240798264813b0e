/*
 * Computes the text of numbered system values and system functions for expression items. Both
 * entry points clear the text, read the number from the item's value field and choose the answer
 * in a switch. Values come from constants, the host, the clock, the registry or the object's
 * parser; functions first build their call parameters and then read them by position through
 * Parameter. Results are 0 or -1, and in CalcSystemFunction most refusals also set the object's
 * error message, while CalcSystemValue sets none itself.
 */
#include "BaseLib/HtmlDOM/HtmlSystemValues.h"

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/BaseFunctionNumber.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/TextCipher.h"
#include "Platform/Clock.h"

#include <unistd.h>

#include <cstdlib>

namespace
{
using htmlitem::kFieldValue;

constexpr char kSystemFolder[] = "/usr/lib";
constexpr char kProgramsFolder[] = "/opt";

// Takes the leading number and ignores what follows, so "12a" reads as 12, unlike IsNumber.
// Without a value field or a leading number it gives false and leaves number as it was.
bool ReadNumber(CExtendData *item, int &number)
{
    RefPtr<CExtendData> value = AdoptRef(item->FindChild(kFieldValue));
    if (!value)
        return false;
    std::string text;
    value->GetText(text);
    char *end = nullptr;
    const long read = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    number = static_cast<int>(read);
    return true;
}

std::string TwoDigits(int value)
{
    return value < 10 ? FormatText("0%d", value) : FormatText("%d", value);
}

// With a desktop ID the server's clock is used, so date and time follow the server and not this
// machine. If there is no ID or the server call fails, the local clock answers.
platform::LocalTime ClockOf(CParser &parser)
{
    if (!parser.GetDesktopID().empty())
    {
        auto client = MakeRef<CServerClient>(parser.GetDesktopRegKey(), parser.GetDesktopID());
        SYSTEMTIME server{};
        if (client->GetServerTime(server) == 0)
        {
            platform::LocalTime time;
            time.year = server.wYear;
            time.month = server.wMonth;
            time.day = server.wDay;
            time.hour = server.wHour;
            time.minute = server.wMinute;
            time.second = server.wSecond;
            time.millisecond = server.wMilliseconds;
            return time;
        }
    }
    return platform::CurrentLocalTime();
}

// The values are kept encrypted in the registry, under the key of the desktop's web site. An
// unreadable entry becomes an empty text that still goes through Decrypt, so the result code is
// always Decrypt's once a desktop exists.
std::int32_t UserValue(CParser &parser, const char *name, std::string &text)
{
    CDesktopInfo *desktop = parser.GetDesktopInfo();
    if (desktop == nullptr)
        return -1;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, desktop->GetWebSiteRegKey(), name, text) != 0)
        text.clear();
    return CTextCipher::Decrypt(text, 0, 1);
}

std::int32_t PostIDs(CParser &parser, bool quoted, std::string &text)
{
    CDesktopInfo *desktop = parser.GetDesktopInfo();
    if (desktop == nullptr)
        return -1;
    for (const std::string &post : desktop->GetPostIDs())
    {
        // The two forms differ in more than the quotes: the quoted one joins SQL literals with
        // ',', the plain one joins the bare IDs with '、'. An empty text marks the first entry,
        // which gets no separator.
        if (quoted)
            text = text.empty() ? SqlLiteral('C', post) : FormatText("%s,%s", text.c_str(), SqlLiteral('C', post).c_str());
        else
            text = text.empty() ? post : FormatText("%s、%s", text.c_str(), post.c_str());
    }
    return text.empty() ? -1 : 0;
}

// A parameter's text by position; false when it is missing.
bool Parameter(CExtendData *parameters, int position, std::string &text)
{
    text.clear();
    CExtendData *parameter = GetCallParameter(position, parameters);
    if (parameter == nullptr)
        return false;
    // FindChild's reference is adopted, so it is released on return; the pointer from
    // GetCallParameter is not released here.
    RefPtr<CExtendData> value = AdoptRef(parameter->FindChild(kFieldValue));
    if (value)
        value->GetText(text);
    // A parameter that exists without a value still counts as given, with an empty text. Callers
    // rely on this to tell an empty parameter from a missing one.
    return true;
}

// The whole text must be a decimal number: "12" is accepted, while "12a", "1.5" and an empty text
// are not. The number is set only on success.
bool IsNumber(const std::string &text, int &number)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const long read = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0')
        return false;
    number = static_cast<int>(read);
    return true;
}

// The characters are a set, not a suffix: "ab121" trimmed by "12" becomes "ab". The comparison
// goes byte by byte, and an empty set removes nothing.
void TrimEnd(std::string &text, const std::string &characters)
{
    while (!text.empty() && characters.find(text.back()) != std::string::npos)
        text.pop_back();
}

void TrimStart(std::string &text, const std::string &characters)
{
    std::string::size_type start = 0;
    while (start < text.size() && characters.find(text[start]) != std::string::npos)
        ++start;
    text.erase(0, start);
}
} // namespace

// Short years are completed by range: 5 becomes 2005, 15 becomes 2015 and 99 becomes 1999. From
// 100 on the year is written as it is, so 2020, 3, 5 gives "2020-03-05".
std::string FormatSystemDate(int year, int month, int day)
{
    const char *prefix = year < 10 ? "200" : year < 20 ? "20" : year < 100 ? "19" : "";
    return FormatText("%s%d-%s-%s", prefix, year, TwoDigits(month).c_str(), TwoDigits(day).c_str());
}

std::int32_t CalcSystemValue(CBase &object, CExtendData *item, std::string &text)
{
    text.clear();
    int number = -1;
    if (item == nullptr || !ReadNumber(item, number))
        return -1;
    // These values need no parser and are answered before it is fetched, so they also work for an
    // object without one.
    switch (number)
    {
    case 20:
        text = kSystemFolder;
        return 0;
    case 21:
        text = kProgramsFolder;
        return 0;
    case 261: {
        char name[261] = {};
        // One byte less than the buffer is offered, so the last zero stays in place and the name
        // is terminated even when it fills the space.
        if (::gethostname(name, sizeof name - 1) != 0)
            return -1;
        text = name;
        return 0;
    }
    default:
        break;
    }
    CParser *parser = object.GetParser();
    if (parser == nullptr)
        return -1;
    // The clock is read once for all parts of one value, so 11 cannot mix two moments. Separate
    // calls for 4 and 5 can, since each reads the clock again.
    if ((number >= 0 && number <= 7) || number == 10 || number == 11)
    {
        const platform::LocalTime time = ClockOf(*parser);
        switch (number)
        {
        case 0: text = FormatText("%d", time.year); return 0;
        case 1: text = TwoDigits(time.month); return 0;
        case 2: text = TwoDigits(time.day); return 0;
        // Hour, minute and second are not padded here, unlike month and day and unlike the
        // combined form in 11: at 08:07 value 4 gives "8".
        case 4: text = FormatText("%d", time.hour); return 0;
        case 5: text = FormatText("%d", time.minute); return 0;
        case 6: text = FormatText("%d", time.second); return 0;
        case 7: text = FormatText("%d", time.millisecond); return 0;
        case 10: text = FormatSystemDate(time.year, time.month, time.day); return 0;
        case 11:
            text = FormatSystemDate(time.year, time.month, time.day) + " " + TwoDigits(time.hour) + ":" +
                   TwoDigits(time.minute) + ":" + TwoDigits(time.second);
            return 0;
        // Number 3 passes the range test above but has no case, so it ends here.
        default: return -1;
        }
    }
    switch (number)
    {
    case 100: return UserValue(*parser, "empID", text);
    case 101: return UserValue(*parser, "empName", text);
    case 102: return UserValue(*parser, "userID", text);
    case 103: return UserValue(*parser, "userName", text);
    // An empty desktop ID counts as a failure, as does the empty registry key in 107, whereas 260
    // answers 0 even for an empty address.
    case 104: text = parser->GetDesktopID(); return text.empty() ? -1 : 0;
    case 105: return UserValue(*parser, "departmentID", text);
    case 106: return PostIDs(*parser, false, text);
    case 107: text = parser->GetDesktopRegKey(); return text.empty() ? -1 : 0;
    case 108: return UserValue(*parser, "publicUser", text);
    case 109: return PostIDs(*parser, true, text);
    case 230: text = FormatText("%d", CHandleTable::HandleOf(parser)); return 0;
    case 260: text = parser->GetSystemURL(); return 0;
    // Without a desktop the answer is an empty text with result 0, not a failure.
    case 262:
        if (CDesktopInfo *desktop = parser->GetDesktopInfo())
            text = desktop->GetWebSiteName();
        return 0;
    default: return -1;
    }
}

std::int32_t CalcSystemFunction(CBase &object, CBase *runningFlow, CExtendData *item, std::string &text,
                                CExtendData *flowParameters, CExtendData *localVariables)
{
    text.clear();
    int number = 0;
    // This test comes first because 0 is a real function number, so the initial value of number
    // could not show that the item had none.
    if (item == nullptr || !ReadNumber(item, number))
    {
        object.SetErrorMessage("没有提供要调用的系统函数号");
        return -1;
    }
    RefPtr<CExtendData> definitions = AdoptRef(item->FindChild(htmlitem::kParameterSection));
    std::int32_t error = 0;
    // Parameters are built before the number is looked at, so an error in them stops even a
    // function that takes none, such as 0. No message is set here for that case.
    RefPtr<CExtendData> parameters =
        AdoptRef(object.BuildCallParameters(definitions.Get(), flowParameters, localVariables, error, runningFlow));
    if (error != 0)
        return -1;
    // Sets the message and yields -1, so a case can refuse in one return statement.
    auto fail = [&object](const std::string &message) {
        object.SetErrorMessage(message);
        return -1;
    };
    std::string first;
    std::string second;
    std::string third;
    std::string fourth;
    switch (number)
    {
    case 0:
        text = CreateUniqueID();
        return 0;
    case 2: {
        CParser *parser = object.GetParser();
        if (parser == nullptr)
            return -1;
        auto client = MakeRef<CServerClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
        // The ID comes from the server, and on failure the client's own message is copied to the
        // object, since the client ends with this case.
        if (client->GenerateRUID(text) != 0)
            return fail(client->GetErrorMessage());
        return 0;
    }
    case 100:
    case 101:
    case 102: {
        const char *message = number == 100   ? "截断字符串尾部的系统函数必须提供两个参数"
                              : number == 101 ? "截断字符串首部的系统函数必须提供两个参数"
                                              : "截断字符串的系统函数必须提供两个参数";
        if (!Parameter(parameters.Get(), 0, first) || !Parameter(parameters.Get(), 1, second))
            return fail(message);
        text = first;
        // 100 trims the end, 101 the start and 102 both, so each condition excludes only the one
        // number that leaves its side alone. With "xxabxx" and "x" they give "xxab", "abxx" and
        // "ab".
        if (number != 101)
            TrimEnd(text, second);
        if (number != 100)
            TrimStart(text, second);
        return 0;
    }
    case 105:
        if (!Parameter(parameters.Get(), 0, first))
            return fail("获取字符串长度的系统函数必须提供字符串内容的参数");
        // Counts bytes, so a character of several bytes adds more than one; 107 uses the same unit
        // for its start and length.
        text = FormatText("%d", static_cast<int>(first.size()));
        return 0;
    case 106: {
        if (!Parameter(parameters.Get(), 0, first) || !Parameter(parameters.Get(), 1, second))
            return fail("设置小数位数必须提供两个参数");
        int decimals = 0;
        if (!IsNumber(second, decimals))
            return fail(FormatText("设置小数位数的第2个参数（%s）不是数值型参数", second.c_str()));
        text = first;
        SetDecimalPlaces(text, decimals);
        return 0;
    }
    case 107: {
        if (!Parameter(parameters.Get(), 0, first) || !Parameter(parameters.Get(), 1, second) ||
            !Parameter(parameters.Get(), 2, third))
            return fail("获取字符串一部分的系统函数必须提供三个参数");
        int start = 0;
        int count = 0;
        if (!IsNumber(second, start))
            return fail("获取字符串一部分的系统函数的第2个参数为要获取子串的开始位置，必须为数值型");
        if (!IsNumber(third, count))
            return fail("获取字符串一部分的系统函数的第3个参数为要获取子串的长度，必须为数值型");
        const int length = static_cast<int>(first.size());
        // Positions start at 0. A start outside the text, which includes any start in an empty
        // text, is no error but gives an empty result.
        if (start < 0 || start >= length)
            return 0;
        // A negative count, or one that reaches the end, takes the rest. For "abcdef" from 2, a
        // count of 3 gives "cde", while 4 reaches the length 6 and gives "cdef".
        if (count == -1 || count < 0 || start + count >= length)
            text = first.substr(static_cast<std::size_t>(start));
        else
            text = first.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
        return 0;
    }
    case 110:
    case 111: {
        const bool left = number == 110;
        const char *missing = left ? "右对齐字符串的系统函数必须提供四个参数" : "左对齐字符串的系统函数必须提供四个参数";
        if (!Parameter(parameters.Get(), 0, first) || !Parameter(parameters.Get(), 1, second) ||
            !Parameter(parameters.Get(), 2, third))
            return fail(missing);
        int width = 0;
        if (!IsNumber(second, width))
            return fail(left ? "右对齐字符串的系统函数的第2个参数为要达到的字符串长度，必须为数值型"
                             : "左对齐字符串的系统函数的第2个参数为要达到的字符串长度，必须为数值型");
        // The fill is a single byte, so a character encoded in several bytes is refused too. An
        // empty one is allowed and means a blank.
        if (third.size() > 1)
            return fail(left ? "右对齐字符串的系统函数的第3个参数为要填充的字符，必须为一个字符"
                             : "左对齐字符串的系统函数的第3个参数为要填充的字符，必须为一个字符");
        const char fill = third.empty() ? ' ' : third[0];
        // The fourth parameter may be missing or empty; then the side that is padded also sets the
        // cut letter, 'L' for 110 and 'R' for 111. Of a longer text only the first byte is used.
        char cut = left ? 'L' : 'R';
        if (Parameter(parameters.Get(), 3, fourth) && !fourth.empty())
            cut = fourth[0];
        text = first;
        if (left)
            PadTextLeft(text, width, fill, cut);
        else
            PadTextRight(text, width, fill, cut);
        return 0;
    }
    case 112:
        if (!Parameter(parameters.Get(), 0, first))
            return fail("GB2312编码函数必须提供源字符串参数");
        // The source is passed as a C string, so it ends at the first zero byte.
        UrlEncodeText(first.c_str(), text);
        return 0;
    case 120:
    case 121: {
        if (!Parameter(parameters.Get(), 0, first))
            return fail(number == 120 ? "加密字符串函数必须提供源字符串参数" : "解密字符串函数必须提供源字符串参数");
        text = first;
        // The cipher works on text in place, which is why the source is copied there first. A
        // failure becomes -1 without a message.
        const std::int32_t done = number == 120 ? CTextCipher::Encrypt(text, 0, 1) : CTextCipher::Decrypt(text, 0, 1);
        return done == 0 ? 0 : -1;
    }
    default:
        return fail(FormatText("不认识的系统函数（%d）", number));
    }
}
