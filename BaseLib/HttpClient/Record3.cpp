// Field values, records and recordsets over the recordset stream.
#include "BaseLib/HttpClient/Record3.h"

#include <algorithm>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/HttpSocket/HttpSocket.h"
#include "BaseLib/HttpClient/ReplyBounds.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/SocketDataProvider.h"
#include "Platform/ByteOrder.h"

namespace
{
const char kShortLength[] = "读取字段值长度错误";
const char kBadLength[] = "字段值长度（%d）错误";
const char kNoMemory[] = "分配存储字段值的内存（%d）错误";
const char kShortValue[] = "读取字段值的内容错误";
const char kBadValue[] = "读取字段 %s 的数值错误：%s";
const char kBadNumber[] = "字段序号（%d）错误：不在0和记录的字段个数%d之间";
const char kBadSeparator[] = "记录之间存在不正确的分隔符（%d）";
const char kTooLarge[] = "服务器返回的记录集超过了允许的最大长度（%lld 字节）";

// What a record and each of its values hold in memory beyond their bytes, so that a stream of many empty
// values is counted at what it costs and not at the few bytes it took on the wire.
constexpr std::int64_t kRecordCost = sizeof(CRecord3) + 64;
constexpr std::int64_t kValueCost = sizeof(CFieldValue);

// A length the stream does not back never sizes the buffer at once: the value grows as bytes arrive.
constexpr std::size_t kReadStep = 1 << 16;

// Fills bytes with exactly count bytes, growing in steps of 64 KiB: for 150000 the sizes are
// 65536, 131072 and 150000. The inner loop repeats because a provider may deliver less than asked.
// On false bytes holds a partly filled buffer that must not be used.
template <typename Bytes> bool ReadExactly(CDataProvider &provider, Bytes &bytes, std::size_t count)
{
    bytes.clear();
    std::size_t at = 0;
    while (at < count)
    {
        bytes.resize(at + std::min(kReadStep, count - at));
        while (at < bytes.size())
        {
            const std::int32_t got = provider.Read(reinterpret_cast<unsigned char *>(bytes.data()) + at,
                                                   static_cast<std::int32_t>(bytes.size() - at));
            if (got <= 0)
                return false;
            at += static_cast<std::size_t>(got);
        }
    }
    return true;
}

// False covers both the end of the stream and a failed read; the two are not told apart here.
bool ReadByte(CDataProvider &provider, unsigned char &byte)
{
    return provider.Read(&byte, 1) == 1;
}
} // namespace

// CFieldValue

void CFieldValue::GetText(std::string &text) const
{
    text.clear();
    if (m_length <= 0 || m_data.empty())
        return;
    // Copying from c_str stops at the first zero byte, so a binary value comes out shortened.
    // CRecord3::GetFieldData gives the data with its full length.
    text.assign(m_data.c_str());
}

// Null and empty text stay distinct: null stores length -1, while "" stores length 0.
void CFieldValue::SetText(const char *text)
{
    m_data.clear();
    if (text == nullptr)
    {
        m_length = -1;
        return;
    }
    m_data.assign(text);
    m_length = static_cast<std::int32_t>(m_data.size());
}

// Reads a 32-bit little-endian length and then that many bytes: 03 00 00 00 61 62 63 is the value
// "abc". A length of -1 stands for null and 0 for empty, and neither has bytes after it. On
// failure the object is left as null, since both members are set only once the value is complete.
int CFieldValue::Read(CDataProvider &provider, std::string &failure)
{
    m_length = -1;
    m_data.clear();
    unsigned char head[4];
    std::size_t at = 0;
    while (at < sizeof head)
    {
        const std::int32_t got = provider.Read(head + at, static_cast<std::int32_t>(sizeof head - at));
        if (got <= 0)
        {
            failure = kShortLength;
            return -1;
        }
        at += static_cast<std::size_t>(got);
    }
    const std::int32_t length = platform::LoadLittleEndian<std::int32_t>(head);
    if (length == -1 || length == 0)
    {
        m_length = length;
        return 0;
    }
    if (length < -1)
    {
        failure = FormatText(kBadLength, length);
        return -1;
    }
    // Negative lengths are gone by now, so the cast to unsigned keeps the number as it is.
    if (static_cast<std::uint32_t>(length) > extenddata::GetItemLimit())
    {
        failure = FormatText(kNoMemory, length);
        return -1;
    }
    std::string bytes;
    if (!ReadExactly(provider, bytes, static_cast<std::size_t>(length)))
    {
        failure = kShortValue;
        return -1;
    }
    m_data = std::move(bytes);
    m_length = length;
    return 0;
}

