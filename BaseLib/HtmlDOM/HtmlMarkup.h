#pragma once

// Reading attributes out of markup text, without a page.

#include <string>

namespace htmlmarkup
{
// The four entities the old browser's markup carried: &amp; &lt; &gt; &quot;.
std::string DecodeEntities(const std::string &text);
// The value of the attribute in the markup's first start tag (names without regard to case; quoted,
// unquoted, or empty for a bare name); false when that tag has no such attribute.
bool AttributeFromStartTag(const std::string &markup, const std::string &name, std::string &value);
} // namespace htmlmarkup
