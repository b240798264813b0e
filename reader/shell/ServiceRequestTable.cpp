/*
 * Holds the fixed part of each request and finds it by code. The list is built on the first call
 * and not changed afterwards, so the references and row pointers handed out stay valid while the
 * program runs.
 */
#include "reader/shell/ServiceRequestTable.h"

const QList<ServiceRequestRow> &serviceRequestTable()
{
    using S = ServiceRequestRow::Sender;
    // Neither path nor log number identifies a row: codes 30 and 31 share a path but differ in
    // sender, codes 25 and 26 share "10039", and all GET rows are logged under "10065".
    static const QList<ServiceRequestRow> rows{
        {4, "api/EditEBook", S::Post, "10001"},
        {11, "api/GetCataLog", S::Post, "10009"},
        {14, "api/AddPersonal", S::Post, "10054"},
        {15, "api/GetPdaTips", S::Post, "10056"},
        {16, "api/NonBorrow", S::Post, "10057"},
        {17, "api/GetBookCaseListByRuid", S::Post, "10012"},
        {18, "api/GetRoleInfo", S::AuthorizedGet, "10065"},
        {19, "api/GetExpireTime", S::Post, "10015"},
        {20, "api/OnlineBorrow", S::Post, "10055"},
        {21, "api/EBookReturn", S::Post, "10003"},
        {22, "api/GetReadingBook", S::Post, "10036"},
        {23, "api/AddReadingBook", S::Post, "10037"},
        {24, "api/GetBookMarkByTime", S::Post, "10038"},
        {25, "api/AddBookMarkArrayByCreateTime", S::Post, "10039"},
        {26, "api/AddOffReadBook", S::Post, "10039"},
        {27, "api/DelBookMark", S::Post, "10040"},
        {29, "api/GetReadRule", S::AuthorizedGet, "10065"},
        {30, "api/ImgReadingPosition", S::AuthorizedGet, "10065"},
        {31, "api/ImgReadingPosition", S::Post, "10061"},
        {32, "api/Book_Reading_State", S::Post, "10046"},
        {33, "api/AddBook_Reading_State", S::Post, "10047"},
        {34, "api/GetBookButton", S::Post, "10058"},
        {35, "fxapi/SyncShlef", S::WebSiteGet, "10065"},
        {36, "fxapi/SyncBook", S::WebSiteGet, "10065"},
        {37, "fxapi/BookShelfClassifyEdit", S::WebSiteGet, "10065"},
        {37, "fxapi/BookShelfClassifyBatchEdit", S::WebSiteGet, "10065"},
        {38, "fxapi/BookShelfBookEdit", S::WebSiteGet, "10065"},
        {39, "api/BatchReleaseBF", S::Post, "10060"},
        {40, "fxapi/myread", S::WebSiteGet, "10065"},
        {41, "fxapi/deleteread", S::WebSiteGet, "10065"},
    };
    return rows;
}

// Searches from the top, so code 37 gives the "BookShelfClassifyEdit" row; the batch path has to
// be picked from the table itself. Code 28 has no row and gives null, so the result needs a check
// before use.
const ServiceRequestRow *findServiceRequest(int code)
{
    for (const ServiceRequestRow &row : serviceRequestTable())
    {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}
