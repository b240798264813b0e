#pragma once

// What the framework core needs of a form page's parser: the signed-in user's settings. The form side
// derives its parsers from this.

#include <string>
#include <vector>

class CExtendData;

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
};

// The form's field dictionary.
class CDataDict
{
public:
    virtual ~CDataDict() = default;
    // The field's record (its fieldType tells the SQL type letter), or null; borrowed.
    virtual CExtendData *FindFieldRecord(const std::string &fieldName, int flag) = 0;
};
