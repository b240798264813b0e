#pragma once

// One configuration file as a document: read from bytes in the encoding its declaration names (GBK
// and UTF-16 included), written back the same way and atomically. Elements nested deeper than
// kConfigNestingLimit levels are refused, so the walks over folders never go deeper than that.

#include "BaseLib/Xml/XmlDom.h"

#include <memory>
#include <string>

inline constexpr int kConfigNestingLimit = 256;

class CConfigDocument
{
public:
    CConfigDocument();
    pugi::xml_document &Doc() { return m_dom->Tree(); }
    const pugi::xml_document &Doc() const { return m_dom->Tree(); }
    // False (with the reason, UTF-8) when the bytes are not a configuration.
    bool LoadBytes(const std::string &bytes, std::string &error);
    // A path (UTF-8).
    bool LoadFile(const std::string &path, std::string &error);
    bool SaveFile(const std::string &path, std::string &error);
    std::string Bytes();

private:
    std::unique_ptr<xml::XmlDom> m_dom;
};
