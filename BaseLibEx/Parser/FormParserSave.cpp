// The form's record: loaded from the server when the page opens, written back table by table as a new or
// changed record (all tables or none: a table that fails undoes those written before it), read back
// after a change and announced to the other forms, and taken over when another form changed it.
#include "BaseLibEx/Parser/FormParser.h"

#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLibEx/Parser/FormParserShared.h"
#include "Platform/AsciiCase.h"

#include <set>

using namespace formparser;

// One step of undoing a save: the request to send and the server page to send it to. An inserted
// row is undone by a delete request, an updated row by a request with its earlier values.
struct CFormParser::TableWrite
{
    int page;
    RefPtr<CExtendDataSection> undo;
};

namespace
{
// Every save, restore and delete request starts here as a root section naming the dictionary, and
// so the table, it is meant for.
RefPtr<CExtendDataSection> NewRequest(const std::string &dictionaryID)
{
    RefPtr<CExtendDataSection> request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::dataDictionaryID, dictionaryID.c_str());
    return request;
}

// Finds the request's field section or creates it. The returned pointer is borrowed: the local
// reference ends with the call, so it stays valid only as long as the request holds the section.
CExtendData *FieldsOf(CExtendData *request)
{
    const RefPtr<CExtendData> fields = AdoptRef(request->FindChild(DataItem::FieldValueSection));
    return fields ? fields.Get() : request->AddSection(DataItem::FieldValueSection);
}

// One field entry of a save request; the RUID column goes as the server's row id.
CExtendData *AddEntry(CExtendData *target, const std::string &column, int flag, const std::string &value, bool ruidRule,
                      CExtendData *ctrlFormat = nullptr)
{
    // The caller passes flag 2 for a column whose value changed and 1 for one that did not. Under
    // the RUID rule the flag is ignored and 2 is sent in any case.
    CExtendData *entry = target->AddSection(DataItem::FieldValueSection);
    entry->AddStringItem(DataItem::fieldName, column.c_str());
    if (ruidRule && EqualsNoCase(column, "RUID"))
    {
        entry->AddCharItem(DataItem::fieldType, 'U');
        SetInt1Item(entry, DataItem::parameterType, 2);
        SetInt1Item(entry, DataItem::valueMode, 2);
    }
    else
        SetInt1Item(entry, DataItem::parameterType, flag);
    entry->AddStringItem(DataItem::fieldValue, value.c_str());
    if (ctrlFormat != nullptr)
        entry->AddChild(ctrlFormat);
    return entry;
}

// A changed field of an update carries the value the form read, so that the server can refuse to
// overwrite what someone else saved since.
void AddReadValue(CExtendData *entry, const std::string &read)
{
    entry->AddStringItem(DataItem::oldValue, read.c_str());
}

// The attached-object fields of a column (type 'O', superior resource the column), each sent once.
std::vector<std::string> AddAttached(CDataDict *dictionary, const std::string &column, int flag,
                                     std::set<std::string> &sent, CExtendData *target)
{
    // The names added are returned because relation tables must also map each attached column back
    // to a form field when the reply arrives.
    std::vector<std::string> added;
    for (int index = 0; index < dictionary->GetFieldCount(); ++index)
    {
        CExtendData *field = dictionary->GetFieldAt(index);
        char type = 'C';
        field->GetChar(DataItem::fieldType, type, 'C');
        const RefPtr<CExtendData> format = AdoptRef(field->FindChild(DataItem::CtrlFormatSection));
        if (type != 'O' || !format || !EqualsNoCase(format->GetString(DataItem::superiorResourceID), column))
            continue;
        const std::string name = field->GetString(DataItem::fieldName);
        // The set holds lower-case names, so a field already sent under another spelling is
        // skipped. Callers share one set across all columns of a request.
        if (!sent.insert(platform::LowerAscii(name)).second)
            continue;
        CExtendData *entry = target->AddSection(DataItem::FieldValueSection);
        entry->AddStringItem(DataItem::fieldName, name.c_str());
        entry->AddCharItem(DataItem::fieldType, 'O');
        SetInt1Item(entry, DataItem::parameterType, flag);
        SetInt1Item(entry, DataItem::valueMode, 2);
        entry->AddChild(format.Get());
        added.push_back(name);
    }
    return added;
}

// The value last known to be in the table. A record field keeps it in fieldValue beside the form's
// value in newValue, and a save finds its changes by comparing the two.
std::string Stored(CExtendData *field)
{
    return field != nullptr ? field->GetString(DataItem::fieldValue) : std::string();
}

// The value the form holds now. For a missing field both readers give an empty text, so such a
// field compares as unchanged.
std::string Current(CExtendData *field)
{
    return field != nullptr ? field->GetString(DataItem::newValue) : std::string();
}

// A column a save changed: its value before and the value the save wrote.
struct WrittenColumn
{
    std::string column;
    std::string before;
    std::string written;
};

