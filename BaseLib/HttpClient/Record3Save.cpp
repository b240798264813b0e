// Records saved through their form's data dictionary, and the other record operations that need it.
#include <algorithm>
#include <cstring>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/ListControlHost.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/TableLink.h"
#include "BaseLib/HttpClient/TempTrans.h"

namespace
{
const char kNoDictionary[] = "没有定义要保存记录的数据字典";
// The placeholder takes the error text the parser holds after a failed fetch; with no such text
// the plain message above is used instead.
const char kDictionaryNotFetched[] = "没有取到要保存记录的数据字典：%s";

// Compares the raw values held, not their meaning: "5" against "5.0" counts as changed because the
// lengths 1 and 3 differ. Null (-1) and empty (0) differ by length too, so clearing a field to
// empty is a change from null. Both records must number their fields alike.
bool ValueChanged(const CRecord3 &record, const CRecord3 &loaded, int number)
{
    std::int32_t length = -1;
    std::int32_t loadedLength = -1;
    const unsigned char *bytes = record.GetFieldData(number, length);
    const unsigned char *loadedBytes = loaded.GetFieldData(number, loadedLength);
    if (length != loadedLength)
        return true;
    // Equal lengths of -1 or 0 leave no bytes to compare and mean unchanged. The guards must stay
    // ahead of memcmp, since -1 cast to size_t would become a huge count.
    return bytes != nullptr && loadedBytes != nullptr && length > 0 &&
           std::memcmp(bytes, loadedBytes, static_cast<std::size_t>(length)) != 0;
}

// The change block handed to the control: 20015 / DataSourceProperty / TablePropertySection / RecordValue.
CExtendDataSection *NewChangeBlock(RefPtr<CExtendDataSection> &root, CDataDict &dictionary)
{
    // The caller's root owns the whole tree. The pointer returned is the innermost section without
    // a reference of its own, so root has to be kept for as long as that section is filled or
    // read.
    root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    CExtendDataSection *table = root->AddSection(DataItem::DataSourceProperty)->AddSection(DataItem::TablePropertySection);
    table->AddStringItem(DataItem::dataDictionaryID, dictionary.GetName().c_str());
    table->AddStringItem(DataItem::tableName, dictionary.GetTableName().c_str());
    return table->AddSection(DataItem::RecordValue);
}
} // namespace

// Goes through the record's own parser, whereas SaveChanges asks the parser of the control it is
// given.
CDataDict *CRecord3::GetDataDict()
{
    CParser *parser = GetParser();
    if (parser == nullptr || !m_fields)
        return nullptr;
    return parser->GetDataDict(m_fields->GetDictionaryId(), 0);
}

// Builds the filter from the values the record holds now. With key fields ORDERID = 7 and LINE =
// 2, both numeric, the text becomes "ORDERID=7 AND LINE=2". Without a dictionary the result is 0
// and the text is empty.
int CRecord3::BuildKeyCondition(std::string &text)
{
    text.clear();
    CDataDict *dictionary = GetDataDict();
    if (dictionary == nullptr)
        return 0;
    std::vector<std::string> keys;
    dictionary->GetPrimaryKeyFields(keys);
    for (const std::string &key : keys)
    {
        CFieldInfo *field = m_fields->FindField(key);
        if (field == nullptr)
            continue;
        // The name enters the condition as it stands, so it must pass as an SQL name first. On
        // failure the text is emptied, because a condition holding only some of the keys would
        // match more rows than this record.
        if (!IsSqlName(field->GetFieldName(), *this))
        {
            text.clear();
            return -1;
        }
        std::string value;
        GetFieldValueByName(key, value);
        // Rewrites value in place as a literal of the field's type; what follows the equals sign
        // below is that literal, no longer the plain text.
        if (CExtendData::FormatSqlValue(field->GetType(), value) != 0)
        {
            SetErrorMessage(FormatText("主键字段 %s 的值不是正确的数据", field->GetFieldName().c_str()));
            text.clear();
            return -1;
        }
        const std::string pair = FormatText("%s=%s", field->GetFieldName().c_str(), value.c_str());
        // Every key field must match: the pairs of a composite key are ANDed.
        text = text.empty() ? pair : FormatText("%s AND %s", text.c_str(), pair.c_str());
    }
    return 0;
}

// Adds the key as name and value pairs in plain text, not as the SQL literals of
// BuildKeyCondition. The values are read from the record at the time of the call, so the order
// relative to other changes of the record matters.
void CRecord3::AddKeySection(CExtendDataSection &values, CDataDict &dictionary)
{
    CExtendDataSection *key = values.AddSection(DataItem::PrimaryKey);
    std::vector<std::string> keys;
    dictionary.GetPrimaryKeyFields(keys);
    for (const std::string &name : keys)
    {
        std::string value;
        GetFieldValueByName(name, value);
        CExtendDataSection *pair = key->AddSection(DataItem::FieldValueSection);
        pair->AddStringItem(DataItem::fieldName, name.c_str());
        pair->AddStringItem(DataItem::fieldValue, value.c_str(), static_cast<int>(value.size()));
    }
}

