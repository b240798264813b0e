// Per-record access rules of a form: who may control, read-write, read or download the record (ids in
// the permission table beside the master table, one letter per type in PERMISSIONTYPE), and IP and
// time-period letters. The set-up page edits them into pending parameters; the save writes them.
#include "BaseLibEx/Parser/FormParser.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/ShowSwitchRelationItem.h"
#include "BaseLibEx/Parser/FormParserShared.h"

#include <cstdio>

using namespace formparser;

namespace
{
// Indexed by the permission type 0 to 3, like kTypeProperties below. The same number is also the
// letter's position in PERMISSIONTYPE and the value in the permission table's own PERMISSIONTYPE
// column, so the order here cannot change without changing stored data.
const char *const kTypeNames[] = {"控制权限", "读写权限", "只读权限", "下载权限"};
const char *const kTypeProperties[] = {"ctrlPermissionExp", "rwPermissionExp", "readPermissionExp",
                                       "downPermissionExp"};
// Joins and splits id lists, both in the pending parameters and in the list handed to the set-up
// page. SplitIds must use the same text that SetupRecordPermission and GetPermissionText join
// with.
const char kSeparator[] = "、";
constexpr int kChangedByControl = 50;

// Removes trailing blanks only. StoreLetter pads to ten characters, so "CR" followed by eight
// blanks comes back as "CR", and types 2 and 3 then count as having no letter.
std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Splits on the whole separator string, which is longer than one byte, and drops empty pieces.
// "a、、b" gives "a" and "b", and an empty text gives an empty list.
std::vector<std::string> SplitIds(const std::string &text)
{
    std::vector<std::string> ids;
    const std::string separator(kSeparator);
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            ids.push_back(text.substr(start, end - start));
        // Moves past the separator. After the last piece, end is text.size(), so start lands
        // beyond the text and the loop condition ends the scan.
        start = end + separator.size();
    }
    return ids;
}

// Names the parameter that holds an edited id list until it is saved; type 2 gives
// "_recordPermission_2_". SaveNewForm builds the same name from its own format string to see
// whether an edit is still waiting, so both must change together.
std::string PendingName(int type)
{
    return FormatText("_recordPermission_%d_", type);
}

// The letter stored at a position, the text padded with blanks to ten characters first when short.
void StoreLetter(std::string &text, std::size_t position, char letter)
{
    if (text.size() < position + 1)
        text.resize(std::max<std::size_t>(10, position + 1), ' ');
    text[position] = letter;
}

// Turns a value into an SQL literal for the statements built here. Table names cannot be passed as
// literals, which is why they go through IsSqlName or CheckedSqlName instead.
std::string Quoted(const std::string &value)
{
    return SqlLiteral('C', value);
}
} // namespace

// A master table ORDERS gives ORDERS_P_. Without a master dictionary the result is empty, so
// callers test it before putting it into a statement.
std::string CFormParser::GetPermissionTableName()
{
    CDataDict *master = GetMasterDataDict();
    return master != nullptr ? master->GetTableName() + "_P_" : std::string();
}

// Asks the server for a new row id. An empty id counts as a failure even when the call reports
// success, and on -1 the form's error message is set, falling back to a fixed text when the server
// gave none.
std::int32_t CFormParser::NewRUID(std::string &ruid)
{
    CServerClient client(GetDesktopRegKey(), GetDesktopID());
    if (client.GenerateRUID(ruid) != 0 || ruid.empty())
    {
        std::string message;
        client.TakeErrorMessage(message);
        SetErrorMessage(message.empty() ? std::string("生成RUID错误") : message);
        return -1;
    }
    return 0;
}

