#pragma once

// The bases of the provider and receiver that read and write a database field's contents through server
// pages: they carry the two settings that locate the server.

#include <string>

#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"

class CServerDataProvider : public CDataProvider
{
public:
    CServerDataProvider(const std::string &desktopsRegKey, const std::string &desktopID)
        : m_desktopID(desktopID), m_desktopsRegKey(desktopsRegKey)
    {
    }
    ~CServerDataProvider() override = default;

protected:
    std::string m_desktopID;
    std::string m_desktopsRegKey;
};

class CServerDataReceiver : public CDataReceiver
{
public:
    CServerDataReceiver(const std::string &desktopsRegKey, const std::string &desktopID)
        : m_desktopID(desktopID), m_desktopsRegKey(desktopsRegKey)
    {
    }
    ~CServerDataReceiver() override = default;

protected:
    std::string m_desktopID;
    std::string m_desktopsRegKey;
};