// A request that puts the given columns back to their earlier values for the condition; like every change
// it names what it replaces: the values the save wrote.
RefPtr<CExtendDataSection> RestoreRequest(const std::string &dictionaryID, const std::vector<WrittenColumn> &columns,
                                          const std::string &condition)
{
    RefPtr<CExtendDataSection> request = NewRequest(dictionaryID);
    CExtendData *fields = FieldsOf(request.Get());
    // The roles are swapped compared with the save. If the save changed 5 to 7, this entry carries
    // 5 as the value and 7 as the value read, so the undo too can be refused when someone changed
    // the row in between.
    for (const WrittenColumn &each : columns)
        AddReadValue(AddEntry(fields, each.column, 2, each.before, false), each.written);
    request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
    return request;
}

// Undoes an insert. The request has no fields, only the filter, so an empty condition must never
// reach it; the callers check for that first.
RefPtr<CExtendDataSection> DeleteRequest(const std::string &dictionaryID, const std::string &condition)
{
    RefPtr<CExtendDataSection> request = NewRequest(dictionaryID);
    request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
    return request;
}
} // namespace

// Callers pass their own __LINE__, since the macro used here would give this function's line. The
// log check comes first so that nothing is formatted when logging is off.
void CFormParser::TraceForm(const std::string &option, const std::string &explanation, int line)
{
    if (!HasDebugLog())
        return;
    WriteDebugLog(GetObjectName(), option, explanation,
                  FormatText("%s %d %s %s", "BaseLibEx/Parser/FormParser", line, __DATE__, __TIME__));
}

// Builds the skeleton of a record announcement: data source, table, record value. The empty record
// section is created here because AddPrimaryKey and the save methods look it up by that path and
// add their entries to it.
RefPtr<CExtendData> CFormParser::NewRecordEvent(CDataDict *master)
{
    RefPtr<CExtendData> event = NewExtendDataSection(DataItem::RootSection);
    CExtendData *table = event->AddSection(DataItem::DataSourceProperty)->AddSection(DataItem::TablePropertySection);
    table->AddStringItem(DataItem::dataDictionaryID, master->GetName().c_str());
    table->AddStringItem(DataItem::tableName, master->GetTableName().c_str());
    table->AddSection(DataItem::RecordValue);
    return event;
}

// Adds the record's key to an event so that receivers can tell which record is meant;
// OnRecordUpdated compares exactly these entries. newValues chooses the form's current values over
// the stored ones.
void CFormParser::AddPrimaryKey(CDataDict *master, CExtendData *event, bool newValues)
{
    CExtendData *record = nullptr;
    // The raw pointer outlives the adopted reference, which is fine because the event keeps the
    // section alive.
    if (const RefPtr<CExtendData> found = AdoptRef(event->FindItemByPath(
            DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1)))
        record = found.Get();
    if (record == nullptr)
        return;
    CExtendData *key = record->AddSection(DataItem::PrimaryKey);
    std::vector<std::string> keys;
    master->GetPrimaryKeyFields(keys);
    for (const std::string &name : keys)
    {
        // A key column the form has no field for is left out, so the key in the event may be
        // shorter than the table's.
        CExtendData *field = FindRecordField(name);
        if (field == nullptr)
            continue;
        CExtendData *entry = key->AddSection(DataItem::FieldValueSection);
        entry->AddStringItem(DataItem::fieldName, name.c_str());
        const std::string value = newValues ? Current(field) : Stored(field);
        entry->AddStringItem(DataItem::fieldValue, value.c_str());
    }
}

// Loads the record when the page opens. The mode is 'E' until OnRecordLoaded sets 'R', so it stays
// 'E' when no query can be built, the query fails or no record comes back.
std::int32_t CFormParser::LoadForm()
{
    m_mode = 'E';
    std::int32_t result = -1;
    CDataDict *master = GetMasterDataDict();
    std::string sql;
    // Three cases send no query: a failed build, the marker "_no_", and a statement with nothing
    // between SELECT and FROM, which shows as two blanks in a row.
    if (master != nullptr && BuildSelectSQL(sql, 0) == 0 && !EqualsNoCase(sql, "_no_") &&
        sql.rfind("SELECT  FROM", 0) != 0)
    {
        CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
        const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
        if (source.SelectRecordSet(records.Get(), sql, 0, 1, master->GetDataSourceID()) != 0)
            Alert(source.GetErrorMessage());
        else if (records->GetRecordCount() == 1)
            result = OnRecordLoaded(records->GetRecord(0));
    }
    // OnRecordLoaded updates the controls itself, so this is needed only when no record was taken;
    // the controls must be set up in that case as well.
    if (result == -1)
    {
        UpdateControls(0);
        SetStatusFlag('W');
    }
    return result;
}

