#pragma once

// Stand-ins for the form side: a parser that only carries the user's settings, and an object whose data
// items are literals (the item's fieldName is its text; "!fail" fails with an error text).

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"

#include <initializer_list>
#include <map>
#include <string>

namespace testsupport
{

class FakeParser : public CParser
{
public:
    FakeParser(std::initializer_list<std::string> posts, const std::string &userID = "u1")
    {
        m_desktop.GetPostIDs().assign(posts);
        m_desktop.SetUserID(userID);
    }
    CDesktopInfo *GetDesktopInfo() override { return &m_desktop; }

private:
    CDesktopInfo m_desktop;
};

// Field records by name, each holding only its type letter.
class FakeDataDict : public CDataDict
{
public:
    void AddField(const std::string &name, CExtendData *record) { m_records[name] = record; }
    CExtendData *FindFieldRecord(const std::string &name, int) override
    {
        auto found = m_records.find(name);
        return found == m_records.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, CExtendData *> m_records;
};

class LiteralCalculator : public CBase
{
public:
    std::int32_t CalcExpressionItem(char, CBase *, CExtendData *dataItem, std::string &text, std::int32_t &,
                                    CExtendData *, CExtendData *) override
    {
        std::string literal;
        dataItem->GetString(3010, literal);
        if (literal == "!fail")
        {
            SetErrorMessage("数据项计算失败");
            return Failure;
        }
        text = literal;
        return Success;
    }
};

} // namespace testsupport
