#pragma once

// The system functions by name that are not the page parser's own core: strings and files, records and
// events, stored files. Each family keeps its table in its own file; the page parser looks a name up here
// before refusing it.

#include <cstdint>
#include <span>
#include <string>

class CBase;
class CExtendData;
class CPageParser;

struct FamilyCall
{
    CPageParser &parser;
    CBase *caller;
    CExtendData *callRecord;
    CExtendData *flowParameters;
    CExtendData *localVariables;
    std::int32_t flag;
    CBase *runningFlow;
};

using FamilyFunction = std::int32_t (*)(FamilyCall &call);

struct FamilyFunctionEntry
{
    const char *name;
    FamilyFunction function;
};

using FamilyTable = std::span<const FamilyFunctionEntry>;

// Strings, paths, scans, GBK positions, control-format nodes, format load and save, local files, scripts.
FamilyTable TextFunctionFamily();
// Form records, record events, stored procedures, permission filters, site and login, windows, reports,
// instant messages, workflow, objects and components.
FamilyTable RecordFunctionFamily();
// Stored files: open, edit, download through the download program, uploads.
FamilyTable StoredFileFamily();

// The function of a name (compared without case), or nullptr.
FamilyFunction FindFamilyFunction(const std::string &name);