// Takes back the writes of a failed save. It goes on after a step that fails, so that as much as
// possible is undone, and returns false if any step failed. An empty list counts as undone.
bool CFormParser::UndoWrites(std::vector<TableWrite> &written)
{
    // Sending the undo requests can replace the error message, so the reason the save failed is
    // kept and set again afterwards.
    const std::string message = GetErrorMessage();
    bool undone = true;
    // The last write is undone first, so a relation row goes before the master row that was
    // written ahead of it.
    for (auto write = written.rbegin(); write != written.rend(); ++write)
    {
        RefPtr<CExtendDataSection> reply;
        if (SendForm(write->page, write->undo.Get(), reply) == -1)
            undone = false;
    }
    written.clear();
    SetErrorMessage(undone ? message : message + "；已经写入的部分没能撤销，请刷新后查看");
    return undone;
}

// Inserts the record into each table the form's format lists, or as one whole when it lists none.
// Announcements wait until every table is written, because an earlier one could tell other forms
// about a row that is then undone.
std::int32_t CFormParser::SaveNewForm()
{
    CDataDict *master = GetMasterDataDict();
    CExtendData *format = GetCtrlFormat();
    if (master == nullptr || format == nullptr)
        return -1;
    CExtendDataArray tables;
    CollectTables(format, tables);
    std::vector<TableWrite> written;
    m_insertEvents.clear();
    std::int32_t result = 0;
    if (tables.empty())
        result = SaveNewWholeForm(master, written);
    for (const RefPtr<CExtendData> &table : tables)
    {
        result = EqualsNoCase(table->GetString(DataItem::RUID), kMasterTable)
                     ? SaveNewMaster(master, table.Get(), written)
                     : SaveNewRelation(master, table.Get(), written);
        if (result != 0)
            break;
    }
    if (result != 0)
    {
        // Events collected for rows that are about to be undone must not be sent.
        m_insertEvents.clear();
        // A row that stays written is the form's record now: saving again updates it, never inserts it twice.
        const bool wroteSomething = !written.empty();
        if (!UndoWrites(written) && wroteSomething)
            m_mode = 'R';
        else
            m_mode = 'N';
        return -1;
    }
    // The record stands: the next save updates it, even when a permission edit below is still pending.
    m_mode = 'R';
    // The list is moved out before the handlers run, so whatever they do to m_insertEvents cannot
    // disturb this loop.
    const std::vector<RefPtr<CExtendData>> events = std::move(m_insertEvents);
    m_insertEvents.clear();
    for (const RefPtr<CExtendData> &event : events)
        OnRecordInserted(kChangeHere, this, this, event.Get());
    // What was sent is what the tables hold now: the form counts as unchanged.
    for (const NamedValue &entry : GetRecordFields())
        entry.second->SetString(DataItem::fieldValue, Current(entry.second.Get()));
    // A permission edit whose write failed is still pending and its reason is reported.
    for (int type = 0; type < 4; ++type)
        if (FindParameter(FormatText("_recordPermission_%d_", type)) != nullptr)
            return -1;
    return 0;
}

// Inserts the master row from the columns listed for the table, takes over what the server filled
// in, and leaves behind an undo step and an event for SaveNewForm.
std::int32_t CFormParser::SaveNewMaster(CDataDict *master, CExtendData *table, std::vector<TableWrite> &written)
{
    RefPtr<CExtendDataSection> request = NewRequest(master->GetName());
    CExtendData *fields = FieldsOf(request.Get());
    std::set<std::string> sent;
    CExtendDataArray properties;
    CollectFieldProperties(table, properties);
    for (const RefPtr<CExtendData> &property : properties)
    {
        const std::string column = property->GetString(DataItem::fieldName);
        std::string value;
        GetRecordFieldValue(column, value);
        // Columns of type 'I' go with flag 1, all others with 2, whether or not the user typed
        // something, since the whole row is new.
        const int flag = FieldTypeOf(master, column) == 'I' ? 1 : 2;
        AddAttached(master, column, flag, sent, fields);
        AddEntry(fields, column, flag, value, true);
        sent.insert(platform::LowerAscii(column));
    }
    RefPtr<CExtendDataSection> reply;
    if (SendForm(kAddFormPage, request.Get(), reply) == -1)
        return -1;
    // The permission write below depends on this: WriteLetters reaches ReadLetters, which skips
    // the stored letters while the mode is 'N'. SaveNewForm sets the mode back to 'N' if a later
    // table fails and the undo works.
    m_mode = 'R';
    bool valuesChanged = false;
    const RefPtr<CExtendData> event = NewRecordEvent(master);
    if (reply)
    {
        const RefPtr<CExtendData> record = AdoptRef(event->FindItemByPath(
            DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1));
        CExtendDataArray returned;
        reply->CollectChildren(DataItem::FieldValueSection, returned);
        for (const RefPtr<CExtendData> &item : returned)
        {
            const std::string name = item->GetString(DataItem::fieldName);
            const std::string value = item->GetString(DataItem::fieldValue);
            CExtendData *field = FindRecordField(name);
            // Returned columns without a form field are neither kept nor announced.
            if (field == nullptr)
                continue;
            CExtendData *entry = record->AddSection(DataItem::FieldValueSection);
            entry->AddStringItem(DataItem::fieldName, name.c_str());
            entry->AddStringItem(DataItem::fieldValue, value.c_str());
            if (!EqualsNoCase(Stored(field), value))
                field->SetString(DataItem::fieldValue, value);
            // The server may have filled or altered a value, such as the row id. Setting newValue
            // and oldValue together keeps the field from looking edited, and the controls are
            // redrawn once at the end.
            if (Current(field) != value)
            {
                field->SetString(DataItem::newValue, value);
                field->SetString(DataItem::oldValue, value);
                valuesChanged = true;
            }
        }
    }
    // Undone by deleting the row by its key as the server gave it.
    std::string condition;
    // This has to follow the reply, because a key made by the server is known to the form only
    // from then on.
    if (KeyCondition(master, *this, false, condition) == 0 && !condition.empty())
        written.push_back({kDeleteFormPage, DeleteRequest(master->GetName(), condition)});
    AddPrimaryKey(master, event.Get(), false);
    // The result is not used here: a failed edit stays pending and SaveNewForm finds it by its
    // parameter. It must run after the reply as well, because the permission rows need the
    // record's RUID.
    UpdateRecordPermissions();
    m_insertEvents.push_back(event);
    if (valuesChanged)
    {
        UpdateControls(0);
        SetStatusFlag('W');
    }
    return 0;
}

