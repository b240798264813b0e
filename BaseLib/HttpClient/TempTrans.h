#pragma once

// The settings of a temporary server-side transaction (its three system tables and the desktop it runs
// for), and the sending of whole forms to the three form pages: add, update and delete.

#include <cstdint>
#include <string>

#include "BaseLib/Core/Base.h"

class CExtendDataSection;

class CTempTrans : public CBase
{
public:
    CTempTrans();
    CTempTrans(const std::string &desktopsRegKey, const std::string &desktopID);
    ~CTempTrans() override = default;

    // The request is a section 20015 with the form's items; its desktopID is set here. A reply section
    // that comes back is the caller's (one reference). The page's result, or -1 with the error text.
    std::int32_t AddForm(CExtendDataSection *request, CExtendDataSection *&reply);
    std::int32_t UpdateForm(CExtendDataSection *request, CExtendDataSection *&reply);
    std::int32_t DeleteForm(CExtendDataSection *request);

    const std::string &GetTransTable() const { return m_transTable; }
    const std::string &GetOperationTable() const { return m_operationTable; }
    const std::string &GetExtendDataTable() const { return m_extendDataTable; }
    const std::string &GetDesktopID() const { return m_desktopID; }
    const std::string &GetDesktopsRegKey() const { return m_desktopsRegKey; }
    // The transaction's name, and its three flags as a new transaction has them (1, 'F', 0).
    const std::string &GetTransName() const { return m_transName; }
    std::uint8_t GetFirstFlag() const { return m_firstFlag; }
    char GetSecondFlag() const { return m_secondFlag; }
    std::uint8_t GetThirdFlag() const { return m_thirdFlag; }

private:
    std::int32_t CallFormPage(std::int32_t pageID, const char *notConfigured, CExtendDataSection *request,
                              CExtendDataSection *&reply);

    std::string m_transTable = "SYSTEM_TEMP_TRANS3";
    std::string m_operationTable = "SYSTEM_TEMP_TRANSOP3";
    std::string m_extendDataTable = "SYSTEM_TEMP_TRANSEXTDATA3";
    std::string m_transName;
    std::string m_desktopID;
    std::string m_desktopsRegKey;
    std::uint8_t m_firstFlag = 1;
    char m_secondFlag = 'F';
    std::uint8_t m_thirdFlag = 0;
};
