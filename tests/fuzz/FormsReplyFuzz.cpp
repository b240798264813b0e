// Fuzz target of what a forms server page sends back: the reply block that becomes a call's result,
// and the record stream a recordset reads after it. Whatever the bytes, reading ends in a result, an
// error text or a CThrow, and the records read write out and read back as the same records.
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ReplyResult.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
bool Prepare()
{
    // Keeps a legitimate but huge value from exhausting the fuzzer's memory.
    extenddata::SetItemLimit(4u << 20);
    return true;
}

void ReadReply(const std::uint8_t *data, std::size_t size)
{
    try
    {
        RefPtr<CExtendDataSection> root = NewReplyRoot();
        AppendBlockItems(*root, data, size);
        CBase target;
        ApplyReplyResult(root.Get(), target);
        GetReplyPageCode(root.Get());
    }
    catch (const CThrow &)
    {
    }
}

// The records' values as texts, field by field.
std::vector<std::string> Values(CRecordSet3 &records)
{
    std::vector<std::string> values;
    for (int r = 0; r < records.GetRecordCount(); ++r)
    {
        CRecord3 *record = records.GetRecord(r);
        for (int f = 0; f < record->GetValueCount(); ++f)
        {
            std::string text;
            std::int32_t length = 0;
            record->GetFieldValue(f, text, &length);
            values.push_back(std::to_string(length) + ':' + text);
        }
    }
    return values;
}

void ReadRecordStream(const std::uint8_t *data, std::size_t size)
{
    CMemoryDataProvider provider;
    provider.SetData(data, static_cast<std::uint32_t>(size));
    provider.Reset();
    RefPtr<CRecordSet3> records = AdoptRef(new CRecordSet3);
    try
    {
        if (records->Read(provider) != 0)
            return;
    }
    catch (const CThrow &)
    {
        return;
    }
    // What was read writes out as a record stream again and reads back as the same values.
    CMemoryDataReceiver written;
    written.Open();
    if (records->GetFieldInfoList()->Write(written) != 0)
        return;
    for (int r = 0; r < records->GetRecordCount(); ++r)
    {
        if (records->GetRecord(r)->WriteTo(written) != 0)
            return;
    }
    written.Write(&recordstream::kEndMark, 1);
    CMemoryDataProvider again;
    again.SetData(written.GetBuffer(), static_cast<std::uint32_t>(written.GetBytes().size()));
    again.Reset();
    RefPtr<CRecordSet3> reread = AdoptRef(new CRecordSet3);
    try
    {
        if (reread->Read(again) != 0)
            std::abort();
    }
    catch (const CThrow &)
    {
        std::abort();
    }
    if (Values(*reread) != Values(*records))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool prepared = Prepare();
    (void)prepared;
    if (size > (1u << 24))
        return 0;
    ReadReply(data, size);
    ReadRecordStream(data, size);
    return 0;
}
