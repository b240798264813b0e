#pragma once

// The look of a field's completion list: styled like the field and a few rows long. It opens where the
// completer puts it, under the field, so that a click on what it covers reaches the list first.

class QCompleter;

void styleCompleter(QCompleter *completer);