// Writes the form that Read accepts. Null and empty values consist of their length alone, which
// keeps -1 and 0 apart on the wire.
int CFieldValue::WriteTo(CDataReceiver &receiver) const
{
    unsigned char head[4];
    platform::StoreLittleEndian<std::int32_t>(head, m_length);
    if (receiver.Write(head, sizeof head) != 0)
        return -1;
    if (m_length > 0 && receiver.Write(GetData(), m_length) != 0)
        return -1;
    return 0;
}

// CRecord3

CRecord3::~CRecord3()
{
    m_values.clear();
    m_fields.Reset();
}

// Gives the value as text. An empty value of a numeric field reads as "0", while a null value
// reads as empty text; length still reports the stored 0 or -1, so a caller can tell "0" from a
// number that was really sent. A number out of range sets the error message and returns -1 with
// text cleared.
int CRecord3::GetFieldValue(int number, std::string &text, std::int32_t *length)
{
    text.clear();
    if (number < 0 || number >= GetValueCount())
    {
        SetErrorMessage(FormatText(kBadNumber, number, GetValueCount()));
        return -1;
    }
    const CFieldValue &value = m_values[static_cast<std::size_t>(number)];
    if (value.GetLength() != 0)
        value.GetText(text);
    else if (const CFieldInfo *field = m_fields ? m_fields->GetFieldInfo(number) : nullptr; field && field->IsNumeric())
        text = "0";
    if (length != nullptr)
        *length = value.GetLength();
    return 0;
}

int CRecord3::GetFieldIndex(const std::string &name) const
{
    return m_fields ? m_fields->FindFieldIndex(name) : -1;
}

int CRecord3::GetFieldValueByName(const std::string &name, std::string &text, std::int32_t *length)
{
    const int index = GetFieldIndex(name);
    if (index < 0)
        return -1;
    return GetFieldValue(index, text, length);
}

// Returns the stored bytes without a copy, so the pointer must not be used once the value changes
// or the record goes. Length -1 is given for a null value and for a number out of range; the
// latter sets no error message.
const unsigned char *CRecord3::GetFieldData(int number, std::int32_t &length) const
{
    length = -1;
    if (number < 0 || number >= GetValueCount())
        return nullptr;
    const CFieldValue &value = m_values[static_cast<std::size_t>(number)];
    length = value.GetLength();
    return value.GetData();
}

int CRecord3::SetFieldValue(int number, const char *text)
{
    if (number < 0 || number >= GetValueCount())
    {
        SetErrorMessage(FormatText(kBadNumber, number, GetValueCount()));
        return -1;
    }
    m_values[static_cast<std::size_t>(number)].SetText(text);
    return 0;
}

// Compares the whole name without regard to case and returns the first match, or -1 when there is
// none or the record has no field list.
int CRecord3::FindWholeName(const std::string &name) const
{
    for (int i = 0; m_fields && i < m_fields->GetFieldCount(); ++i)
    {
        if (EqualsNoCase(m_fields->GetFieldInfo(i)->GetFieldName(), name))
            return i;
    }
    return -1;
}

// A name the record does not have is passed over without an error.
void CRecord3::SetFieldValueByName(const std::string &name, const char *text)
{
    const int index = FindWholeName(name);
    if (index >= 0)
        SetFieldValue(index, text);
}

// Appends one value per field in the order of the field list, so it is meant for a record that has
// no values yet. The stream carries no names or count, which makes the list the only guide to
// where the record ends. After -1 the values read so far remain, and CRecordSet3::Read drops such
// a record.
int CRecord3::ReadFieldValues(CDataProvider &provider)
{
    if (!m_fields)
        return -1;
    m_values.reserve(m_values.size() + static_cast<std::size_t>(m_fields->GetFieldCount()));
    for (int i = 0; i < m_fields->GetFieldCount(); ++i)
    {
        CFieldValue value;
        std::string failure;
        if (value.Read(provider, failure) != 0)
        {
            SetErrorMessage(FormatText(kBadValue, m_fields->GetFieldInfo(i)->GetFieldName().c_str(), failure.c_str()));
            return -1;
        }
        m_values.push_back(std::move(value));
    }
    return 0;
}

// The provider exists only for this call and feeds the values from the client's download.
int CRecord3::ReadFieldValuesFromFile(CServerClient &client)
{
    CHttpFileDataProvider provider;
    provider.Attach(&client);
    return ReadFieldValues(provider);
}