// Inserts the row of a relation table. Its columns take their values from form fields that may
// have other names, and the feeds list records which column came from which field.
std::int32_t CFormParser::SaveNewRelation(CDataDict *master, CExtendData *table, std::vector<TableWrite> &written)
{
    const std::string dictionaryID = table->GetString(DataItem::dataDictionaryID);
    CDataDict *relation = GetDataDict(dictionaryID, 0);
    if (relation == nullptr)
    {
        SetErrorMessage(FormatText("装载关联表（%s）的数据字典错误", dictionaryID.c_str()));
        return -1;
    }
    RefPtr<CExtendDataSection> request = NewRequest(dictionaryID);
    CExtendData *fields = FieldsOf(request.Get());
    std::set<std::string> sent;
    RelationFeeds feeds;
    CExtendDataArray properties;
    CollectFieldProperties(table, properties);
    for (const RefPtr<CExtendData> &property : properties)
    {
        const std::string column = property->GetString(DataItem::fieldName);
        // The externalName is the form field that feeds the column. A column CUSTNAME fed by a
        // field CUSTOMER, for instance, is sent as CUSTNAME with CUSTOMER's value.
        const std::string source = property->GetString(DataItem::externalName);
        feeds.emplace_back(column, source);
        std::string value;
        GetRecordFieldValue(source, value);
        // Attached columns feed from a field of their own name, so a reply for them finds its way
        // back too.
        for (const std::string &attached : AddAttached(relation, column, 2, sent, fields))
            feeds.emplace_back(attached, attached);
        AddEntry(fields, column, 2, value, true);
    }
    RefPtr<CExtendDataSection> reply;
    if (SendForm(kAddFormPage, request.Get(), reply) == -1)
        return -1;
    // Comes before the condition is built, so that link values the server just returned are
    // already in the form's fields.
    TakeRelationReply(master, table->GetString(DataItem::RUID), feeds, reply.Get(), false);
    std::string condition;
    if (RelationCondition(master, relation, table->GetString(DataItem::RUID), condition) == 0 && !condition.empty())
        written.push_back({kDeleteFormPage, DeleteRequest(dictionaryID, condition)});
    return 0;
}

