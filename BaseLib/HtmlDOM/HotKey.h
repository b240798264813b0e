#pragma once

// A key combination that runs a program flow: the definition's stringData holds virtual-key codes
// joined by '+' ("17+65" is Ctrl+A), its ProgramFlowSection the flow.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <vector>

class CExtendData;

class CHotKey : public CBase
{
public:
    CHotKey(CBase *owner, CExtendData *definition);
    // 1 when every key is down in the 256-byte key state (high bit set), running the flow on the owner
    // when both are there; 0 otherwise.
    int Check(const unsigned char keyState[256]);
    const std::vector<unsigned char> &GetKeyCodes() const { return m_keyCodes; }

private:
    CBase *m_owner;
    std::vector<unsigned char> m_keyCodes;
    RefPtr<CExtendData> m_programFlow;
};
