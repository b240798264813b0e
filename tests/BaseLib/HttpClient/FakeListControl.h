/*
 * Lets list and record code run without a real form. A test fills FakeDict objects, enters their
 * addresses in FakeListParser and scripts the dialog answer, then runs the code and reads what it
 * left in the public members. Loaders run on real threads, so JoinThreads has to come before a
 * test looks at their results. FakeListControl keeps its own copies of the changes it is told
 * about, which stay readable after the caller has dropped the originals.
 */
#pragma once

// Stand-ins for the form side of lists and records: a parser with dictionaries, a data thread and a
// scripted web dialog, a dictionary over literal field records, and a list control whose expression items
// are literals and whose ORDER BY list is the order section's own fieldName text.

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/ListControlHost.h"
#include "tests/support/FakeFormObjects.h"

namespace listtest
{
class FakeDict : public CDataDict
{
public:
    FakeDict(const std::string &name, const std::string &table, const std::string &dataSourceID)
        : m_name(name), m_table(table), m_dataSourceID(dataSourceID), m_format(MakeRef<CExtendDataSection>())
    {
    }

    // A field of the dictionary with its type letter and external name.
    void AddField(const std::string &name, char type, const std::string &external = std::string())
    {
        auto record = MakeRef<CExtendDataSection>();
        record->SetID(DataItem::FieldProperty);
        record->AddStringItem(DataItem::fieldName, name.c_str());
        record->AddCharItem(DataItem::fieldType, type);
        if (!external.empty())
            record->AddStringItem(DataItem::externalName, external.c_str());
        // Adding a field under a name already present replaces its record, and pointers handed out
        // earlier by FindFieldRecord may then dangle.
        m_fields[name] = record;
    }
    // A relation of the dictionary's format: table, alias, related dictionary and join text.
    void AddRelation(const std::string &table, const std::string &alias, const std::string &dictionary,
                     const std::string &join)
    {
        // The outer section is made with the first relation, so a dictionary without relations has
        // a format with no such section at all. The outer section and each relation inside it
        // carry the same id and differ only in depth.
        if (m_relations == nullptr)
            m_relations = m_format->AddSection(DataItem::RelationTableSection);
        CExtendDataSection *relation = m_relations->AddSection(DataItem::RelationTableSection);
        relation->AddStringItem(DataItem::tableName, table.c_str());
        relation->AddStringItem(DataItem::RUID, alias.c_str());
        relation->AddStringItem(DataItem::dataDictionaryID, dictionary.c_str());
        // The join text sits one level deeper, as the SQL item of a FieldProperty child. Without a
        // join text that child is left out rather than added empty.
        if (!join.empty())
            relation->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::SQL, join.c_str());
    }
    // Primary key names, filled directly by the test. GetPrimaryKeyFields appends them to the
    // caller's list and does not clear it first.
    std::vector<std::string> keys;

    // The record returned stays owned by m_fields, so the caller gets a borrowed pointer, or null
    // for an unknown field. The number is ignored.
    CExtendData *FindFieldRecord(const std::string &name, int) override
    {
        auto found = m_fields.find(CFieldName(name));
        return found == m_fields.end() ? nullptr : found->second.Get();
    }
    std::string GetName() override { return m_name; }
    std::string GetTableName() override { return m_table; }
    std::string GetDataSourceID() override { return m_dataSourceID; }
    void GetPrimaryKeyFields(std::vector<std::string> &names) override
    {
        names.insert(names.end(), keys.begin(), keys.end());
    }
    CExtendData *GetFormat() override { return m_format.Get(); }

private:
    // Keeps what follows the last dot: "dbo.USERS.NAME" and "USERS.NAME" both give "NAME".
    // AddField stores names as given, so fields have to be added without a qualifier to be found.
    static std::string CFieldName(const std::string &name)
    {
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(dot + 1);
    }

    std::string m_name;
    std::string m_table;
    std::string m_dataSourceID;
    RefPtr<CExtendDataSection> m_format;
    // Borrowed from m_format, which owns the section; null until the first relation is added.
    CExtendDataSection *m_relations = nullptr;
    std::map<std::string, RefPtr<CExtendDataSection>> m_fields;
};