// Used when the format lists no tables: the form's own record fields are sent, as far as the
// master dictionary knows them.
std::int32_t CFormParser::SaveNewWholeForm(CDataDict *master, std::vector<TableWrite> &written)
{
    RefPtr<CExtendDataSection> request = NewRequest(master->GetName());
    CExtendData *fields = FieldsOf(request.Get());
    std::set<std::string> sent;
    for (const NamedValue &entry : GetRecordFields())
    {
        const std::string &column = entry.first;
        // Skips fields without a column in the dictionary and those already sent, for instance as
        // an attached field of an earlier column.
        if (column.empty() || master->FindFieldRecord(column, 0) == nullptr ||
            sent.count(platform::LowerAscii(column)) != 0)
            continue;
        CExtendData *field = entry.second.Get();
        // Unlike SaveNewMaster, the flag here depends on an edit: 1 for a value equal to the
        // stored one, 2 for a changed one, and only a changed column brings its attached fields
        // along.
        int flag = 1;
        if (!EqualsNoCase(Current(field), Stored(field)))
        {
            flag = 2;
            AddAttached(master, column, flag, sent, request.Get());
        }
        AddEntry(fields, column, flag, Current(field), true);
        sent.insert(platform::LowerAscii(column));
    }
    RefPtr<CExtendDataSection> reply;
    if (SendForm(kAddFormPage, request.Get(), reply) == -1)
        return -1;
    bool storedChanged = false;
    bool valuesChanged = false;
    const RefPtr<CExtendData> event = NewRecordEvent(master);
    if (reply)
    {
        const RefPtr<CExtendData> record = AdoptRef(event->FindItemByPath(
            DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1));
        CExtendDataArray returned;
        reply->CollectChildren(DataItem::FieldValueSection, returned);
        for (const RefPtr<CExtendData> &item : returned)
        {
            const std::string value = item->GetString(DataItem::fieldValue);
            CExtendData *field = FindRecordField(item->GetString(DataItem::fieldName));
            if (field == nullptr)
                continue;
            if (!EqualsNoCase(Stored(field), value))
            {
                CExtendData *entry = record->AddSection(DataItem::FieldValueSection);
                entry->AddStringItem(DataItem::fieldName, item->GetString(DataItem::fieldName).c_str());
                entry->AddStringItem(DataItem::fieldValue, value.c_str());
                // Must be read before the next line overwrites the stored value, or the event
                // would show the new value as the old one.
                entry->AddStringItem(DataItem::oldValue, Stored(field).c_str());
                field->SetString(DataItem::fieldValue, value);
                storedChanged = true;
            }
            if (!EqualsNoCase(Current(field), value))
            {
                field->SetString(DataItem::newValue, value);
                field->SetString(DataItem::oldValue, value);
                valuesChanged = true;
            }
        }
    }
    std::string condition;
    if (KeyCondition(master, *this, false, condition) == 0 && !condition.empty())
        written.push_back({kDeleteFormPage, DeleteRequest(master->GetName(), condition)});
    AddPrimaryKey(master, event.Get(), false);
    UpdateRecordPermissions();
    // Here the event lists only fields whose stored value the reply changed, so without such a
    // field no insert is announced.
    if (storedChanged)
        m_insertEvents.push_back(event);
    if (valuesChanged)
    {
        UpdateControls(0);
        SetStatusFlag('W');
    }
    return 0;
}

// Writes the changes of an existing record. With listed tables, each one is saved in turn and the
// permissions and refresh follow once at the end; the whole-form variant does both itself. Stays
// -1 without a master dictionary or format.
std::int32_t CFormParser::SaveExistingForm()
{
    TraceForm("保存表单", "开始", __LINE__);
    std::int32_t result = -1;
    CDataDict *master = GetMasterDataDict();
    CExtendData *format = GetCtrlFormat();
    std::vector<TableWrite> written;
    if (master != nullptr && format != nullptr)
    {
        CExtendDataArray tables;
        CollectTables(format, tables);
        if (tables.empty())
            result = SaveExistingWholeForm(master, written);
        else
        {
            // Set by a table that really sent an update. If it stays false, there is nothing to
            // read back or announce, and the refresh is skipped.
            bool changed = false;
            result = 0;
            for (const RefPtr<CExtendData> &table : tables)
            {
                result = EqualsNoCase(table->GetString(DataItem::RUID), kMasterTable)
                             ? SaveExistingMaster(master, table.Get(), changed, written)
                             : SaveExistingRelation(master, table.Get(), changed, written);
                if (result != 0)
                    break;
            }
            if (result != 0)
            {
                // Rows already updated get their earlier values back, so a record is not left half
                // saved across its tables.
                UndoWrites(written);
                result = -1;
            }
            else if (changed)
            {
                TraceForm("保存主表", "更新记录权限", __LINE__);
                // Written before the refresh, which reads the record back and announces it. The
                // tables are not undone when only this step fails; the result just reports it.
                const std::int32_t permissions = UpdateRecordPermissions();
                TraceForm("保存主表", "刷新表单", __LINE__);
                RefreshForm();
                TraceForm("保存主表", "刷新表单完成", __LINE__);
                result = permissions;
            }
        }
    }
    TraceForm("保存表单", "完成", __LINE__);
    return result;
}

