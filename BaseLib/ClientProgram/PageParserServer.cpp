// Server data of a page: named server pages called with call parameters and their return values taken
// back into the flow, and the data dictionaries of form formats, cached once for a whole window tree.
#include <map>
#include <mutex>

#include "BaseLib/ClientProgram/FormDataDict.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserDataThreads.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "Platform/AsciiCase.h"

namespace
{
// Each section of this number in a request carries one parameter as a paramName and a fieldValue.
// The same number marks the inputs inside a call definition that has no declared parameter
// section.
constexpr int kCallParameterSection = 25009;
// Direct children of the reply with this number are matched by paramName to the outputs of the
// call definition.
constexpr int kReturnValueSection = 25010;

// Control formats shared by every page of the process, by lower-case format id.
std::mutex g_globalFormatsLock;
// Guarded by g_globalFormatsLock. Entries are added and never removed, so a format stays here
// until the process ends.
std::map<std::string, RefPtr<CExtendData>> g_globalFormats;
} // namespace

// Yields an empty holder when the page has no parameters, so a caller must test the result before
// using it. Otherwise the section holds one entry for each parameter, in the order of
// m_parameters.
RefPtr<CExtendData> CPageParser::CreateCallParameters()
{
    if (m_parameters.empty())
        return {};
    auto runData = MakeRef<CExtendDataSection>();
    runData->SetID(DataItem::RootSection);
    for (const NamedValue &parameter : m_parameters)
    {
        // Declared inside the loop so that no value carries over from the previous parameter. The
        // result of the read is not tested: the name goes into the section either way.
        std::string value;
        GetParameterValue(parameter.first, value);
        CExtendData *entry = runData->AddSection(kCallParameterSection);
        entry->AddStringItem(DataItem::paramName, parameter.first.c_str());
        entry->AddStringItem(DataItem::fieldValue, value.c_str());
    }
    return runData;
}

// Returns a format with one reference that the caller must release, or null when it cannot be
// loaded. The lock covers the lookup and the insertion but not the download between them, so a
// slow server does not block pages that ask for other formats.
CExtendData *CPageParser::GetGlobalFormat(const std::string &desktopID, const std::string &webSiteName,
                                          const std::string &formatID)
{
    const std::string key = platform::LowerAscii(formatID);
    {
        std::lock_guard<std::mutex> lock(g_globalFormatsLock);
        const auto found = g_globalFormats.find(key);
        // The extra reference is taken while the lock is still held and then detached for the
        // caller; the map keeps its own.
        if (found != g_globalFormats.end())
            return KeepRef(found->second.Get()).Detach();
    }
    // This client only supplies the scheme and address for the URL; the download itself goes
    // through the loader.
    const RefPtr<CServerClient> client =
        webSiteName.empty() ? MakeRef<CServerClient>(CServerClient::DefaultDesktopsRegKey(), desktopID)
                            : MakeRef<CServerClient>(CServerClient::DefaultDesktopsRegKey(), desktopID, webSiteName);
    // Created with no reference: the holder takes the first.
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    const std::string url =
        FormatText("%s://%s/format/release/format2/%s.xml", client->GetSystemScheme().c_str(),
                   client->GetSystemURL().c_str(), formatID.c_str());
    // The order matters: an empty address stops the call before any download is tried, and the
    // data is looked at only after a load that returned 0. A failure is not cached, so the next
    // call tries again.
    if (client->GetSystemURL().empty() || loader->LoadFromURL(url, kFormatTimeout) != 0 || loader->GetData() == nullptr)
        return nullptr;
    RefPtr<CExtendData> format = KeepRef<CExtendData>(loader->GetData());
    std::lock_guard<std::mutex> lock(g_globalFormatsLock);
    // Another thread may have stored the same key during the download. emplace then leaves the
    // first entry in place, and this caller still gets the format it loaded itself.
    g_globalFormats.emplace(key, format);
    return format.Detach();
}

