#pragma once

// Control formats served by the loopback pages, as the forms server sends them.

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <string>
#include <vector>

namespace htmlwndtest
{
inline void AddFormat(LoopbackPages &pages, const std::string &path, CExtendDataSection *format)
{
    const std::vector<unsigned char> bytes = SerializeChildren(format);
    pages.AddFile(path, "application/octet-stream", std::string(bytes.begin(), bytes.end()));
}
} // namespace htmlwndtest
