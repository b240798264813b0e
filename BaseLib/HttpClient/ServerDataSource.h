#pragma once

// The server-page client through which forms, controls and program flows reach the database behind the
// web site: SELECT texts into recordsets, statements, scalars, transactions and stored procedures, table
// lists and structures, control formats, data-source registration, display conversion, and calls of any
// page with name/value parameters. Every operation is one request to one page of the page table; a page
// that is not configured fails with the operation's own text before anything is sent.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/HttpClient/ServerClient.h"

class CFieldInfoList;
class CNameValueList;
class CRecord3;
class CRecordSet3;
class CSelectReader;

class CServerDataSource : public CServerClient
{
public:
    CServerDataSource() = default;
    CServerDataSource(const std::string &desktopsRegKey, const std::string &desktopID);
    CServerDataSource(const std::string &desktopsRegKey, const std::string &desktopID,
                      const std::string &webSiteName);
    ~CServerDataSource() override = default;

    // Empties the recordset, then reads the stream that follows the reply. 0, or -1 with the error text.
    std::int32_t SelectRecordSet(CRecordSet3 *recordSet, const std::string &sql, std::int32_t firstRecord,
                                 std::int32_t recordCount, const std::string &dataSourceID);
    std::int32_t SelectRecordSet(CRecordSet3 *recordSet, const std::string &sql, const std::string &dataSourceID);
    std::int32_t ExecuteScalar(const std::string &sql, std::string &value, const std::string &dataSourceID);
    std::int32_t ExecuteNonQuery(const std::string &sql, std::int32_t &count, const std::string &dataSourceID);
    // One SQL item per statement, in list order, run by the page in one transaction.
    std::int32_t ExecuteTransaction(const std::vector<std::string> &statements, std::int32_t &count,
                                    const std::string &dataSourceID);
    std::int32_t IsRecordExist(const std::string &sql, std::int32_t &exists, const std::string &dataSourceID);
    std::int32_t SetDataSource(const std::string &dataSourceID, const std::string &name,
                               const std::string &definition);
    std::int32_t GetTableStruct(CFieldInfoList *fields, const std::string &tableName,
                                const std::string &dataSourceID);
    std::int32_t GetTables(std::vector<std::string> &names, const std::string &dataSourceID);
    std::int32_t GetViews(std::vector<std::string> &names, const std::string &dataSourceID);
    std::int32_t GetProcedures(std::vector<std::string> &names, const std::string &dataSourceID);
    // Raises CThrow when the parameter descriptions cannot be built.
    std::int32_t GetProcedureParameters(CFieldInfoList *fields, const std::string &procedureName,
                                        const std::string &dataSourceID);
    std::int32_t ExecuteProcedure(const std::string &procedureName, CNameValueList *inputs, CNameValueList *outputs,
                                  const std::string &dataSourceID);
    // The children of the format section, each with a reference in the array.
    std::int32_t LoadControlFormat(const std::string &dataSourceID, const std::string &tableName,
                                   const std::string &formatID, CExtendDataArray &items);
    std::int32_t SaveControlFormat(const std::string &dataSourceID, const std::string &tableName,
                                   const std::string &formatID, CExtendData *format);
    // Stored values to display texts (direction 0) or back; kind 'F' from the definition's own list,
    // kind 'R' through the server.
    std::int32_t ShowSwitch(const std::string &value, CExtendData *definition, std::string &text,
                            const std::string &separator, std::int32_t direction);
    // Opens the reader on the page's stream; the connection stays open for the reader. 0 or 100 (the
    // server has nothing more), a page's own code, or -1 with the error text.
    std::int32_t OpenSelectReader(const std::string &sql, CSelectReader *reader, const std::string &dataSourceID);
    // A page given by path (below the system URL) or by full URL.
    std::int32_t CallPage(const std::string &page, CNameValueList *inputs, CNameValueList *outputs);

    // The values of the reader opened last, sent again with each follow-up request.
    const std::string &GetDataSourceID() const { return m_dataSourceID; }
    const std::string &GetSelectText() const { return m_selectText; }

    // What follows the reply, read from the channel the request went out on.
    bool ReadReplyByte(unsigned char &byte);
    // Raises CThrow as the field-list reader does.
    void ReadFieldList(CFieldInfoList &fields);
    std::int32_t ReadRecordValues(CRecord3 &record);
    std::int32_t ReadRecordSet(CRecordSet3 &recordSet);

private:
    friend class CSelectReader;
    RefPtr<CExtendDataSection> NewRequest(const std::string &dataSourceID);
    std::int32_t ExecuteStatements(std::int32_t pageID, const std::vector<std::string> &statements,
                                   std::int32_t &count, const std::string &dataSourceID);
    // The page's URL, or the text as error and false.
    bool FindPage(std::int32_t pageID, const char *notConfigured, std::string &url);
    std::int32_t Send(const std::string &url, CExtendDataSection *request, RefPtr<CExtendDataSection> &reply);
    std::int32_t ListNames(std::int32_t pageID, const char *notConfigured, std::vector<std::string> &names,
                           const std::string &dataSourceID, bool sendResultOnly);

    std::string m_dataSourceID;
    std::string m_selectText;
};
