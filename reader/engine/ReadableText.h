#pragma once

// Short texts shown in lists (bookmark excerpts, search snippets) with their white space made
// readable: Chinese text runs on without blanks, while Latin words keep one blank between them and
// the Chinese text beside them, also across a line break.

#include <QString>

QString readableText(const QString &text);
