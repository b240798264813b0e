/*
 * Translates stored values into display texts and back by asking a server page that looks into a
 * related table. Ask builds and sends the request for both directions, leaving out entries already
 * mapped, and the two public conversions write the answers into the entries. Answers carry no
 * index and are matched purely by order, so the order of the sent texts must be kept.
 */
#include "BaseLib/HttpClient/ShowSwitchRelationItem.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HttpClient/ServerClient.h"

namespace
{
constexpr std::int32_t kShowSwitchPage = 2048;
const char kNoPage[] = "没有设置获取显示转换的服务页面";
const char kNoDictionary[] = "显示转换没有对应的数据字典";
} // namespace

std::int32_t CShowSwitchRelationItem::Load(CExtendData *section)
{
    const std::int32_t result = CShowSwitchItemBase::Load(section);
    if (section != nullptr)
    {
        m_relatedDictionary = section->GetString(DataItem::relationTable);
        m_bindingField = section->GetString(DataItem::bindingField);
        m_displayField = section->GetString(DataItem::displayField);
    }
    return result;
}

// Returns -1 only when the request cannot be built: no parser, no page or no dictionary. A failed
// transfer returns 0 with a null reply, which the callers treat as nothing translated. The list
// asked receives the index of each sent entry and must come in empty.
std::int32_t CShowSwitchRelationItem::Ask(ShowSwitchEntries &entries, bool toDisplay, RefPtr<CExtendData> &reply,
                                          std::vector<std::size_t> &asked)
{
    CParser *parser = GetOwner() != nullptr ? GetOwner()->GetParser() : nullptr;
    if (parser == nullptr)
        return -1;
    const RefPtr<CServerClient> client = MakeRef<CServerClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    // A client without an address of its own takes the parser's, which has to happen before the
    // page address is requested.
    if (client->GetSystemURL().empty())
        client->SetWebSite(client->GetWebSiteRegKey(), parser->GetSystemURL());
    std::string url;
    if (client->GetPageURL(kShowSwitchPage, url) != 0)
    {
        SetErrorMessage(kNoPage);
        return -1;
    }
    CDataDict *dictionary = parser->GetDataDict(m_relatedDictionary, 0);
    if (dictionary == nullptr)
    {
        SetErrorMessage(kNoDictionary);
        return -1;
    }
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, parser->GetDesktopID().c_str());
    CExtendDataSection *table = request->AddSection(DataItem::RelationTableSection);
    table->AddStringItem(DataItem::dataSourceID, dictionary->GetDataSourceID().c_str());
    table->AddStringItem(DataItem::relationTable, dictionary->GetTableName().c_str());
    // The field that holds the sent texts goes first and the wanted one second. With binding field
    // "id" and display field "name", the way to display sends id, name and the way back sends
    // name, id.
    table->AddStringItem(DataItem::bindingField, (toDisplay ? m_bindingField : m_displayField).c_str());
    table->AddStringItem(DataItem::displayField, (toDisplay ? m_displayField : m_bindingField).c_str());
    CExtendDataSection *texts = request->AddSection(DataItem::ShowSwitchSection);
    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        if (entries[index].m_mapped != 0)
            continue;
        const std::string &text = toDisplay ? entries[index].m_value : entries[index].m_display;
        texts->AddSection(DataItem::ShowSwitchSection)->AddStringItem(DataItem::oldValue, text.c_str());
        asked.push_back(index);
    }
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t sent = client->SendRequest(url, request.Get(), replyPointer);
    client->Close();
    reply = AdoptRef<CExtendData>(replyPointer);
    // Any result but 0 discards the reply, including the 1 that CallServerPage accepts.
    if (sent != 0)
        reply = nullptr;
    return 0;
}

std::int32_t CShowSwitchRelationItem::ValueToDisplay(ShowSwitchEntries &entries)
{
    RefPtr<CExtendData> reply;
    std::vector<std::size_t> asked;
    if (Ask(entries, true, reply, asked) != 0)
        return -1;
    if (!reply)
        return 0;
    std::size_t position = 0;
    CExtendDataArray answers;
    reply->CollectChildren(DataItem::ShowSwitchSection, answers);
    for (const RefPtr<CExtendData> &answer : answers)
    {
        // Skips the entries that Ask left out, to stay in step with the answers. With entry 0
        // mapped and entries 1 and 2 open, the first answer goes to 1 and the second to 2.
        while (position < entries.size() && entries[position].m_mapped != 0)
            ++position;
        if (position >= entries.size())
            break;
        CShowSwitchEntry &entry = entries[position];
        // An answer without children means no translation: the value itself is shown and the entry
        // stays unmapped.
        if (answer->GetChildCount() > 0)
        {
            entry.m_display.clear();
            if (answer->GetString(DataItem::newValue, entry.m_display) != -1)
                entry.m_mapped = 1;
        }
        else
            entry.m_display = entry.m_value;
        // Needed because an entry may still be unmapped after its answer; without the step the
        // next answer would land on it again.
        ++position;
    }
    return 0;
}

std::int32_t CShowSwitchRelationItem::DisplayToValue(ShowSwitchEntries &entries)
{
    RefPtr<CExtendData> reply;
    std::vector<std::size_t> asked;
    if (Ask(entries, false, reply, asked) != 0)
        return -1;
    if (!reply)
        return 0;
    CExtendDataArray answers;
    reply->CollectChildren(DataItem::ShowSwitchSection, answers);
    // Uses the recorded indexes: with asked holding 1 and 4, answer 1 belongs to entry 4. The
    // double bound ignores surplus answers and leaves entries without an answer unchanged.
    for (std::size_t k = 0; k < answers.size() && k < asked.size(); ++k)
    {
        // Unlike the way to display, an empty answer copies nothing, so the value stays as it was
        // and the entry stays unmapped.
        if (answers[k]->GetChildCount() == 0)
            continue;
        CShowSwitchEntry &entry = entries[asked[k]];
        entry.m_value = answers[k]->GetString(DataItem::newValue);
        entry.m_mapped = 1;
    }
    return 0;
}