// Lets the user edit the list and letter of one type in a dialog. Nothing is written to the
// database: the letter goes into the record field and the ids into the pending parameter, both for
// a later save. Returns 0 when accepted, 2 when the dialog did not end with 1, and -1 on failure.
std::int32_t CFormParser::SetupRecordPermission(int type)
{
    CDataDict *master = GetMasterDataDict();
    if (master == nullptr || type < 0 || type > 3)
        return -1;
    const std::string table = GetPermissionTableName();
    CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
    const RefPtr<CFieldInfoList> structure = MakeRef<CFieldInfoList>();
    // The structure itself is not used; fetching it shows whether the permission table can be
    // reached before the dialog opens.
    if (!IsSqlName(table) || source.GetTableStruct(structure.Get(), table, "system") != 0)
    {
        SetErrorMessage("获取该表的记录权限表的结构错误！");
        return -1;
    }
    std::string recordRUID;
    GetRecordFieldValue("RUID", recordRUID);
    if (recordRUID.empty() && NewRUID(recordRUID) != 0)
        return -1;
    std::string letters;
    GetRecordFieldValue("PERMISSIONTYPE", letters);
    letters = TrimRight(letters);
    const std::size_t position = static_cast<std::size_t>(type);
    // A missing or blank letter gets a default for the dialog: 'C' for type 0, 'A' for the others.
    // With letters "C R", type 2 gives 'R', while type 1 finds the blank and gives 'A'.
    char letter = letters.size() > position && letters[position] != ' ' ? letters[position] : (type == 0 ? 'C' : 'A');
    std::string ids;
    // An edit that is still pending outranks the table, so opening the dialog again before a save
    // shows the last choice and not the saved rows.
    if (GetParameterValue(PendingName(type), ids) != 0)
    {
        ids.clear();
        const RefPtr<CRecordSet3> rows = MakeRef<CRecordSet3>();
        const std::string sql = FormatText("SELECT POSTID FROM %s WHERE RECORDID=%s AND PERMISSIONTYPE=%d",
                                           table.c_str(), Quoted(recordRUID).c_str(), type);
        if (source.SelectRecordSet(rows.Get(), sql, 0, 100, master->GetDataSourceID()) == 0)
            for (int index = 0; index < rows->GetRecordCount(); ++index)
            {
                std::string id;
                rows->GetRecord(index)->GetFieldValue(0, id);
                ids += (ids.empty() ? "" : kSeparator) + id;
            }
    }
    const std::string url =
        FormatText("%s/format/release/format1/SYSTEM_SETUPRECPOST_WND.htm?wndType=D&desktopID=%s&permissionType=%d"
                   "&permissionTableName=%s&recordPermissionType=%c&recordRUID=%s&postIDs=%s&desktopRegKey=%s",
                   SystemAddress(GetSystemURL()).c_str(), GetDesktopID().c_str(), type, table.c_str(), letter,
                   recordRUID.c_str(), ids.c_str(), GetDesktopRegKey().c_str());
    std::map<std::string, std::string> returned;
    if (ShowWebPageDialog(url, "dialogHeight:550px;dialogWidth:500px", returned) != 1)
        return 2;
    const std::string answer = returned["recordPermissionType"];
    // The field is read again untrimmed, so that only this type's position changes. A stored "C"
    // with answer "R" for type 2 is padded to ten characters and becomes "C R" followed by seven
    // blanks.
    std::string stored;
    GetRecordFieldValue("PERMISSIONTYPE", stored);
    if (!answer.empty())
        StoreLetter(stored, position, answer[0]);
    SetRecordFieldValue("PERMISSIONTYPE", stored);
    const std::string chosen = returned["postIDs"];
    // This parameter is what makes UpdateRecordPermissions rewrite the type; types without one
    // keep their rows.
    SetParameterValue(PendingName(type), chosen);

    // Tells the parent about the new list as a changed field named after the type's property. The
    // transaction is committed only when the notification returns 0.
    RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    const RefPtr<CExtendData> changed = NewExtendDataSection(DataItem::FieldValueSection);
    CExtendData *entry = changed->AddSection(DataItem::FieldValueSection);
    entry->AddStringItem(DataItem::fieldName, kTypeProperties[type]);
    entry->AddStringItem(DataItem::fieldValue, chosen.c_str());
    if (NotifyParentOfOutputs(this, this, nullptr, nullptr, changed.Get(), transaction.Get(), kChangedByControl) == 0)
        transaction->Commit();
    return 0;
}