// Updates the master row. All listed columns go into the request, changed or not, but it is sent
// only when at least one changed; otherwise only pending permissions are written.
std::int32_t CFormParser::SaveExistingMaster(CDataDict *master, CExtendData *table, bool &changed,
                                             std::vector<TableWrite> &written)
{
    TraceForm("保存主表", std::string(), __LINE__);
    RefPtr<CExtendDataSection> request = NewRequest(master->GetName());
    CExtendData *fields = FieldsOf(request.Get());
    std::set<std::string> sent;
    bool tableChanged = false;
    std::vector<WrittenColumn> before;
    CExtendDataArray properties;
    CollectFieldProperties(table, properties);
    for (const RefPtr<CExtendData> &property : properties)
    {
        const std::string column = property->GetString(DataItem::fieldName);
        char type = 'C';
        property->GetChar(DataItem::fieldType, type, 'C');
        // Type 'I' columns are left out of updates. The insert into the set doubles as the
        // duplicate check, so a column listed twice or already sent as an attached field is
        // skipped.
        if (type == 'I' || !sent.insert(platform::LowerAscii(column)).second)
            continue;
        CExtendData *field = FindRecordField(column);
        // A column the form holds no value for is not written.
        if (field == nullptr)
            continue;
        int flag = 1;
        // The comparison is exact, so changing "abc" to "ABC" counts as a change and is written.
        if (Current(field) != Stored(field))
        {
            flag = 2;
            tableChanged = true;
            // Both values are noted now, before the reply overwrites them; RestoreRequest needs
            // the earlier one to put back and the written one to name what it replaces.
            before.push_back({column, Stored(field), Current(field)});
            AddAttached(master, column, flag, sent, fields);
        }
        CExtendData *sentEntry = AddEntry(fields, column, flag, Current(field), true);
        if (flag == 2)
            AddReadValue(sentEntry, Stored(field));
    }
    std::int32_t result = 0;
    if (tableChanged)
    {
        std::string condition;
        // An update without a filter would not be limited to this record, so a missing key stops
        // the save before anything is sent.
        if (KeyCondition(master, *this, false, condition) != 0 || condition.empty())
        {
            SetErrorMessage("表单记录没有主键值，不能修改");
            return -1;
        }
        request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        TraceForm("保存主表", "向服务器发送修改表单的请求", __LINE__);
        RefPtr<CExtendDataSection> reply;
        if (SendForm(kUpdateFormPage, request.Get(), reply) == -1)
            return -1;
        // Added only after the send succeeded, since a refused request changed nothing that would
        // have to be undone.
        written.push_back({kUpdateFormPage, RestoreRequest(master->GetName(), before, condition)});
        changed = true;
        if (reply)
        {
            CExtendDataArray returned;
            reply->CollectChildren(DataItem::FieldValueSection, returned);
            for (const RefPtr<CExtendData> &item : returned)
            {
                const std::string value = item->GetString(DataItem::fieldValue);
                CExtendData *field = FindRecordField(item->GetString(DataItem::fieldName));
                if (field == nullptr)
                    continue;
                if (!EqualsNoCase(Stored(field), value))
                    field->SetString(DataItem::fieldValue, value);
                // Values the server changed while saving are taken as both current and old, so
                // they do not count as new edits.
                if (Current(field) != value)
                {
                    field->SetString(DataItem::newValue, value);
                    field->SetString(DataItem::oldValue, value);
                }
            }
        }
    }
    else
        result = UpdateRecordPermissions();
    return result;
}

// Updates the row of a relation table when one of the form fields feeding it changed. The row is
// found through the relation's link to the master record, not through the form's own key.
std::int32_t CFormParser::SaveExistingRelation(CDataDict *master, CExtendData *table, bool &changed,
                                               std::vector<TableWrite> &written)
{
    const std::string dictionaryID = table->GetString(DataItem::dataDictionaryID);
    CDataDict *relation = GetDataDict(dictionaryID, 0);
    if (relation == nullptr)
    {
        SetErrorMessage(FormatText("装载关联表（%s）的数据字典错误", dictionaryID.c_str()));
        return -1;
    }
    RefPtr<CExtendDataSection> request = NewRequest(dictionaryID);
    CExtendData *fields = FieldsOf(request.Get());
    std::set<std::string> sent;
    bool tableChanged = false;
    std::vector<WrittenColumn> before;
    RelationFeeds feeds;
    CExtendDataArray properties;
    CollectFieldProperties(table, properties);
    for (const RefPtr<CExtendData> &property : properties)
    {
        const std::string column = property->GetString(DataItem::fieldName);
        const std::string source = property->GetString(DataItem::externalName);
        // Recorded before the field is looked up, so the reply can still be matched to a column
        // whose field is missing now.
        feeds.emplace_back(column, source);
        CExtendData *field = FindRecordField(source);
        if (field == nullptr)
            continue;
        int flag = 1;
        // Form field and column may have different names: the comparison uses the field, while the
        // undo entry is filed under the table's column, which is what RestoreRequest sends.
        if (Current(field) != Stored(field))
        {
            flag = 2;
            tableChanged = true;
            before.push_back({column, Stored(field), Current(field)});
            for (const std::string &attached : AddAttached(relation, column, flag, sent, fields))
                feeds.emplace_back(attached, attached);
        }
        CExtendData *sentEntry = AddEntry(fields, column, flag, Current(field), true);
        if (flag == 2)
            AddReadValue(sentEntry, Stored(field));
    }
    const std::string ruid = table->GetString(DataItem::RUID);
    // Nothing changed, or the master dictionary does not define this relation: the table is passed
    // over as a success and the save goes on.
    if (!tableChanged || master->FindRelationTable(ruid) == nullptr)
        return 0;
    std::string condition;
    // Without a link condition the update would have no filter, so the table counts as failed and
    // SaveExistingForm undoes those written before it.
    if (RelationCondition(master, relation, ruid, condition) != 0 || condition.empty())
    {
        SetErrorMessage(FormatText("关联表（%s）没有关联条件，不能修改", dictionaryID.c_str()));
        return -1;
    }
    request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
    RefPtr<CExtendDataSection> reply;
    if (SendForm(kUpdateFormPage, request.Get(), reply) == -1)
        return -1;
    written.push_back({kUpdateFormPage, RestoreRequest(dictionaryID, before, condition)});
    changed = true;
    // The last argument asks for exact comparison, so a value the server returned in other letter
    // case is taken over too; the insert path compares without case.
    TakeRelationReply(master, ruid, feeds, reply.Get(), true);
    return 0;
}

