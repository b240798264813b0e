#pragma once

// The interface log of the exports: one instance for the whole library and the run id under which
// the exports write their entries. Exports write their lines with folvex::LogExport (ExportGuard.h).

#include "Quor/LogFile.h"

#include <string>

// The library's log; book objects are handed a pointer to it.
CLogFile &InterfaceLog();

// The run id that CreateLogFile made (empty before).
std::string InterfaceLogTitle();

// Starts a new run: a new run id becomes the exports' title and the entry is written under it.
int StartInterfaceLog(const std::string &text);
