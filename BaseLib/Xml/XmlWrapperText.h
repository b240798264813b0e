#pragma once

// Conversions and queries the XML wrappers share: framework texts (GBK) and UTF-16 to and from the UTF-8
// of the document storage, XPath selection, and the node kinds.

#include <string>
#include <vector>

#include "BaseLib/Xml/XmlDom.h"

namespace xml
{
bool FromFramework(const std::string &text, std::string &utf8);
bool FromWide(const std::u16string &text, std::string &utf8);
// Empty texts when the UTF-8 does not convert.
std::string ToFramework(const std::string &utf8);
std::u16string ToWide(const std::string &utf8);

// The nodes an XPath selects from the context, in document order; false when the expression is not valid.
bool Select(const NodeRef &context, const std::string &xpathUtf8, std::vector<NodeRef> &found);
// Whether a name may stand as an element or attribute name.
bool IsValidName(const std::string &utf8);
bool IsContainer(const NodeRef &ref);
} // namespace xml