// Writes pending id lists and then the IP and time letters. One failure does not stop the rest:
// each type is its own transaction, the result becomes -1, and the message reported at the end is
// that of the last failure. Without a master dictionary there is nothing to do and the result is
// 0.
std::int32_t CFormParser::UpdateRecordPermissions()
{
    TraceForm("更新记录权限", "开始", __LINE__);
    CDataDict *master = GetMasterDataDict();
    std::int32_t result = 0;
    std::string failure;
    if (master != nullptr)
    {
        std::string recordRUID;
        GetRecordFieldValue("RUID", recordRUID);
        const std::string table = GetPermissionTableName();
        CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
        for (int type = 0; type < 4; ++type)
        {
            TraceForm("更新记录权限", kTypeNames[type], __LINE__);
            std::string ids;
            // No pending parameter means the type was not edited, so its rows must stay as they
            // are.
            if (GetParameterValue(PendingName(type), ids) != 0)
                continue;
            if (recordRUID.empty() || !IsSqlName(table))
            {
                failure = "保存记录权限错误：记录没有RUID";
                result = -1;
                continue;
            }
            try
            {
                std::vector<std::string> statements;
                // The list is replaced as a whole: one DELETE for the record and type, then one
                // INSERT per id. A pending "a、b" therefore gives three statements, and a list
                // without ids gives just the DELETE.
                statements.push_back(FormatText("DELETE FROM %s WHERE RECORDID=%s AND PERMISSIONTYPE=%d", table.c_str(),
                                                Quoted(recordRUID).c_str(), type));
                bool ready = true;
                for (const std::string &id : SplitIds(ids))
                {
                    std::string rowRUID;
                    // Each permission row needs an id of its own. They are all fetched before
                    // anything is executed, so a failure here leaves the saved rows untouched.
                    if (NewRUID(rowRUID) != 0)
                    {
                        ready = false;
                        break;
                    }
                    statements.push_back(FormatText(
                        "INSERT INTO %s (RUID,RECORDID,POSTID,PERMISSIONTYPE) VALUES(%s,%s,%s,%d)", table.c_str(),
                        Quoted(rowRUID).c_str(), Quoted(recordRUID).c_str(), Quoted(id).c_str(), type));
                }
                std::int32_t count = 0;
                if (!ready)
                {
                    failure = GetErrorMessage();
                    // The pending parameter is kept on this path too, since it is removed only
                    // after the transaction succeeded.
                    result = -1;
                }
                else if (source.ExecuteTransaction(statements, count, master->GetDataSourceID()) != 0)
                {
                    // The edit stays pending, so the next save writes it again.
                    std::string message;
                    source.TakeErrorMessage(message);
                    failure = "保存记录权限错误：" + message;
                    result = -1;
                }
                else
                    RemoveParameter(PendingName(type));
            }
            catch (const CThrow &error)
            {
                // A throw while one type is being written is turned into a failure of that type,
                // and the loop goes on with the next.
                failure = error.GetErrorText();
                result = -1;
            }
        }
        TraceForm("更新记录权限", "IP权限", __LINE__);
        if (WriteLetters("IPTYPE", "_recordIPPermissionType_", "_recordIPPermissionType_") != 0)
        {
            failure = GetErrorMessage();
            result = -1;
        }
        TraceForm("更新记录权限", "时间段权限", __LINE__);
        if (WriteLetters("TIMETYPE", "_recordTimePermissionType_", "_recordTimePermissionType_") != 0)
        {
            failure = GetErrorMessage();
            result = -1;
        }
    }
    TraceForm("更新记录权限", "完成", __LINE__);
    if (result != 0)
        SetErrorMessage(failure);
    return result;
}

