#pragma once
// Records and recordsets: the client-side form of a tabular server result. A recordset reads itself from
// a recordset stream (start mark already consumed): the field list block, then per record the byte 0xF5
// and one length-prefixed value per field, then the end mark 0xFE.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/FieldInfo.h"

class CDataDict;
class CDataProvider;
class CExtendDataSection;
class CNameValueList;
class CServerDataSource;
class CTableLink;
class CDataReceiver;
class CExtendData;
class CExtendDataCollection;
class CHttpSocket;
class CServerClient;

namespace recordstream
{
constexpr unsigned char kStartMark = 0xF4;
constexpr unsigned char kRecordMark = 0xF5;
constexpr unsigned char kEndMark = 0xFE;
// Written by the framework's own writer after each record's values.
constexpr unsigned char kRecordTrailer = 0xFF;
} // namespace recordstream

// One value of one record: length -1 null, 0 empty, above 0 the number of bytes held. A plain value held
// inside its record, so that a record costs little more than its bytes (short values need no allocation).
class CFieldValue
{
public:
    std::int32_t GetLength() const { return m_length; }
    const unsigned char *GetData() const
    {
        return m_data.empty() ? nullptr : reinterpret_cast<const unsigned char *>(m_data.data());
    }
    void GetText(std::string &text) const;
    // Null gives the null value.
    void SetText(const char *text);
    // 0, or -1 with the reason in failure.
    int Read(CDataProvider &provider, std::string &failure);
    int WriteTo(CDataReceiver &receiver) const;

private:
    std::int32_t m_length = -1;
    std::string m_data;
};

class CRecord3 : public CBase
{
public:
    explicit CRecord3(CFieldInfoList *fields = nullptr) : m_fields(KeepRef(fields)) {}
    ~CRecord3() override;

    // No reference added.
    CFieldInfoList *GetFieldInfoList() const { return m_fields.Get(); }
    int GetValueCount() const { return static_cast<int>(m_values.size()); }

    int GetFieldValue(int number, std::string &text, std::int32_t *length = nullptr);
    int GetFieldValueByName(const std::string &name, std::string &text, std::int32_t *length = nullptr);
    int GetFieldIndex(const std::string &name) const;
    const unsigned char *GetFieldData(int number, std::int32_t &length) const;
    int SetFieldValue(int number, const char *text);
    void SetFieldValueByName(const std::string &name, const char *text);
    void ClearValues() { m_values.clear(); }

    // Appends one value per field of the field list. 0, or -1 with the error text.
    int ReadFieldValues(CDataProvider &provider);
    // The same from what follows a reply on the client's upload channel, or on its socket.
    int ReadFieldValuesFromFile(CServerClient &client);
    int ReadFieldValuesFromSocket(CHttpSocket &socket);
    int WriteTo(CDataReceiver &receiver) const;
    // New records (the caller's reference).
    CRecord3 *Clone();
    static CRecord3 *CreateEmpty(CFieldInfoList *fields);
    // Appends one FieldValueSection (name and value) per field.
    void WriteToExtendData(CExtendDataCollection &collection);

    std::int32_t GetProperty(const std::string &name, std::string &value) override;

    // Saving through the form's data dictionary (Record3Save.cpp). With the copy as loaded, the changed
    // fields go to the update page (an unchanged record sends nothing and fails with a reason); without
    // it, all fields go to the add page. Values the server changed come back into the record and the
    // control hears of them. 0, or -1 with the error text.
    int SaveChanges(CBase *control, CRecord3 *loaded);
    // The dictionary named by the field list, through the record's parser; null without one.
    CDataDict *GetDataDict();
    // "KEY1=literal AND KEY2=literal" over the dictionary's primary key; 0, or -1 when a key value is no
    // literal of its field's type.
    int BuildKeyCondition(std::string &text);
    // INSERT of the target's fields: values from the list as the caller's literals, else the record's own
    // values as literals of their types. Raises CThrow on failure.
    void InsertIntoTable(CServerDataSource *dataSource, const std::string &dataSourceID, CFieldInfoList *target,
                         CNameValueList *values);
    // A new record over the link's fields that the dictionary knows (the caller's reference), or null.
    static CRecord3 *CreateFromDictionary(CDataDict *dictionary, CTableLink *link);

    // Evaluates a condition section (FilterSection entries joined by AND / OR) against the record.
    int MatchCondition(CExtendData *condition, int &result);
    // The same chain over a section of FieldValueSections (the old value where one is kept), all as texts.
    static int MatchFieldValueSections(CExtendData *values, CExtendData *condition, int &result);

private:
    int FindWholeName(const std::string &name) const;
    void AddKeySection(CExtendDataSection &values, CDataDict &dictionary);
    // The field's entry of a save request; for an update with the value it had when it was read, so that
    // the server can refuse to overwrite what someone else saved since.
    void AddSavedField(CExtendDataSection &fields, int number, CRecord3 *read);

    RefPtr<CFieldInfoList> m_fields;
    std::vector<CFieldValue> m_values;
    // By field number: values of an update whose reply was lost. The server most likely holds them, so the
    // next update names them as the values read.
    std::map<int, std::string> m_maybeStored;
};

class CRecordSet3 : public CBase
{
public:
    CRecordSet3();
    ~CRecordSet3() override;

    int GetFieldCount() const { return m_fields->GetFieldCount(); }
    CFieldInfo *GetFieldInfo(int index) const { return m_fields->GetFieldInfo(index); }
    CFieldInfo *FindField(const std::string &name) const { return m_fields->FindField(name); }
    CFieldInfoList *GetFieldInfoList() const { return m_fields.Get(); }

    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    // No reference added; null outside the range.
    CRecord3 *GetRecord(int index) const;
    // Takes over the caller's reference.
    void AddRecord(CRecord3 *record);
    void RemoveRecord(int index);
    void RemoveAllRecords() { m_records.clear(); }

    // Reads the stream after its start mark. 0, or -1 with the error code and text; records read before
    // a failure stay.
    int Read(CDataProvider &provider);
    // The stream that follows a reply on the client's upload channel, or on its socket; records read
    // from the socket get the set's parser.
    int ReadFromFile(CServerClient &client);
    int ReadFromSocket(CHttpSocket &socket);

    // Pairs are FieldValueSections (name, value). Null and index -1 when none matches.
    CRecord3 *FindRecord(CExtendDataCollection &pairs, int start, int &index);
    // A negative index appends the new record and gives its index; otherwise the record is the caller's.
    CRecord3 *InsertRecord(int &index, CExtendDataCollection &pairs);
    std::string GetTableName();

private:
    RefPtr<CFieldInfoList> m_fields;
    std::vector<RefPtr<CRecord3>> m_records;
};