int CRecord3::ReadFieldValuesFromSocket(CHttpSocket &socket)
{
    CSocketDataProvider provider(&socket);
    return ReadFieldValues(provider);
}

// Frames the values with the record mark in front and the trailer behind, the two bytes
// CRecordSet3::Read looks for between records.
int CRecord3::WriteTo(CDataReceiver &receiver) const
{
    if (receiver.Write(&recordstream::kRecordMark, 1) != 0)
        return -1;
    for (const auto &value : m_values)
    {
        if (value.WriteTo(receiver) != 0)
            return -1;
    }
    return receiver.Write(&recordstream::kRecordTrailer, 1) != 0 ? -1 : 0;
}

// The copy has its own values but shares the field list with this record. The caller receives a
// reference.
CRecord3 *CRecord3::Clone()
{
    auto copy = MakeRef<CRecord3>(m_fields.Get());
    copy->m_values = m_values;
    return copy.Detach();
}

// Creates one default value per field, so that SetFieldValue accepts each field number. A null
// list gives a record with no values. The caller receives a reference.
CRecord3 *CRecord3::CreateEmpty(CFieldInfoList *fields)
{
    auto record = MakeRef<CRecord3>(fields);
    for (int i = 0; fields != nullptr && i < fields->GetFieldCount(); ++i)
        record->m_values.emplace_back();
    return record.Detach();
}

// Adds one section per field with its name and text, the same two items FindRecord and
// InsertRecord read from their pairs. The text comes from GetFieldValue, so an empty numeric value
// is written as "0" and a null one as empty text.
void CRecord3::WriteToExtendData(CExtendDataCollection &collection)
{
    for (int i = 0; m_fields && i < m_fields->GetFieldCount(); ++i)
    {
        auto section = MakeRef<CExtendDataSection>();
        section->SetID(DataItem::FieldValueSection);
        section->AddStringItem(DataItem::fieldName, m_fields->GetFieldInfo(i)->GetFieldName().c_str());
        std::string text;
        GetFieldValue(i, text);
        section->AddStringItem(DataItem::fieldValue, text.c_str(), static_cast<int>(text.size()));
        collection.Add(section.Get());
    }
}

// A field of the record takes precedence over a CBase property of the same name.
std::int32_t CRecord3::GetProperty(const std::string &name, std::string &value)
{
    const int index = FindWholeName(name);
    if (index >= 0 && GetFieldValue(index, value) == 0)
        return 0;
    return CBase::GetProperty(name, value);
}

// CRecordSet3

CRecordSet3::CRecordSet3() : m_fields(MakeRef<CFieldInfoList>()) {}

CRecordSet3::~CRecordSet3()
{
    m_records.clear();
    m_fields.Reset();
}

// The set keeps its reference and the caller gets none, so the pointer may dangle once the record
// is removed.
CRecord3 *CRecordSet3::GetRecord(int index) const
{
    if (index < 0 || index >= GetRecordCount())
        return nullptr;
    return m_records[static_cast<std::size_t>(index)].Get();
}

// Takes over the reference the caller holds, which the caller must not release afterwards. Null is
// ignored.
void CRecordSet3::AddRecord(CRecord3 *record)
{
    if (record != nullptr)
        m_records.push_back(AdoptRef(record));
}

void CRecordSet3::RemoveRecord(int index)
{
    if (index >= 0 && index < GetRecordCount())
        m_records.erase(m_records.begin() + index);
}

int CRecordSet3::ReadFromFile(CServerClient &client)
{
    CHttpFileDataProvider provider;
    provider.Attach(&client);
    return Read(provider);
}

int CRecordSet3::ReadFromSocket(CHttpSocket &socket)
{
    CSocketDataProvider provider(&socket);
    const int result = Read(provider);
    // This comes before the result is looked at, so records kept from a failed read have the
    // parser too.
    for (const auto &record : m_records)
        record->SetParser(GetParser());
    // A stream cut by the reply's bounds fails, even between records, and says so rather than which value
    // it was cut in.
    if (!socket.GetReplyBoundText().empty())
    {
        SetErrorCode(-1);
        SetErrorMessage(socket.GetReplyBoundText());
        return -1;
    }
    return result;
}

