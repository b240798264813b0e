#pragma once

// CFormListParser: the query side of a form list (CHtmlFormListCtrl), a page parser of the list item's
// control format. Not registered as a parser type; page, desktop and address are its list's page's. The
// list makes it through the form-list query factory, which this side registers.

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/FormControls/FormListQuery.h"

#include <string>
#include <vector>

class CFormListParser : public CPageParser, public IFormListQuery
{
public:
    explicit CFormListParser(CHtmlFormListCtrl *list) : m_list(list) {}
    ~CFormListParser() override;

    const CParserTypeRecord *GetParserType() override { return nullptr; }
    CParser *GetParentParser() override;
    CParserHostDriver *GetHostDriver() override;
    std::string GetSystemURL() override;
    std::string GetDesktopID() override;
    std::string GetDesktopRegKey() override;

    void StartOnItemFormat(CExtendData *itemControlFormat) override;
    CDataDict *GetListDataDict() override;
    std::int32_t BuildSelect() override;
    const std::string &GetSelectText() const override { return m_selectText; }
    const std::string &GetWhereText() const override { return m_whereText; }
    const std::vector<std::string> &GetSelectedFields() const override { return m_selectedFields; }
    void DetachList() override { m_list = nullptr; }

private:
    std::string m_selectText;
    std::string m_whereText;
    std::vector<std::string> m_selectedFields;
    CHtmlFormListCtrl *m_list;
};
