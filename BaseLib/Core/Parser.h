#pragma once

// What the framework core needs of a form page's parser and of the controls on its page. The form side
// derives its parsers and controls from these; the defaults answer as a parser without that service would.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CAsyncJob;
class CDataDict;
class CExtendData;
class CProgressInfo;

class CParser : public CBase
{
public:
    // Type numbers of IsParserType.
    static constexpr int kWindowParserType = 10;

    // Null when the page has no signed-in user.
    virtual CDesktopInfo *GetDesktopInfo() = 0;
    // The page's control format section (borrowed), or null.
    virtual CExtendData *GetCtrlFormat() { return nullptr; }
    // Runs a system operation by number: 0, or -1 with the parser's error text. The two scopes are the running
    // flow's parameters and local variables, which output parameters write.
    virtual std::int32_t ExecSystemOperation(CBase *caller, std::int32_t operation, CExtendData *callParameters,
                                             CExtendData *statement, CExtendData *flowParameters,
                                             CExtendData *localVariables);
    // 0 with the control format of that RUID or id in the holder (possibly empty); nonzero when it cannot be
    // had, with the reason in the parser's error text.
    virtual std::int32_t GetCachedFormat(const std::string &formatID, std::string &text, RefPtr<CExtendData> &holder);
    // The RUID of a model's user function, empty when the model has none.
    virtual void GetUserFunctionRUID(const std::string &templateFormatID, const std::string &formatID,
                                     const std::string &functionName, std::string &ruid);
    virtual std::string GetDesktopID() { return std::string(); }
    // The letter of the kind of window the page lives in ('S' sub-window, 'D' modal dialog, ...); 'B' for a
    // parser without a host.
    virtual char GetWndType() { return 'B'; }
    // 0 with a page parameter's value; -1 when there is no such parameter (the text untouched).
    virtual std::int32_t GetParameterValue(const std::string &name, std::string &value)
    {
        (void)name;
        (void)value;
        return -1;
    }
    // Null for a top window.
    virtual CParser *GetParentParser() { return nullptr; }
    virtual std::string GetDesktopRegKey() { return std::string(); }
    // The server host of the page's web application.
    virtual std::string GetSystemURL() { return std::string(); }
    virtual bool IsParserType(int type);
    // Borrowed; null without a progress record.
    virtual CProgressInfo *GetProgressInfo() { return nullptr; }
    // A window parser's control by id (flag nonzero) or external name (flag 0), compared without case;
    // borrowed, null when there is none.
    virtual CBase *FindControl(const std::string &nameOrID, int flag);
    // The form's data dictionary by name or id (not owned), or null when it cannot be had.
    virtual CDataDict *GetDataDict(const std::string &name, int reload)
    {
        (void)name;
        (void)reload;
        return nullptr;
    }
    // Runs procedure(loader) on a data thread of the page; 0, or -1 when no thread can be started.
    using DataThreadProcedure = void (*)(CBase *loader);
    virtual int CreateAsyncDataThread(DataThreadProcedure procedure, CBase *loader)
    {
        (void)procedure;
        (void)loader;
        return -1;
    }
    // Called on the data thread when its work is done: brings the job to the host window's thread and runs
    // its Complete there. A parser without a host window completes the job at once.
    virtual void OnAsyncThreadFinished(CAsyncJob *job);
    // A message box through the displayed page's window: 0 when shown, -1 when the page has no window.
    virtual int Alert(const std::string &text)
    {
        (void)text;
        return -1;
    }
    // A modal web-page dialog: 1 when the user confirmed it (its named return values are then filled),
    // anything else when it was closed without confirmation or could not be shown.
    virtual int ShowWebPageDialog(const std::string &url, const std::string &features,
                                  std::map<std::string, std::string> &returnValues)
    {
        (void)url;
        (void)features;
        (void)returnValues;
        return 0;
    }
    // The program-flow debug log of a page opened for debugging; false when there is none. An entry is
    // titled with the page's own identity by the parser.
    virtual bool HasDebugLog() { return false; }
    virtual void WriteDebugLog(const std::string &objectName, const std::string &step, const std::string &action,
                               const std::string &location)
    {
        (void)objectName;
        (void)step;
        (void)action;
        (void)location;
    }
};

// The form's field dictionary.
class CDataDict
{
public:
    virtual ~CDataDict() = default;
    // The field's record (its fieldType tells the SQL type letter), or null; borrowed.
    virtual CExtendData *FindFieldRecord(const std::string &fieldName, int flag) = 0;

    virtual std::string GetName() { return std::string(); }
    virtual std::string GetTableName() { return std::string(); }
    virtual std::string GetDataSourceID() { return std::string(); }
    // Appends the names of the primary key fields in key order.
    virtual void GetPrimaryKeyFields(std::vector<std::string> &names) { (void)names; }
    // The dictionary's format record (borrowed), or null.
    virtual CExtendData *GetFormat() { return nullptr; }
    virtual int GetFieldCount() { return 0; }
    // The field record at a position (borrowed), or null outside 0..count-1.
    virtual CExtendData *GetFieldAt(int index)
    {
        (void)index;
        return nullptr;
    }
    // The relation table entry of that RUID (borrowed), or null.
    virtual CExtendData *FindRelationTable(const std::string &ruid)
    {
        (void)ruid;
        return nullptr;
    }
    // 0 with the related table's dictionary id, -1 (and an empty text) when it has none.
    virtual int GetRelationDataDictID(const std::string &ruid, std::string &id)
    {
        (void)ruid;
        id.clear();
        return -1;
    }
    // 0 with the table's external name, -1 (and an empty text) when the format has none.
    virtual int GetExternalName(std::string &name)
    {
        name.clear();
        return -1;
    }
};
