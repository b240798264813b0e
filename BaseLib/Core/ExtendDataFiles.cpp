// Extend data in files and database fields.
#include <mutex>

#include <cstring>

#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/File.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/PlatformFile.h"

namespace
{
const char kNoChannel[] = "没有可以读写数据库字段的服务";

std::mutex g_channelMutex;
FieldDataChannel g_channel;

// Returns a copy made under the lock, so the channel's functions are called with the lock free,
// and a concurrent SetFieldDataChannel cannot swap them in the middle of an operation.
FieldDataChannel CurrentChannel()
{
    std::lock_guard lock(g_channelMutex);
    return g_channel;
}

} // namespace

int CExtendData::SaveToFile(const std::string &path)
{
    try
    {
        CalcSize();
        const std::vector<unsigned char> bytes = SerializeChildren(this);
        // The file is replaced whole: a failure on the way leaves the earlier file as it was.
        const std::size_t separator = path.find_last_of("/\\");
        // The directory part is created first when there is one. "data/a.bin" creates "data",
        // while "a.bin" has no separator and "/a.bin" has it at position 0, so both skip this
        // step.
        if (separator != std::string::npos && separator > 0 && CreateDirectoryPath(path.substr(0, separator)) != 0)
        {
            std::string text;
            TakeLastErrorText(text);
            SetError(text);
            return -1;
        }
        int error = 0;
        if (!platform::WriteFileAtomically(platform::FilePath::Ansi(path),
                                           std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                                           error, 0644))
        {
            SetError("写入扩展数据文件（" + path + "）错误：" + std::strerror(error));
            return -1;
        }
        return 0;
    }
    catch (const CThrow &failure)
    {
        SetError(failure.GetErrorText());
        return -1;
    }
}

// Failures are reported by exception, unlike in SaveToFile: a file that cannot be opened throws
// CThrow with the provider's message, and whatever the parser throws passes through to the caller.
void LoadFromFile(const std::string &path, CExtendDataArray &items)
{
    CFileDataProvider provider;
    if (provider.Open(path, CFile::modeRead | CFile::shareDenyWrite) != 0)
        throw CThrow(-1, provider.GetErrorMessage());
    provider.Reset();
    ParseFromProvider(provider, items);
}

void SetFieldDataChannel(const FieldDataChannel &channel)
{
    std::lock_guard lock(g_channelMutex);
    g_channel = channel;
}

// Gives the caller a section with one reference to release. The result is null when there is no
// channel or provider, when parsing raises CThrow, or when the first item is missing or not a
// section. Items after the first are dropped, and no error text reaches the caller.
CExtendDataSection *LoadExtendDataFromField(const std::string &desktopsKey, const std::string &desktopID,
                                            const std::string &sql, const std::string &dataSourceID)
{
    const FieldDataChannel channel = CurrentChannel();
    if (channel.openProvider == nullptr)
        return nullptr;
    std::string error;
    auto provider = AdoptRef(channel.openProvider(desktopsKey, desktopID, sql, dataSourceID, error));
    if (!provider)
        return nullptr;
    CExtendDataArray items;
    try
    {
        ParseFromProvider(*provider, items);
    }
    catch (const CThrow &)
    {
        return nullptr;
    }
    if (items.empty() || items.front() == nullptr || items.front()->AsSection() == nullptr)
        return nullptr;
    // KeepRef adds a reference before items goes out of scope and releases its own; Detach then
    // passes the added one to the caller without releasing it.
    return KeepRef(items.front()->AsSection()).Detach();
}

int CExtendData::SaveExtendDataToField(const std::string &desktopsKey, const std::string &desktopID,
                                       const std::string &sql, const std::string &dataSourceID)
{
    const FieldDataChannel channel = CurrentChannel();
    if (channel.openReceiver == nullptr)
    {
        SetError(kNoChannel);
        return -1;
    }
    try
    {
        CalcSize();
        std::vector<unsigned char> bytes;
        // The item itself is wrapped as a one-entry list, which puts it at the front, where
        // LoadExtendDataFromField looks for its section.
        const CExtendDataArray self{KeepRef<CExtendData>(this)};
        SerializeToBuffer(self, bytes);
        std::string error;
        // The receiver is told the total size when it is opened, so serialising has to be finished
        // before this point.
        auto receiver = AdoptRef(channel.openReceiver(desktopsKey, desktopID, sql,
                                                      static_cast<std::int32_t>(bytes.size()), dataSourceID, error));
        if (!receiver)
        {
            SetError(error);
            return -1;
        }
        if (receiver->Write(bytes.data(), static_cast<std::int32_t>(bytes.size())) != 0)
        {
            SetError(receiver->GetErrorMessage());
            return -1;
        }
        // A successful Write is not yet the outcome: the result of Close is what the caller gets,
        // and only -1 sets the error message.
        const std::int32_t result = receiver->Close();
        if (result == -1)
            SetError(receiver->GetErrorMessage());
        return result;
    }
    catch (const CThrow &failure)
    {
        SetError(failure.GetErrorText());
        return -1;
    }
}
