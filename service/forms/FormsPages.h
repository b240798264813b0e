#pragma once

// The server pages of the forms service over one database: the data-source pages (statements, scalars,
// transactions, record sets), the grid's page of records, the form pages (a person's save by key,
// a program flow's update and deletions by a condition on the table's fields),
// new record ids, table structures and the show-switch lookups. Requests and replies carry GBK texts;
// the database holds UTF-8.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "service/forms/FormTables.h"
#include "service/forms/FormsDatabase.h"
#include "service/forms/TurnLock.h"

namespace formsservice
{
struct PageAnswer
{
    int status = 200;
    std::string contentType = "application/octet-stream";
    std::string body;
    std::string note; // for the request log: what happened, never a value
    std::vector<std::pair<std::string, std::string>> headers = {};
};

class FormsPages
{
public:
    FormsPages(FormsDatabase &database, std::vector<TableDefinition> tables);

    // page: the path below the application folder ("system/Form/UpdateForm.aspx"), compared without case;
    // query: the address's query, which the picture download names its picture with.
    bool Serves(const std::string &page) const;
    PageAnswer Answer(const std::string &page, const std::string &body, const std::string &query = {});

    const std::vector<TableDefinition> &Tables() const { return m_tables; }

private:
    struct Reply;
    Reply DataSource(const std::string &page, CExtendDataSection *block);
    Reply GridPage(CExtendDataSection *block);
    Reply AddForm(CExtendDataSection *block);
    Reply UpdateForm(CExtendDataSection *block);
    Reply ComputedUpdate(CExtendDataSection *block, const TableDefinition &table);
    Reply DeleteForm(CExtendDataSection *block);
    Reply NewRecordID();
    Reply TableStructure(CExtendDataSection *block);
    Reply ShowSwitch(CExtendDataSection *block);
    Reply PreUploadAttachFile(CExtendDataSection *block);
    Reply SaveAttachContent(CExtendDataSection *block);
    Reply SaveHtmlContent(CExtendDataSection *block, const std::string &content);
    Reply DownloadHtmlContent(CExtendDataSection *block);
    bool DropUnnamedContent(const std::string &ruid);
    bool NamedByARecord(const std::string &ruid);
    // Drops the contents unless a record names them; those it cannot drop now wait for the next request.
    void DropBroughtContents(const std::vector<std::string> &brought);
    void DropUndroppedContents();
    bool PicturesStored(const std::string &joined, bool &allStored);
    Reply RefuseAdd(const TableDefinition &table, CExtendDataSection *block);
    // Refuses a change after rolling it back; the contents it brought go again.
    Reply RefuseChange(const std::string &message, const std::string &logNote, const std::vector<std::string> &brought);
    // The picture pages (FormsPicturePages.cpp).
    PageAnswer SavePictures(CExtendDataSection *block, const std::string &bytes);
    PageAnswer SendPicture(const std::string &query);
    // The reply to a failed database step: the person's words, the database's text in the log.
    Reply Failed() const;
    Reply Records(const std::string &sql, const BoundValues &values, StatementOrigin origin);
    const TableDefinition *TableOf(CExtendDataSection *block) const;
    std::string NextRecordID();

    FormsDatabase &m_database;
    std::vector<TableDefinition> m_tables;
    TurnLock m_lock; // one request at a time, in the order they came
    unsigned m_generated = 0;
    std::set<std::string> m_undropped; // contents a refused change brought that could not go yet
};
} // namespace formsservice
