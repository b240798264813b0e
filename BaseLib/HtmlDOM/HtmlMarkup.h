#pragma once

// Reading attributes out of markup text, without a page.

#include <string>
#include <string_view>

namespace htmlmarkup
{
// Text that goes into markup as text: & < > become entities, and " too when quotes is set (a value
// between quotes; text outside any tag may keep its quotes).
void AppendEncoded(std::string &out, std::string_view text, bool quotes);
// The same with quotes, so the result is right as element text and as a quoted attribute value alike.
std::string EncodeEntities(std::string_view text);
// The four entities the old browser's markup carried: &amp; &lt; &gt; &quot;.
std::string DecodeEntities(const std::string &text);
// The value of the attribute in the markup's first start tag (names without regard to case; quoted,
// unquoted, or empty for a bare name); false when that tag has no such attribute.
bool AttributeFromStartTag(const std::string &markup, const std::string &name, std::string &value);
} // namespace htmlmarkup