// Carries a relation table's returned values into the form in two ways: to the fields that fed the
// columns, and to the master fields linked to them. No reply means nothing to take.
void CFormParser::TakeRelationReply(CDataDict *master, const std::string &ruid, const RelationFeeds &feeds,
                                    CExtendDataSection *reply, bool exact)
{
    if (reply == nullptr)
        return;
    const auto differs = [exact](const std::string &a, const std::string &b) {
        return exact ? a != b : !EqualsNoCase(a, b);
    };
    CExtendData *definition = master->FindRelationTable(ruid);
    CExtendDataArray returned;
    reply->CollectChildren(DataItem::FieldValueSection, returned);
    for (const RefPtr<CExtendData> &item : returned)
    {
        const std::string name = item->GetString(DataItem::fieldName);
        const std::string value = item->GetString(DataItem::fieldValue);
        for (const auto &[column, source] : feeds)
            if (EqualsNoCase(column, name) && !source.empty())
            {
                if (CExtendData *field = FindRecordField(source))
                {
                    if (differs(Stored(field), value))
                        field->SetString(DataItem::fieldValue, value);
                    if (differs(Current(field), value))
                    {
                        field->SetString(DataItem::newValue, value);
                        field->SetString(DataItem::oldValue, value);
                    }
                }
                break;
            }
        CExtendDataArray links;
        CollectFieldProperties(definition, links);
        // A link pairs a column of the relation table with a form field. If the server returns a
        // new id for the linked column, the form's side must follow, or RelationCondition would
        // look for the wrong row.
        for (const RefPtr<CExtendData> &link : links)
            if (EqualsNoCase(link->GetString(DataItem::relationField), name))
            {
                SetRecordFieldValue(link->GetString(DataItem::fieldName), value);
                break;
            }
    }
}

// Updates the master row from all record fields the dictionary knows. Unlike SaveExistingMaster,
// it sends the request even when no field changed, and it writes the permissions and refreshes by
// itself.
std::int32_t CFormParser::SaveExistingWholeForm(CDataDict *master, std::vector<TableWrite> &written)
{
    RefPtr<CExtendDataSection> request = NewRequest(master->GetName());
    CExtendData *fields = FieldsOf(request.Get());
    std::set<std::string> sent;
    std::vector<WrittenColumn> before;
    for (const NamedValue &entry : GetRecordFields())
    {
        const std::string &column = entry.first;
        CExtendData *record = column.empty() ? nullptr : master->FindFieldRecord(column, 0);
        if (record == nullptr || sent.count(platform::LowerAscii(column)) != 0)
            continue;
        CExtendData *field = entry.second.Get();
        int flag = 1;
        if (!EqualsNoCase(Current(field), Stored(field)))
        {
            flag = 2;
            before.push_back({column, Stored(field), Current(field)});
            AddAttached(master, column, flag, sent, request.Get());
        }
        // The column's control format travels with each entry here, and the RUID column is sent as
        // an ordinary field because the RUID rule is off.
        const RefPtr<CExtendData> format = AdoptRef(record->FindChild(DataItem::CtrlFormatSection));
        CExtendData *sentEntry = AddEntry(fields, column, flag, Current(field), false, format.Get());
        if (flag == 2)
            AddReadValue(sentEntry, Stored(field));
        sent.insert(platform::LowerAscii(column));
    }
    std::string condition;
    if (KeyCondition(master, *this, false, condition) != 0 || condition.empty())
    {
        SetErrorMessage("表单记录没有主键值，不能修改");
        return -1;
    }
    request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
    RefPtr<CExtendDataSection> reply;
    if (SendForm(kUpdateFormPage, request.Get(), reply) == -1)
        return -1;
    // With no changed column there is nothing to put back, so no undo step is recorded.
    if (!before.empty())
        written.push_back({kUpdateFormPage, RestoreRequest(master->GetName(), before, condition)});
    const std::int32_t permissions = UpdateRecordPermissions();
    RefreshForm();
    return permissions;
}

