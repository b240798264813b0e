#pragma once

// What the framework core needs of a form page's parser: the signed-in user's settings. The form side
// derives its parsers from this.

#include <map>
#include <string>
#include <vector>

class CBase;
class CExtendData;
class CDataDict;

class CDesktopInfo
{
public:
    std::vector<std::string> &GetPostIDs() { return m_postIDs; }
    const std::string &GetUserID() const { return m_userID; }
    void SetUserID(const std::string &userID) { m_userID = userID; }

private:
    std::vector<std::string> m_postIDs;
    std::string m_userID;
};

class CParser
{
public:
    virtual ~CParser() = default;
    // Null when the page has no signed-in user.
    virtual CDesktopInfo *GetDesktopInfo() = 0;

    // Where the page's server clients go: the desktop and the desktops registry key they are built over,
    // and the server host of the page's own address.
    virtual std::string GetDesktopID() { return std::string(); }
    virtual std::string GetDesktopRegKey() { return std::string(); }
    virtual std::string GetSystemURL() { return std::string(); }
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
    // The program-flow debug log of a page opened for debugging; false when there is none.
    virtual bool HasDebugLog() { return false; }
    virtual void WriteDebugLog(const std::string &title, const std::string &objectName, const std::string &step,
                               const std::string &action, const std::string &location)
    {
        (void)title;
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
};
