#pragma once

// Script text for the reading page. Every value that goes into a call the reader makes in the page
// goes through here, so that no text (a search keyword, a key or a record from the service) can end a
// literal early and run as script.

#include <QString>
#include <QVariant>

namespace pagescript
{

// The text as a double-quoted script string literal, quotes included.
QString literal(const QString &text);
// A value as a script literal: numbers and booleans as themselves, maps and lists as object and array
// literals, everything else as a string literal.
QString literal(const QVariant &value);
// "function(a,b,...)" with every argument a literal.
QString call(const QString &function, const QVariantList &arguments = {});

} // namespace pagescript