// The read argument is null for an add, and then no old value is sent.
void CRecord3::AddSavedField(CExtendDataSection &fields, int number, CRecord3 *read)
{
    const std::string name = m_fields->GetFieldInfo(number)->GetFieldName();
    std::string value;
    GetFieldValue(number, value);
    CExtendDataSection *field = fields.AddSection(DataItem::FieldValueSection);
    field->AddStringItem(DataItem::fieldName, name.c_str());
    field->AddCharItem(DataItem::parameterType, 2);
    field->AddStringItem(DataItem::fieldValue, value.c_str(), static_cast<int>(value.size()));
    // This field carries two further items besides its value, on add and update alike and whatever
    // the case of its name.
    if (EqualsNoCase(name, "RUID"))
    {
        field->AddCharItem(DataItem::valueMode, 2);
        field->AddCharItem(DataItem::fieldType, 'U');
    }
    // A value remembered from a lost reply takes precedence over the loaded one. Say the field was
    // loaded as "A", "B" was sent and the reply was lost, and the user now enters "C": the old
    // value sent is "B", since naming "A" would make the server refuse the update if it did store
    // "B".
    if (read != nullptr)
    {
        std::string before;
        if (const auto sent = m_maybeStored.find(number); sent != m_maybeStored.end())
            before = sent->second;
        else
            read->GetFieldValue(number, before);
        field->AddStringItem(DataItem::oldValue, before.c_str(), static_cast<int>(before.size()));
    }
}

int CRecord3::SaveChanges(CBase *control, CRecord3 *loaded)
{
    CParser *parser = control != nullptr ? control->GetParser() : nullptr;
    // Emptied before the dictionary is fetched, so that any text found there afterwards belongs to
    // this fetch and not to an earlier failure.
    if (parser != nullptr)
        parser->SetErrorMessage("");
    CDataDict *dictionary = parser != nullptr && m_fields ? parser->GetDataDict(m_fields->GetDictionaryId(), 0) : nullptr;
    if (dictionary == nullptr)
    {
        // The dictionary comes from the server at the first save: a server out of reach is the cause to tell.
        const std::string reason = parser != nullptr ? parser->GetErrorMessage() : std::string();
        SetErrorMessage(reason.empty() ? std::string(kNoDictionary) : FormatText(kDictionaryNotFetched, reason.c_str()));
        return -1;
    }
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    const bool update = loaded != nullptr;
    request->AddStringItem(DataItem::dataDictionaryID,
                           (update ? m_fields->GetDictionaryId() : dictionary->GetName()).c_str());
    CExtendDataSection *fields = request->AddSection(DataItem::FieldValueSection);
    int changed = 0;
    for (int i = 0; i < m_fields->GetFieldCount(); ++i)
    {
        // For an add, update is false and the test stops before loaded, which is null then, is
        // dereferenced.
        if (update && !ValueChanged(*this, *loaded, i))
            continue;
        AddSavedField(*fields, i, loaded);
        ++changed;
    }
    CTempTrans trans(parser->GetDesktopRegKey(), parser->GetDesktopID());
    CExtendDataSection *replyPointer = nullptr;
    std::int32_t result = 0;
    if (update)
    {
        // Nothing to send; the record's error text stays as it was.
        if (changed == 0)
            return -1;
        std::string condition;
        if (BuildKeyCondition(condition) != 0)
            return -1;
        request->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        if (parser->HasDebugLog())
            parser->WriteDebugLog(control->GetObjectName(), "保存主表", "向服务器发送修改表单的请求",
                                  FormatText("%s %d %s %s", "BaseLib/HttpClient/Record3", __LINE__, __DATE__, __TIME__));
        result = trans.UpdateForm(request.Get(), replyPointer);
    }
    else
    {
        result = trans.AddForm(request.Get(), replyPointer);
    }
    // Takes over the reference handed out by the request before the result is looked at, so the
    // reply is released on every way out.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    if (result == -1)
    {
        SetErrorCode(trans.GetErrorCode());
        SetErrorMessage(trans.GetErrorMessage());
        // A lost reply leaves open whether the update was stored. The values just sent are kept by
        // field number for AddSavedField to name as old values next time; other errors leave the
        // map as it is.
        if (update && IsReplyLostError(trans.GetErrorMessage()))
            for (int i = 0; i < m_fields->GetFieldCount(); ++i)
                if (ValueChanged(*this, *loaded, i))
                    GetFieldValue(i, m_maybeStored[i]);
        return -1;
    }
    // The server has answered, so nothing about its stored values is in doubt any longer.
    m_maybeStored.clear();
    // Success without returned values: the record stays as it is and the control is not called.
    if (!reply)
        return 0;
    RefPtr<CExtendDataSection> changes;
    CExtendDataSection *values = NewChangeBlock(changes, *dictionary);
    int differing = 0;
    CExtendDataArray returned;
    reply->CollectChildren(DataItem::FieldValueSection, returned);
    for (const RefPtr<CExtendData> &item : returned)
    {
        const std::string name = item->GetString(DataItem::fieldName);
        const std::string serverValue = item->GetString(DataItem::fieldValue);
        std::string own;
        const bool known = GetFieldValueByName(name, own) == 0;
        // Compared as text: own "12" against a returned "12.00" differs, so the record takes
        // "12.00" and an update reports "12" as the old value. A returned field the record cannot
        // read counts as differing too.
        const bool differs = !known || own != serverValue;
        // An update reports only what the server altered, while an add reports every returned
        // field, because the whole row is new to the control.
        if (update && !differs)
            continue;
        CExtendDataSection *entry = values->AddSection(DataItem::FieldValueSection);
        entry->AddStringItem(DataItem::fieldName, name.c_str());
        entry->AddStringItem(DataItem::fieldValue, serverValue.c_str(), static_cast<int>(serverValue.size()));
        // own was read before the record is overwritten below, so it still holds the value from
        // before the server's change.
        if (update)
            entry->AddStringItem(DataItem::oldValue, own.c_str(), static_cast<int>(own.size()));
        if (differs)
        {
            SetFieldValueByName(name, serverValue.c_str());
            ++differing;
        }
    }
    // Must follow the loop: a key value assigned by the server has been written into the record by
    // then, and the control receives that one.
    AddKeySection(*values, *dictionary);
    // Without a host the save still succeeds. An add is announced even when nothing differed; an
    // update only when the server changed something.
    if (CListControlHost *host = FindListControlHost(control))
    {
        if (!update)
            host->OnRecordInserted(1, control, control, changes.Get());
        else if (differing > 0)
            host->OnRecordUpdated(1, control, control, changes.Get());
    }
    return 0;
}

