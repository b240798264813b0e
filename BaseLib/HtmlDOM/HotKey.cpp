/*
 * Turns the key list of a definition into codes once, at construction, and tests them against a
 * key snapshot on every Check. With no codes Check returns 0 at once, so a null definition or an
 * empty text gives a hot key that never fires.
 */
#include "BaseLib/HtmlDOM/HotKey.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"

#include <cstdio>
#include <string>

CHotKey::CHotKey(CBase *owner, CExtendData *definition) : m_owner(owner)
{
    if (definition == nullptr)
        return;
    const std::string text = definition->GetString(DataItem::stringData);
    if (text.empty())
        return;
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t plus = text.find('+', from);
        const std::string part = text.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        int code = 0;
        if (std::sscanf(part.c_str(), "%d", &code) != 1)
            code = 0;
        // The cast keeps the code within 0 to 255, so Check can index the 256-byte key state with
        // it.
        m_keyCodes.push_back(static_cast<unsigned char>(code));
        if (plus == std::string::npos)
            break;
        from = plus + 1;
    }
    m_programFlow = AdoptRef(definition->FindChild(DataItem::ProgramFlowSection));
}

int CHotKey::Check(const unsigned char keyState[256])
{
    if (m_keyCodes.empty())
        return 0;
    for (const unsigned char code : m_keyCodes)
        if ((keyState[code] & 0x80) == 0)
            return 0;
    if (m_programFlow && m_owner != nullptr)
        m_owner->RunProgramFlow(m_owner, m_programFlow.Get(), nullptr, nullptr);
    return 1;
}
