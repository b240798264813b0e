#pragma once

// The grid's query, apart from its drawing: the SELECT text built from the grid's data dictionary (by the
// SELECT builder kept from the first build, or from a plain table description with its fields, filter and
// order), the condition of the last build and the text last sent.

#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <optional>
#include <string>

class CExtendData;
class CHtmlBase;
class CParser;
class CServerDataSource;
class CSqlSelect;

class CDataGridQuery
{
public:
    // The owner evaluates the filters and orders and carries the error messages.
    explicit CDataGridQuery(CHtmlBase &owner);
    ~CDataGridQuery();
    CDataGridQuery(const CDataGridQuery &) = delete;
    CDataGridQuery &operator=(const CDataGridQuery &) = delete;

    // 0 with the SELECT text, its data source and server; otherwise the error is on the owner and the
    // text may be empty.
    std::int32_t BuildSelect(CExtendData *dictionary, std::string &select, std::string &dataSourceID,
                             std::string &serverName);

    // A request for the SELECT text (one page of it when a page size is given), the data source it goes
    // to and the page that answers it.
    struct Fetch
    {
        RefPtr<CExtendData> request;
        RefPtr<CServerDataSource> source;
        std::string url;
    };
    // The text becomes the one last sent.
    Fetch PrepareFetch(CParser &parser, const std::string &select, const std::string &dataSourceID,
                       const std::string &serverName, int page, std::optional<int> pageSize);

    CSqlSelect *Builder() const { return m_builder.Get(); }
    // The condition of the last build, and that build's result (-1 before any).
    const std::string &Condition() const { return m_condition; }
    std::int32_t ConditionResult() const { return m_conditionResult; }
    void SetCondition(const std::string &condition, std::int32_t result);
    void ForgetCondition();
    const std::string &SentText() const { return m_sentText; }
    void SetSentText(const std::string &text) { m_sentText = text; }

private:
    CHtmlBase &m_owner;
    RefPtr<CSqlSelect> m_builder;
    std::string m_condition;
    std::int32_t m_conditionResult = -1;
    std::string m_sentText;
};
