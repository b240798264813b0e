#pragma once

// The query side of a form list as the list drives it: the item format's parameters, its data dictionary
// and the SELECT text. It is a page parser (parameters, expressions, the record filter), which sits above
// the controls: the side that holds the page parsers registers the factory the list makes it with as a
// program starts.

#include <cstdint>
#include <string>
#include <vector>

class CDataDict;
class CExtendData;
class CHtmlFormListCtrl;
class CParser;

class IFormListQuery
{
public:
    virtual ~IFormListQuery() = default;

    // Takes the item's control format (null: none) and starts on it as a parser does on its page.
    virtual void StartOnItemFormat(CExtendData *itemControlFormat) = 0;
    // The dictionary the format's master table names; null with the reason when a step is missing.
    virtual CDataDict *GetListDataDict() = 0;
    // 0 with the SELECT text built, -1 with the reason.
    virtual std::int32_t BuildSelect() = 0;
    virtual const std::string &GetSelectText() const = 0;
    virtual const std::string &GetWhereText() const = 0;
    // The fields the SELECT asks for, in its order.
    virtual const std::vector<std::string> &GetSelectedFields() const = 0;
    // The list is going; the query reaches it no more.
    virtual void DetachList() = 0;
};

// Makes the list's query parser with one reference for the caller; the parser also implements
// IFormListQuery and ICtrlParser.
using FormListQueryFactory = CParser *(*)(CHtmlFormListCtrl *list);
// The factory before.
FormListQueryFactory SetFormListQueryFactory(FormListQueryFactory factory);
// Null while no factory is registered.
CParser *CreateFormListQuery(CHtmlFormListCtrl *list);
