#pragma once

// The requests the reader sends to the platform service, one entry each: what the service knows it by
// (its number and path), how it is sent, what its body is, and the number the file log keeps it under.
// Senders name an entry; everything else about the request is read from here.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

struct ServiceRequest
{
    enum class Sender
    {
        Post,          // POST to the service base
        AuthorizedGet, // GET with the "Authorization" header to the service base
        WebSiteGet,    // GET with the "Authorization" header to the web site address
        LoginPost,     // POST to the login service, with the client's description in "param"
        PlainGet,      // GET of a whole address (the update description)
    };
    enum class Body
    {
        Form,
        Json,
    };

    int code;
    const char *path;
    Sender sender;
    Body body;
    const char *logTag;

    bool isGet() const { return sender != Sender::Post && sender != Sender::LoginPost; }
    bool isAuthorized() const { return sender == Sender::AuthorizedGet || sender == Sender::WebSiteGet; }
    QByteArray contentType() const;
    // A GET carries its body (up to the first NUL) as the query; a POST sends it as it is. A path given
    // here replaces the entry's (the registration steps choose theirs).
    QUrl url(const QString &base, const QByteArray &body, const QString &ownPath = QString()) const;

    // The text every request identifies the reader by; peers tell the reader by it, so its form stays.
    static QByteArray userAgent();
    // The book id a catalogue body names: what follows "BookId=".
    static QByteArray catalogueBookId(const QByteArray &body);
};

namespace ServiceRequests
{

using S = ServiceRequest::Sender;
using B = ServiceRequest::Body;

inline constexpr ServiceRequest EditBook{4, "api/EditEBook", S::Post, B::Form, "10001"};
inline constexpr ServiceRequest Catalogue{11, "api/GetCataLog", S::Post, B::Form, "10009"};
inline constexpr ServiceRequest Recommend{14, "api/AddPersonal", S::Post, B::Form, "10054"};
inline constexpr ServiceRequest PdaTips{15, "api/GetPdaTips", S::Post, B::Form, "10056"};
inline constexpr ServiceRequest NonBorrow{16, "api/NonBorrow", S::Post, B::Form, "10057"};
inline constexpr ServiceRequest BookList{17, "api/GetBookCaseListByRuid", S::Post, B::Json, "10012"};
inline constexpr ServiceRequest RoleInfo{18, "api/GetRoleInfo", S::AuthorizedGet, B::Json, "10065"};
inline constexpr ServiceRequest ExpireTimes{19, "api/GetExpireTime", S::Post, B::Json, "10015"};
inline constexpr ServiceRequest OnlineBorrow{20, "api/OnlineBorrow", S::Post, B::Form, "10055"};
inline constexpr ServiceRequest ReturnBooks{21, "api/EBookReturn", S::Post, B::Json, "10003"};
inline constexpr ServiceRequest ReadingBook{22, "api/GetReadingBook", S::Post, B::Form, "10036"};
inline constexpr ServiceRequest AddReadingBook{23, "api/AddReadingBook", S::Post, B::Form, "10037"};
inline constexpr ServiceRequest ServerMarks{24, "api/GetBookMarkByTime", S::Post, B::Form, "10038"};
inline constexpr ServiceRequest UploadMarks{25, "api/AddBookMarkArrayByCreateTime", S::Post, B::Json, "10039"};
inline constexpr ServiceRequest OfflineReading{26, "api/AddOffReadBook", S::Post, B::Json, "10039"};
inline constexpr ServiceRequest DeleteMarks{27, "api/DelBookMark", S::Post, B::Json, "10040"};
inline constexpr ServiceRequest ReadRule{29, "api/GetReadRule", S::AuthorizedGet, B::Form, "10065"};
inline constexpr ServiceRequest ReadingPosition{30, "api/ImgReadingPosition", S::AuthorizedGet, B::Form, "10065"};
inline constexpr ServiceRequest SaveReadingPosition{31, "api/ImgReadingPosition", S::Post, B::Form, "10061"};
inline constexpr ServiceRequest ReadingState{32, "api/Book_Reading_State", S::Post, B::Json, "10046"};
inline constexpr ServiceRequest ReadingFinished{33, "api/AddBook_Reading_State", S::Post, B::Form, "10047"};
inline constexpr ServiceRequest BookButton{34, "api/GetBookButton", S::Post, B::Form, "10058"};
inline constexpr ServiceRequest ShelfSync{35, "fxapi/SyncShlef", S::WebSiteGet, B::Form, "10065"};
inline constexpr ServiceRequest SyncBook{36, "fxapi/SyncBook", S::WebSiteGet, B::Form, "10065"};
inline constexpr ServiceRequest ClassifyEdit{37, "fxapi/BookShelfClassifyEdit", S::WebSiteGet, B::Form, "10065"};
inline constexpr ServiceRequest ClassifyBatchEdit{37, "fxapi/BookShelfClassifyBatchEdit", S::WebSiteGet, B::Form,
                                                  "10065"};
inline constexpr ServiceRequest BookEdit{38, "fxapi/BookShelfBookEdit", S::WebSiteGet, B::Form, "10065"};
inline constexpr ServiceRequest ReleaseBooks{39, "api/BatchReleaseBF", S::Post, B::Json, "10060"};
inline constexpr ServiceRequest ReadHistory{40, "fxapi/myread", S::WebSiteGet, B::Form, "10065"};
inline constexpr ServiceRequest DeleteHistory{41, "fxapi/deleteread", S::WebSiteGet, B::Form, "10065"};

// The login dialog's requests, which it logs itself (without their secrets). The registration steps choose
// their path by the kind of account; the update description is a whole address.
inline constexpr ServiceRequest Institutions{0, "qvinter/customer", S::LoginPost, B::Form, ""};
inline constexpr ServiceRequest RegisterStep{2, "", S::LoginPost, B::Form, ""};
inline constexpr ServiceRequest AccountLogin{3, "qvinter/applogin", S::LoginPost, B::Form, ""};
inline constexpr ServiceRequest WeChatLogin{10, "qvinter/appwechatlogin", S::LoginPost, B::Form, ""};
inline constexpr ServiceRequest BorrowMode{12, "fxapi/borrowmode", S::WebSiteGet, B::Form, ""};
inline constexpr ServiceRequest IpLogin{13, "qvinter/appiplogin", S::LoginPost, B::Form, ""};
inline constexpr ServiceRequest SetPassword{100, "", S::LoginPost, B::Form, ""};
inline constexpr ServiceRequest VerifyCode{101, "", S::LoginPost, B::Form, ""};
inline constexpr ServiceRequest UpdateDescription{102, "", S::PlainGet, B::Form, ""};

// Every entry, the main window's in code order first.
const QList<const ServiceRequest *> &all();
// The first entry of a code; null for a code the reader never sends.
const ServiceRequest *byCode(int code);

} // namespace ServiceRequests