// Merges edited letters into the column's text and updates the master row. Only positions 2 and 3
// can be edited, through parameters named prefix plus number, such as "_recordIPPermissionType_2".
// The parameter cacheName, without a number, holds the whole text.
std::int32_t CFormParser::WriteLetters(const char *column, const char *cacheName, const char *prefix)
{
    std::string second;
    std::string third;
    GetParameterValue(std::string(prefix) + "2", second);
    GetParameterValue(std::string(prefix) + "3", third);
    std::string text;
    // ReadLetters comes first so that the untouched positions keep their letters. With neither
    // edit present no UPDATE is sent.
    if (ReadLetters(column, cacheName, text) != 0 || (second.empty() && third.empty()))
        return 0;
    // Only the first character of the parameter counts. With text "AAAAAAAAA" and a second value
    // "R", the result is "AARAAAAAA".
    if (!second.empty())
        StoreLetter(text, 2, second[0]);
    if (!third.empty())
        StoreLetter(text, 3, third[0]);
    SetParameterValue(cacheName, text);
    CDataDict *master = GetMasterDataDict();
    std::string recordRUID;
    GetRecordFieldValue("RUID", recordRUID);
    if (master == nullptr || recordRUID.empty())
        return 0;
    try
    {
        CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
        std::int32_t count = 0;
        // The column name goes in as it is, because the callers pass the constants IPTYPE and
        // TIMETYPE; a name from outside would need a check like the table name's.
        const std::string sql =
            FormatText("UPDATE %s SET %s=%s WHERE RUID=%s", CheckedSqlName(master->GetTableName()).c_str(), column,
                       Quoted(text).c_str(), Quoted(recordRUID).c_str());
        if (source.ExecuteNonQuery(sql, count, master->GetDataSourceID()) != 0)
        {
            std::string message;
            source.TakeErrorMessage(message);
            SetErrorMessage("保存记录权限错误：" + message);
            return -1;
        }
    }
    catch (const CThrow &error)
    {
        SetErrorMessage(error.GetErrorText());
        return -1;
    }
    return 0;
}

// Gives the letters of a column, from the cache parameter when it is set and otherwise from the
// master row. The text handed back has at least nine characters, which lets callers index
// positions 0 to 8 without a check.
std::int32_t CFormParser::ReadLetters(const char *column, const char *cacheName, std::string &text)
{
    std::int32_t result = 0;
    if (GetParameterValue(cacheName, text) != 0)
    {
        text.clear();
        CDataDict *master = GetMasterDataDict();
        std::string condition;
        // The row is asked only when it can answer: the record is not new (mode 'N'), its key
        // gives a condition, and the dictionary has the column. Otherwise the text stays empty and
        // is filled with defaults below.
        const bool stored = m_mode != 'N' && master != nullptr && BuildKeyCondition(condition) == 0 &&
                            !condition.empty() && master->FindFieldRecord(column, 0) != nullptr;
        if (stored && !IsSqlName(master->GetTableName(), *this))
            result = -1;
        else if (stored)
        {
            CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
            const std::string sql =
                FormatText("SELECT %s FROM %s WHERE %s", column, master->GetTableName().c_str(), condition.c_str());
            if (source.ExecuteScalar(sql, text, master->GetDataSourceID()) == -1)
            {
                std::string message;
                source.TakeErrorMessage(message);
                SetErrorMessage(message);
                result = -1;
            }
        }
    }
    // A short text is completed with the default 'A', and blanks in it become 'A' as well: "  R"
    // turns into "AARAAAAAA". A text of nine or more characters is left as it is, blanks included.
    if (text.size() < 9)
    {
        for (char &letter : text)
            if (letter == ' ')
                letter = 'A';
        text.resize(9, 'A');
    }
    // Caching the completed text spares later calls the query, and WriteLetters and GetProperty
    // then work on the same letters.
    SetParameterValue(cacheName, text);
    return result;
}

// The column and cache name form a pair that also appears in UpdateRecordPermissions and
// GetProperty. A different name here would split the cache in two.
std::int32_t CFormParser::GetRecordIPType(std::string &text)
{
    return ReadLetters("IPTYPE", "_recordIPPermissionType_", text);
}

std::int32_t CFormParser::GetRecordTimeType(std::string &text)
{
    return ReadLetters("TIMETYPE", "_recordTimePermissionType_", text);
}

std::int32_t CFormParser::BuildKeyCondition(std::string &text)
{
    text.clear();
    CDataDict *master = GetMasterDataDict();
    if (master == nullptr)
        return -1;
    return KeyCondition(master, *this, false, text);
}

