#pragma once

// The program-flow debug log of a page opened for debugging: one row per traced step in the table
// PROGRAMFLOWLOG of the local data source "Ambrel_Debug". Pages opened without debugging have no log.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Database/OdbcDatabase.h"

#include <sql.h>

#include <cstdint>
#include <string>

class CParser;

class CDebugLog : public CBase
{
public:
    static constexpr const char *kDataSource = "Ambrel_Debug";

    CDebugLog() = default;
    ~CDebugLog() override;

    // Writes one row; a failure stays in the log's database object and the row is lost.
    virtual void WriteProgramFlowLog(const std::string &formatText, const std::string &objectName,
                                     const std::string &operation, const std::string &step,
                                     const std::string &source);
    COdbcDatabase &GetDatabase() { return m_database; }

private:
    friend CDebugLog *OpenDebugDataSource();

    COdbcDatabase m_database;
    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
};

// A connected log with one reference for the caller, or null when the data source cannot be reached.
CDebugLog *OpenDebugDataSource();
// The log of a page whose "debug" parameter is "1"; null for every other value.
CDebugLog *OpenDebugLogForPage(const std::string &debugParameter);

// The FORMATNAME text of a parser's rows: "(%d)%s-%s" with the parser's handle, "formatID" and "formatName".
std::string DebugFormatText(CParser *parser);
// Values of named secrets (passwords, tokens) in a trace text replaced by "***".
std::string MaskSecrets(const std::string &text);
