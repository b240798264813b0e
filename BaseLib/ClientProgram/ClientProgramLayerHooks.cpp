// What the page parsers lend the form controls: the query parser of a form list, registered as a program
// that links them starts.

#include "BaseLib/ClientProgram/FormListParser.h"

namespace
{
CParser *MakeFormListQuery(CHtmlFormListCtrl *list)
{
    return MakeRef<CFormListParser>(list).Detach();
}

[[maybe_unused]] const bool g_formListQueryRegistered = [] {
    SetFormListQueryFactory(&MakeFormListQuery);
    return true;
}();
} // namespace