// Reads one type's letter and ids as the form sees them now, pending edits included. The letter is
// a blank when none is set, and then no ids are given. Ids are appended, so the caller passes an
// empty list.
std::int32_t CFormParser::GetRecordPermission(int type, char &letter, std::vector<std::string> &ids)
{
    letter = ' ';
    CDataDict *master = GetMasterDataDict();
    if (master == nullptr || type < 0 || type > 3)
        return -1;
    const std::string table = GetPermissionTableName();
    CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
    const RefPtr<CFieldInfoList> structure = MakeRef<CFieldInfoList>();
    if (!IsSqlName(table) || source.GetTableStruct(structure.Get(), table, "system") != 0)
    {
        std::string message;
        source.TakeErrorMessage(message);
        SetErrorMessage(message);
        return -1;
    }
    std::string recordRUID;
    std::string letters;
    GetRecordFieldValue("RUID", recordRUID);
    GetRecordFieldValue("PERMISSIONTYPE", letters);
    letters = TrimRight(letters);
    const std::size_t position = static_cast<std::size_t>(type);
    letter = letters.size() > position ? letters[position] : ' ';
    // Keeps the list free of duplicates regardless of case, which matters when the creator is also
    // among the chosen ids.
    const auto add = [&ids](const std::string &id) {
        for (const std::string &held : ids)
            if (EqualsNoCase(held, id))
                return;
        ids.push_back(id);
    };
    // 'C' also admits the record's creator. The id comes from the record field, else from the
    // master row when the record has a RUID; without a RUID the current user is taken, since the
    // record has no stored creator yet.
    if (letter == 'C')
    {
        std::string creator;
        GetRecordFieldValue("CREATORID", creator);
        if (creator.empty() && !recordRUID.empty() && IsSqlName(master->GetTableName()))
            source.ExecuteScalar(FormatText("SELECT CREATORID FROM %s WHERE RUID=%s", master->GetTableName().c_str(),
                                            Quoted(recordRUID).c_str()),
                                 creator, master->GetDataSourceID());
        else if (creator.empty())
            creator = GetDesktopInfo()->GetUserID();
        if (!creator.empty())
            ids.push_back(creator);
    }
    if (letter != ' ')
    {
        std::string pending;
        // The same precedence as in SetupRecordPermission: the pending list replaces the saved
        // rows and is not merged with them.
        if (GetParameterValue(PendingName(type), pending) == 0)
            for (const std::string &id : SplitIds(pending))
                add(id);
        else
        {
            const RefPtr<CRecordSet3> rows = MakeRef<CRecordSet3>();
            const std::string sql = FormatText("SELECT POSTID FROM %s WHERE RECORDID=%s AND PERMISSIONTYPE=%d",
                                               table.c_str(), Quoted(recordRUID).c_str(), type);
            if (source.SelectRecordSet(rows.Get(), sql, 0, 100, master->GetDataSourceID()) == 0)
                for (int index = 0; index < rows->GetRecordCount(); ++index)
                {
                    std::string id;
                    rows->GetRecord(index)->GetFieldValue(0, id);
                    add(id);
                }
        }
    }
    return 0;
}

// Describes one type for display. 'A' introduces the listed ids as refused, 'C' and 'R' as
// admitted; a blank, another letter or a failed read gives the text for an unset permission.
std::string CFormParser::GetPermissionText(int type)
{
    char letter = ' ';
    std::vector<std::string> ids;
    if (GetRecordPermission(type, letter, ids) != 0)
        return "未设置，默认向所有用户开放";
    std::string joined;
    for (const std::string &id : ids)
        joined += (joined.empty() ? "" : kSeparator) + id;
    const RefPtr<CShowSwitch> names = MakeRef<CShowSwitch>(this);
    // An id may belong to a department, a post or a user, so all three tables are registered as
    // sources for turning ids into names.
    for (const auto &[table, key, name] :
         {std::tuple{"SYSTEM_DEPARTMENT3", "RUID", "DEPNAME"}, std::tuple{"SYSTEM_POST3", "RUID", "POSTNAME"},
          std::tuple{"SYSTEM_USER3", "RUID", "USERNAME"}})
    {
        const RefPtr<CShowSwitchRelationItem> item = MakeRef<CShowSwitchRelationItem>(table, key, name);
        names->AddItem(item.Get());
    }
    names->ValueToDisplay(joined, kSeparator, kSeparator);
    if (letter == 'A')
        return FormatText("拒绝以下用户：%s", joined.c_str());
    if (letter == 'C' || letter == 'R')
        return FormatText("向以下用户开放：%s", joined.c_str());
    return "未设置，默认向所有用户开放";
}