// Builds a request from the definition's inputs, sends it to the page and hands the outputs to
// SetOutputParameters. Returns -1 for a missing definition, a missing URL or failed outputs, the
// request's own code when sending fails, and 0 otherwise.
std::int32_t CPageParser::CallServerPageOperation(CExtendData *definition, CExtendData *flowParameters,
                                                  CExtendData *localVariables, std::int32_t timeout)
{
    if (definition == nullptr)
        return -1;
    const std::string server = definition->GetString(DataItem::serverName);
    const std::string page = definition->GetString(DataItem::URL);
    if (page.empty())
    {
        SetErrorMessage("调用服务页面必须提供服务页面的URL");
        return -1;
    }
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    // Decides where both inputs and outputs come from. With a parameter section the input values
    // are sent as written there; without one, the definition's own call parameters are evaluated
    // as expressions.
    const RefPtr<CExtendData> declared = AdoptRef(definition->FindChild(parseritem::ParameterSection));
    if (declared)
    {
        CExtendDataArray inputs;
        declared->CollectByPath(inputs, parseritem::InputSection, parseritem::ParameterSection, -1);
        for (const RefPtr<CExtendData> &input : inputs)
        {
            CExtendData *entry = request->AddSection(kCallParameterSection);
            entry->AddStringItem(DataItem::paramName, input->GetString(DataItem::paramName).c_str());
            entry->AddStringItem(DataItem::fieldValue, input->GetString(DataItem::fieldValue).c_str());
        }
    }
    else
    {
        CExtendDataArray inputs;
        definition->CollectChildren(kCallParameterSection, inputs);
        for (const RefPtr<CExtendData> &input : inputs)
        {
            CExtendData *entry = request->AddSection(kCallParameterSection);
            entry->AddStringItem(DataItem::paramName, input->GetString(DataItem::paramName).c_str());
            const RefPtr<CExtendData> expression = AdoptRef(input->FindChild(DataItem::ExpressionSection));
            std::string text;
            std::int32_t type = 0;
            // The test for an expression must come first, as the pointer may be null. Without one,
            // or when evaluation returns anything but 0, the entry goes out with its name and no
            // fieldValue item.
            if (expression && EvaluateExpression(expression.Get(), nullptr, text, type, nullptr, nullptr) == 0)
                entry->AddStringItem(DataItem::fieldValue, text.c_str());
        }
    }

    const RefPtr<CServerClient> client = MakeServerClient(server);
    client->SetSocketTimeouts(-1, -1, timeout);
    CExtendDataSection *replyPointer = nullptr;
    const std::string url =
        FormatText("%s://%s/%s", client->GetSystemScheme().c_str(), client->GetSystemURL().c_str(), page.c_str());
    const std::int32_t code = client->SendRequest(url, request.Get(), replyPointer);
    // Adopted before the code is tested, so a reply that came with a failure is released on that
    // path too.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    client->Close();
    // Both 0 and 1 count as an answered request, and a 1 does not reach the caller. Any other
    // code, say 7, is returned as 7 with the client's message.
    if (code != 0 && code != 1)
    {
        std::string text;
        client->TakeErrorMessage(text);
        SetErrorMessage(text);
        return code;
    }
    // An answer without a body counts as success; flow parameters and local variables are left as
    // they were.
    if (!reply)
        return 0;
    CExtendDataArray outputs;
    (declared ? declared.Get() : definition)
        ->CollectByPath(outputs, parseritem::OutputSection, parseritem::ParameterSection, -1);
    if (outputs.empty())
        return 0;
    CExtendDataArray returned;
    reply->CollectChildren(kReturnValueSection, returned);
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(parseritem::ParameterSection);
    for (const RefPtr<CExtendData> &output : outputs)
    {
        // An output the reply does not name keeps the definition's own value.
        const RefPtr<CExtendData> copy = AdoptRef(output->Clone());
        const std::string name = output->GetString(DataItem::paramName);
        for (const RefPtr<CExtendData> &value : returned)
        {
            // Names are compared without regard to case, and the first returned value that matches
            // wins; later ones of the same name are ignored.
            if (!EqualsNoCase(value->GetString(DataItem::paramName), name))
                continue;
            copy->SetString(DataItem::fieldValue, value->GetString(DataItem::fieldValue));
            break;
        }
        section->AddChild(copy.Get());
    }
    // Only -1 is passed on as a failure; any other result becomes 0.
    return SetOutputParameters(section.Get(), flowParameters, localVariables) == -1 ? -1 : 0;
}

// The returned dictionary belongs to the cache of the root page, so callers must not delete it. A
// nonzero reload fetches it again even when it is cached. Null means that the page is closing or
// the load failed.
CDataDict *CPageParser::GetDataDict(const std::string &name, int reload)
{
    if (m_threads->IsClosing())
        return nullptr;
    // The dictionary is kept by the root page, which outlives the sub-pages that ask for it.
    if (CParser *root = GetFamilyRoot())
    {
        CDataDict *kept = root->GetDataDict(name, reload);
        if (kept == nullptr)
            SetErrorMessage(root->GetErrorMessage());
        return kept;
    }
    // The key is lower case while the URL keeps the caller's spelling, so "Main" and "MAIN" share
    // one entry.
    const std::string key = platform::LowerAscii(name);
    auto found = m_dataDictCache.find(key);
    if (found != m_dataDictCache.end())
    {
        if (reload == 0)
            return found->second.get();
        // Query builders made from the old dictionary still point at it: it lives as long as this page.
        m_replacedDataDicts.push_back(std::move(found->second));
        // The entry goes before the new load starts. If that load fails, nothing is cached under
        // the key and the next call loads again.
        m_dataDictCache.erase(found);
    }
    auto dictionary = std::make_unique<CFormDataDict>(this);
    const std::string url = SystemAddress(GetSystemURL()) + "/format/release/format2/" + name + ".xml";
    if (dictionary->LoadFromURL(url) != 0)
    {
        SetErrorMessage(dictionary->GetErrorMessage());
        return nullptr;
    }
    // Taken before the move, which empties the unique_ptr; the object itself stays at the same
    // address.
    CDataDict *kept = dictionary.get();
    m_dataDictCache[key] = std::move(dictionary);
    return kept;
}

std::int32_t CPageParser::GetCachedFormat(const std::string &formatID, std::string &text, RefPtr<CExtendData> &holder)
{
    if (m_threads->IsClosing())
        return -1;
    // Cleared first, so a failed load cannot leave a format from an earlier call in the caller's
    // holder.
    holder.Reset();
    if (CParser *root = GetFamilyRoot())
    {
        const std::int32_t result = root->GetCachedFormat(formatID, text, holder);
        if (result != 0)
            SetErrorMessage(root->GetErrorMessage());
        return result;
    }
    const std::string key = platform::LowerAscii(formatID);
    const auto found = m_formatCache.find(key);
    if (found != m_formatCache.end())
    {
        text = found->second.first;
        // The caller shares this object with the cache, so a change made to it shows up for
        // everyone who asks for the format later.
        holder = found->second.second;
        return 0;
    }
    // Created with no reference: the holder takes the first.
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    const std::string url =
        SystemAddress(GetSystemURL()) + "/format/release/format2/" + formatID + ".xml";
    if (loader->LoadFromURL(url, kFormatTimeout) != 0)
    {
        std::string reason;
        loader->TakeErrorMessage(reason);
        SetErrorMessage(reason);
        return -1;
    }
    holder = KeepRef<CExtendData>(loader->GetData());
    m_formatCache[key] = {text, holder};
    return 0;
}