class FakeListParser : public CParser
{
public:
    CDesktopInfo *GetDesktopInfo() override { return &m_desktop; }
    std::string GetDesktopID() override { return "DESK"; }
    std::string GetDesktopRegKey() override { return "SOFTWARE\\TivraSoft\\Desktops"; }
    std::string GetSystemURL() override { return "host.example"; }
    // The map holds plain pointers, so the test must keep its dictionaries alive as long as the
    // parser may be asked for them.
    CDataDict *GetDataDict(const std::string &name, int) override
    {
        auto found = dictionaries.find(name);
        return found == dictionaries.end() ? nullptr : found->second;
    }
    int CreateAsyncDataThread(DataThreadProcedure procedure, CBase *loader) override
    {
        // The reference is taken before the thread starts. Taken inside the thread, it could come
        // too late, after the caller had already released the loader.
        loader->AddRef();
        threads.emplace_back([procedure, loader] {
            procedure(loader);
            loader->Release();
        });
        return 0;
    }
    int ShowWebPageDialog(const std::string &url, const std::string &features,
                          std::map<std::string, std::string> &returnValues) override
    {
        dialogURL = url;
        dialogFeatures = features;
        // The scripted answer is handed over even when the dialog counts as cancelled, so the
        // caller has to go by the return value, 1 for confirmed and 0 for not.
        returnValues = dialogAnswer;
        return dialogConfirmed ? 1 : 0;
    }
    bool HasDebugLog() override { return debugging; }
    void WriteDebugLog(const std::string &objectName, const std::string &step, const std::string &action,
                       const std::string &location) override
    {
        debugEntries.push_back({objectName, step, action, location});
    }
    void JoinThreads()
    {
        for (std::thread &thread : threads)
            thread.join();
        // Joining a thread twice throws. Emptying the list lets a test call this itself and the
        // destructor call it again.
        threads.clear();
    }
    // Destroying a std::thread that was not joined ends the program. Joining in the destructor
    // body also means that the members are still alive while a loader finishes.
    ~FakeListParser() override { JoinThreads(); }

    std::map<std::string, CDataDict *> dictionaries;
    std::vector<std::thread> threads;
    std::string dialogURL;
    std::string dialogFeatures;
    bool dialogConfirmed = false;
    std::map<std::string, std::string> dialogAnswer;
    bool debugging = false;
    std::vector<std::vector<std::string>> debugEntries;

private:
    CDesktopInfo m_desktop;
};

class FakeListControl : public testsupport::LiteralCalculator, public CListControlHost
{
public:
    int BuildOrderByText(CExtendData *order, std::string &text, CDataDict *) override
    {
        text = order != nullptr ? order->GetString(DataItem::fieldName) : std::string();
        return 0;
    }
    std::int32_t OnRecordUpdated(std::int32_t flag, CBase *, CBase *, CExtendData *changes) override
    {
        // An entry is added for each call, even when there is nothing to copy, so the size of the
        // list counts the notifications and a null entry marks one without a kept copy.
        updates.push_back(Copy(flag, changes));
        return 0;
    }
    std::int32_t OnRecordInserted(std::int32_t flag, CBase *, CBase *, CExtendData *changes) override
    {
        inserts.push_back(Copy(flag, changes));
        return 0;
    }

    std::vector<RefPtr<CExtendData>> updates;
    std::vector<RefPtr<CExtendData>> inserts;

private:
    static RefPtr<CExtendData> Copy(int flag, CExtendData *changes)
    {
        // Only a call with flag 1 and a change record is copied. The clone is needed because the
        // record belongs to the caller, and AdoptRef takes over the reference that Clone returns
        // without adding another.
        return flag == 1 && changes != nullptr ? AdoptRef(changes->Clone()) : RefPtr<CExtendData>();
    }
};

// An expression section whose only item is a literal.
inline CExtendDataSection *AddLiteralExpression(CExtendData *parent, int id, const std::string &text)
{
    // The parent owns the new section; the pointer returned is for adding to it and is not to be
    // released.
    CExtendDataSection *expression = parent->AddSection(id);
    expression->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::fieldName, text.c_str());
    return expression;
}
} // namespace listtest