// Replaces the records with those of the stream: first the field list, then records introduced by
// a mark byte until the end mark. Returns 0 or -1 with the error set. Records completed before a
// failure stay in the set, so a count above zero does not prove success.
int CRecordSet3::Read(CDataProvider &provider)
{
    RemoveAllRecords();
    try
    {
        // The field list has to come first, because each record takes from it how many values to
        // read.
        m_fields->Read(provider);
        unsigned char mark = 0;
        bool afterRecord = false;
        const std::int64_t limit = replybounds::GetByteLimit();
        std::int64_t held = 0;
        // Running out of bytes between records ends the loop just as the end mark does. That is
        // why ReadFromSocket looks at the bound text even after a result of 0.
        while (ReadByte(provider, mark))
        {
            if (mark == recordstream::kEndMark)
                break;
            // The framework's own writer closes every record with this byte.
            if (mark == recordstream::kRecordTrailer && afterRecord)
            {
                // One trailer is accepted per record; the flag is set again only after the next
                // record has been read.
                afterRecord = false;
                continue;
            }
            if (mark != recordstream::kRecordMark)
            {
                SetErrorCode(-1);
                // The byte is shown as a signed number, so FE appears as -2.
                SetErrorMessage(FormatText(kBadSeparator, static_cast<int>(static_cast<signed char>(mark))));
                return -1;
            }
            auto record = MakeRef<CRecord3>(m_fields.Get());
            if (record->ReadFieldValues(provider) != 0)
            {
                SetErrorCode(-1);
                SetErrorMessage(record->GetErrorMessage());
                return -1;
            }
            // Adds the fixed costs and the data bytes. A record with values of length 5 and -1
            // counts kRecordCost + 2 * kValueCost + 5, because a null length is raised to 0 and
            // not subtracted.
            held += kRecordCost;
            for (int i = 0; i < record->GetValueCount(); ++i)
            {
                std::int32_t length = 0;
                record->GetFieldData(i, length);
                held += kValueCost + std::max(length, 0);
            }
            // The check comes after the record is read but before it is stored, so the set itself
            // does not pass the limit.
            if (held > limit)
            {
                SetErrorCode(-1);
                SetErrorMessage(FormatText(kTooLarge, static_cast<long long>(limit)));
                return -1;
            }
            m_records.push_back(std::move(record));
            afterRecord = true;
        }
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
    return 0;
}

// Finds the first record from start on whose fields equal all the pairs, ignoring case. A negative
// start counts as 0, and passing the last index plus 1 continues a search. Without pairs the first
// record in range matches. The returned record still belongs to the set; when there is none, index
// is -1.
CRecord3 *CRecordSet3::FindRecord(CExtendDataCollection &pairs, int start, int &index)
{
    index = -1;
    // The pairs are read once here instead of again for each record.
    std::vector<std::pair<std::string, std::string>> wanted;
    for (int i = 0; i < pairs.GetCount(); ++i)
    {
        CExtendData *pair = pairs.GetAt(i);
        wanted.emplace_back(pair->GetString(DataItem::fieldName), pair->GetString(DataItem::fieldValue));
    }
    for (int r = std::max(start, 0); r < GetRecordCount(); ++r)
    {
        CRecord3 *record = GetRecord(r);
        bool equal = true;
        for (const auto &[name, value] : wanted)
        {
            std::string text;
            // A name the record cannot resolve ends the whole search; it does not merely skip this
            // record.
            if (record->GetFieldValueByName(name, text) != 0)
                return nullptr;
            if (!EqualsNoCase(text, value))
            {
                equal = false;
                break;
            }
        }
        if (equal)
        {
            index = r;
            return record;
        }
    }
    return nullptr;
}

// Builds a record with the set's fields and fills in the pairs; names without a field are passed
// over, and fields without a pair keep their default value.
CRecord3 *CRecordSet3::InsertRecord(int &index, CExtendDataCollection &pairs)
{
    CRecord3 *record = CRecord3::CreateEmpty(m_fields.Get());
    if (index < 0)
    {
        // The set takes over the reference here, and the record pointer stays usable below because
        // the set now keeps it alive. With two records already present, index becomes 2.
        m_records.push_back(AdoptRef(record));
        index = GetRecordCount() - 1;
    }
    for (int i = 0; i < pairs.GetCount(); ++i)
    {
        CExtendData *pair = pairs.GetAt(i);
        const std::string value = pair->GetString(DataItem::fieldValue);
        record->SetFieldValueByName(pair->GetString(DataItem::fieldName), value.c_str());
    }
    return record;
}

std::string CRecordSet3::GetTableName()
{
    return m_fields->GetTableName();
}