// Columns and literals grow in step, one of each per field. For target fields ID, NAME and NOTE,
// with NAME given by the caller as 'x' and ID held by the record as 5, the statement lists
// (ID,NAME) and VALUES(5,'x'); NOTE, found in neither, is left out. With no column, dictionary or
// data source nothing is executed and nothing is raised.
void CRecord3::InsertIntoTable(CServerDataSource *dataSource, const std::string &dataSourceID,
                               CFieldInfoList *target, CNameValueList *values)
{
    std::string columns;
    std::string literals;
    for (int i = 0; target != nullptr && i < target->GetFieldCount(); ++i)
    {
        const std::string name = target->GetFieldInfo(i)->GetFieldName();
        std::string value;
        // A value from the caller wins over the record's own, even when the record has the field.
        if (CNameValuePair *pair = values != nullptr ? values->FindPair(name) : nullptr)
        {
            // The caller hands literals; one literal and nothing more is taken.
            value = pair->GetValueText();
            if (!IsSqlLiteral(value))
                throw CThrow(-1, FormatText("字段 %s 的值 %s 不是一个SQL常量", name.c_str(), value.c_str()));
        }
        else
        {
            const int own = FindWholeName(name);
            if (own < 0)
                continue;
            GetFieldValue(own, value);
            const CFieldInfo *field = m_fields->GetFieldInfo(own);
            if (CExtendData::FormatSqlValue(field->GetType(), value) != 0)
                throw CThrow(-1, FormatText("字段 %s 的值不是正确的数据", field->GetFieldName().c_str()));
        }
        // Checked before it joins the column list, where it stands unquoted; the table name passes
        // the same check below.
        CheckedSqlName(name);
        columns = columns.empty() ? name : columns + "," + name;
        literals = literals.empty() ? value : literals + "," + value;
    }
    CDataDict *dictionary = GetDataDict();
    if (columns.empty() || dictionary == nullptr || dataSource == nullptr)
        return;
    const std::string sql =
        FormatText("INSERT INTO %s (%s) VALUES(%s)", CheckedSqlName(dictionary->GetTableName()).c_str(),
                   columns.c_str(), literals.c_str());
    std::int32_t count = 0;
    // Only a result of -1 raises; the row count is not looked at.
    if (dataSource->ExecuteNonQuery(sql, count, dataSourceID) == -1)
        dataSource->ThrowError();
}

// Field numbers follow the order of the link's names with unknown ones closed up: for A, X, B with
// X unknown, B becomes field 1, and known[1] is B as well.
CRecord3 *CRecord3::CreateFromDictionary(CDataDict *dictionary, CTableLink *link)
{
    if (dictionary == nullptr || link == nullptr)
        return nullptr;
    std::vector<std::string> names;
    link->GetFieldNames(names);
    auto fields = MakeRef<CFieldInfoList>();
    std::vector<std::string> known;
    for (const std::string &name : names)
    {
        CExtendData *definition = dictionary->FindFieldRecord(name, 0);
        if (definition == nullptr)
            continue;
        // The temporary drops its reference at the end of the statement, so the list must hold one
        // of its own.
        fields->Add(AdoptRef(CFieldInfo::CreateFromDefinition(definition, nullptr)).Get());
        known.push_back(name);
    }
    // Only the names the dictionary knows get a value, so values and descriptions stay in line.
    CRecord3 *record = CreateEmpty(fields.Get());
    for (std::size_t i = 0; i < known.size(); ++i)
    {
        std::string value;
        link->GetFieldValue(known[i], value);
        record->SetFieldValue(static_cast<int>(i), value.c_str());
    }
    return record;
}