// Answers the form's permission, letter, dictionary and state properties and leaves other names to
// the base class. Names are compared without regard to case.
std::int32_t CFormParser::GetProperty(const std::string &name, std::string &value)
{
    for (int type = 0; type < 4; ++type)
        if (EqualsNoCase(name, kTypeProperties[type]))
        {
            value = GetPermissionText(type);
            return 0;
        }
    for (const auto &[prefix, column] :
         {std::pair{"_recordIPPermissionType_", "IPTYPE"}, std::pair{"_recordTimePermissionType_", "TIMETYPE"}})
    {
        const std::string start(prefix);
        int number = 0;
        // The name must be longer than the prefix, because the bare prefix is the cache parameter.
        // "_recordTimePermissionType_3" gives number 3 and so the fourth letter of TIMETYPE.
        if (name.size() > start.size() && EqualsNoCase(name.substr(0, start.size()), start) &&
            std::sscanf(name.c_str() + start.size(), "%d", &number) == 1)
        {
            std::string text;
            // The number comes from the property name, so it is checked against the text before it
            // is used as an index.
            if (ReadLetters(column, prefix, text) != 0 || number < 0 || static_cast<std::size_t>(number) >= text.size())
                return -1;
            value = std::string(1, text[static_cast<std::size_t>(number)]);
            return 0;
        }
    }
    if (EqualsNoCase(name, "DDRUID"))
    {
        CDataDict *master = GetMasterDataDict();
        if (master == nullptr)
            return -1;
        value = master->GetName();
        return 0;
    }
    if (EqualsNoCase(name, "_RecordState_"))
    {
        // Unsaved changes are reported as 'I' whatever the mode; otherwise the mode letter itself
        // is the state.
        value = std::string(1, IsRecordModified() != 0 ? 'I' : m_mode);
        return 0;
    }
    return CFormatViewParser::GetProperty(name, value);
}

// Takes a record from the server into the form's fields, then refreshes letter parameters and
// controls. A null record changes neither fields nor mode, but the event still fires.
std::int32_t CFormParser::OnRecordLoaded(CRecord3 *record)
{
    if (record != nullptr)
    {
        // Set before the letters are read below, because ReadLetters does not ask the database in
        // mode 'N'.
        m_mode = 'R';
        CFieldInfoList *fields = record->GetFieldInfoList();
        for (int index = 0; fields != nullptr && index < fields->GetFieldCount(); ++index)
        {
            std::string value;
            record->GetFieldValue(index, value);
            SetRecordField(fields->GetFieldInfo(index)->GetFieldName(), &value);
        }
        // The loop walks a copy, since SetParameterValue changes the parameters while it runs.
        for (const NamedValue &entry : std::vector<NamedValue>(GetParameters()))
        {
            const std::string &name = entry.first;
            int number = 0;
            for (const char *prefix : {"_recordIPPermissionType_", "_recordTimePermissionType_"})
            {
                const std::string start(prefix);
                if (name.size() <= start.size() || !EqualsNoCase(name.substr(0, start.size()), start) ||
                    std::sscanf(name.c_str() + start.size(), "%d", &number) != 1)
                    continue;
                std::string letter;
                // Numbered letter parameters the page already has are set to the record's letters.
                // GetProperty resolves the name, so the defaults of ReadLetters apply here too.
                if (GetProperty(name, letter) == 0)
                    SetParameterValue(name, letter);
            }
        }
        UpdateControls(0);
        SetStatusFlag('W');
    }
    FireEvent("OnRecordLoaded", nullptr);
    return 0;
}
