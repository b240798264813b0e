#pragma once

// The editing-command calls text ranges and control ranges share: each range asks the page function of its
// own kind ("trQuery"/"trExec", "ctlQuery"/"ctlExec") with the same arguments and reads the same answers.

#include "BaseLib/HtmlDOM/DomBinding.h"

#include <QVariant>

#include <string>

namespace htmlcommands
{
// 0 with flag 0 for a true answer and -1 for a false one; -1 (flag -1) when the page answered no Boolean.
int FlagOf(const QVariant &answer, int &flag);
// kind: "Supported", "Enabled", "State" or "Indeterm".
int QueryFlag(const CDomBinding &range, const char *function, const char *kind, const std::string &command,
              int &flag);
int QueryText(const CDomBinding &range, const char *function, const std::string &command, std::string &text);
int QueryValue(const CDomBinding &range, const char *function, const std::string &command, QVariant &value);
int Exec(const CDomBinding &range, const char *function, const std::string &command, int showInterface,
         const QVariant &value, bool withValue, int &done);
} // namespace htmlcommands