// Reads the saved record back, puts it into the form's fields and announces it. The mode is 'E' in
// the meantime and becomes 'R' only once a record has arrived, so a missing record or failed query
// leaves it at 'E'.
void CFormParser::RefreshForm()
{
    TraceForm("刷新表单", "开始", __LINE__);
    m_mode = 'E';
    CDataDict *master = GetMasterDataDict();
    std::string sql;
    if (master != nullptr && BuildSelectSQL(sql, 1) == 0)
    {
        CServerDataSource source(GetDesktopRegKey(), GetDesktopID());
        const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
        // Cleared first, so that a message found afterwards can only come from this read: no
        // record leaves it empty, a failed query fills it.
        SetErrorMessage("");
        const std::int32_t selected = source.SelectRecordSet(records.Get(), sql, 0, 1, master->GetDataSourceID());
        // The caller tells a record that is not there from a server that did not give it.
        if (selected != 0)
            SetErrorMessage(source.GetErrorMessage());
        if (selected == 0 && records->GetRecordCount() == 1)
        {
            const RefPtr<CExtendData> event = NewRecordEvent(master);
            // The key uses the form's current values, because a save may have changed them and
            // OnRecordUpdated compares the event's key with the current fields.
            AddPrimaryKey(master, event.Get(), true);
            m_mode = 'R';
            const RefPtr<CExtendData> recordValue = AdoptRef(event->FindItemByPath(
                DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1));
            CRecord3 *record = records->GetRecord(0);
            int taken = 0;
            for (int index = 0; index < records->GetFieldCount(); ++index)
            {
                const std::string name = records->GetFieldInfo(index)->GetFieldName();
                std::string value;
                record->GetFieldValue(index, value);
                CExtendData *field = FindRecordField(name);
                if (field == nullptr)
                    continue;
                CExtendData *entry = recordValue->AddSection(DataItem::FieldValueSection);
                entry->AddStringItem(DataItem::fieldName, name.c_str());
                entry->AddStringItem(DataItem::fieldValue, value.c_str());
                // Read before the loop below overwrites it, so receivers see both the earlier and
                // the new value.
                entry->AddStringItem(DataItem::oldValue, Stored(field).c_str());
                // With all three values equal the field counts as unedited, and the next save
                // finds nothing to write for it.
                for (int id : {static_cast<int>(DataItem::fieldValue), static_cast<int>(DataItem::newValue),
                               static_cast<int>(DataItem::oldValue)})
                    field->SetString(id, value);
                ++taken;
            }
            // If no returned column has a form field, the event would carry no values, so neither
            // an announcement nor a redraw follows.
            if (taken > 0)
            {
                TraceForm("刷新表单", "向外传递记录的更新", __LINE__);
                // Cleared just before the call, because OnRecordUpdated sets it when it has
                // redrawn the controls; a value left from an earlier event would suppress the
                // redraw below.
                m_controlsShownByEvent = false;
                OnRecordUpdated(kChangeHere, this, this, event.Get());
                TraceForm("刷新表单", "更新表单中的数据", __LINE__);
                // Showing the record twice would ask the server for every control's data twice.
                if (!m_controlsShownByEvent)
                    UpdateControls(0);
            }
        }
    }
    TraceForm("刷新表单", "完成", __LINE__);
}

// Takes over a changed record when it is the one this form shows. RefreshForm calls it with
// kChangeHere for its own change, and other forms' changes arrive by the same route. The base
// class is called in every case, so the event travels on even when it does not concern this form.
std::int32_t CFormParser::OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record)
{
    CDataDict *master = GetMasterDataDict();
    const RefPtr<CExtendData> table =
        AdoptRef(record != nullptr && (kind == kChangeHere || (source != this && other != this))
                     ? record->FindItemByPath(DataItem::DataSourceProperty, DataItem::TablePropertySection, -1)
                     : nullptr);
    // The event must be about the same dictionary, since a key value alone could match a record of
    // another table.
    if (table && master != nullptr && EqualsNoCase(table->GetString(DataItem::dataDictionaryID), master->GetName()))
    {
        const RefPtr<CExtendData> values = AdoptRef(table->FindChild(DataItem::RecordValue));
        CExtendDataArray keys;
        if (values)
            values->CollectByPath(keys, DataItem::PrimaryKey, DataItem::FieldValueSection, -1);
        // An event without key entries never matches. This also covers a missing record section:
        // keys stays empty then, and values is not touched below.
        bool same = !keys.empty();
        for (const RefPtr<CExtendData> &key : keys)
        {
            std::string value;
            // Every key entry must match a form field, without regard to case. A key the form has
            // no field for counts as different, because the record cannot be identified with
            // certainty.
            if (GetRecordFieldValue(key->GetString(DataItem::fieldName), value) != 0 ||
                !EqualsNoCase(value, key->GetString(DataItem::fieldValue)))
            {
                same = false;
                break;
            }
        }
        if (same)
        {
            CExtendDataArray entries;
            values->CollectChildren(DataItem::FieldValueSection, entries);
            for (const RefPtr<CExtendData> &entry : entries)
                SetRecordFieldValue(entry->GetString(DataItem::fieldName), entry->GetString(DataItem::fieldValue));
            UpdateControls(0);
            // Tells RefreshForm that the controls already show the new record, so it does not draw
            // them a second time.
            m_controlsShownByEvent = true;
        }
    }
    return CFormatViewParser::OnRecordUpdated(kind, source, other, record);
}
