#pragma once

// Stand-ins for the form side: a parser that only carries the user's settings, and an object whose data
// items are literals (the item's fieldName is its text; "!fail" fails with an error text).

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/Parser.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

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
    // The literal as a String item (stringData, 105).
    std::int32_t CalcExtendDataItem(char, CBase *, CExtendData *dataItem, CExtendData *&item, CExtendData *,
                                    CExtendData *) override
    {
        std::string literal;
        dataItem->GetString(3010, literal);
        if (literal == "!fail")
        {
            SetErrorMessage("数据项计算失败");
            return Failure;
        }
        CExtendData *made = new CExtendDataSimple();
        made->SetID(105);
        made->SetTextValue(literal);
        item = made;
        return Success;
    }
    // The object registered under the literal, with a reference for the caller.
    std::int32_t CalcObjectItem(char, CBase *, CExtendData *dataItem, CBase *&object, CExtendData *,
                                CExtendData *) override
    {
        std::string literal;
        dataItem->GetString(3010, literal);
        auto found = m_objects.find(literal);
        if (found == m_objects.end())
        {
            SetErrorMessage("没有对象-" + literal);
            return Failure;
        }
        object = found->second;
        object->AddRef();
        return Success;
    }
    // The literal's bytes.
    std::int32_t CalcBinaryItem(char, CBase *, CExtendData *dataItem, std::vector<unsigned char> &block, CExtendData *,
                                CExtendData *) override
    {
        std::string literal;
        dataItem->GetString(3010, literal);
        block.assign(literal.begin(), literal.end());
        return Success;
    }
    // Objects that data items name; the calculator holds none of them.
    void AddObject(const std::string &name, CBase *object) { m_objects[name] = object; }

private:
    std::map<std::string, CBase *> m_objects;
};

} // namespace testsupport
