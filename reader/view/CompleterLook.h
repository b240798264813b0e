#pragma once

// The look of a field's completion list: styled like the field, a few rows, and opened above the field,
// so that it never hides the field below it (the password under the account name, say).

class QCompleter;
class QLineEdit;

void styleCompleterAbove(QCompleter *completer, QLineEdit *field);
