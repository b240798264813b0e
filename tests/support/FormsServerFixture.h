#pragma once

// The loopback forms server every forms test talks to: a web application folder on 127.0.0.1 whose server
// pages decode the framework's request blocks and answer reply blocks (and record streams after them).
// The data-source pages run the SQL they receive on an SQLite database of the fixture's own; any other
// page answers what the test registered for it, and plain files (control formats, pages) are served as
// given. Every request (files included) is logged by its path for assertions.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "tests/support/LoopbackHttpServer.h"

struct sqlite3;

namespace testsupport
{
struct FormsRequest
{
    std::string page;                 // path below the application folder, without a leading '/'
    RefPtr<CExtendDataSection> block; // the request block as a RootSection (20015)
    std::string query;                // the text after '?' in the address, empty without one
    std::string tail;                 // the bytes the client sent after the request block
};

class FormsServerFixture
{
public:
    // The reply section of a page (null: an empty block) and the bytes sent after it.
    struct Reply
    {
        RefPtr<CExtendDataSection> block;
        std::string tail;
    };
    using Page = std::function<Reply(const FormsRequest &request)>;

    // The application folder ("app") is the first part of every page path the pages see.
    explicit FormsServerFixture(const std::string &appFolder = "app");
    ~FormsServerFixture();
    FormsServerFixture(const FormsServerFixture &) = delete;
    FormsServerFixture &operator=(const FormsServerFixture &) = delete;

    // "127.0.0.1:<port>/<app>": the system URL a page of this server derives.
    std::string SystemURL() const;
    // "http://<system URL>/<path>".
    std::string URL(const std::string &path) const;

    // The database behind the data-source pages (in memory, one per fixture).
    // Rows changed, or -1 with the reason in LastSqlError.
    int Exec(const std::string &sql);
    // The first column of the first row; nullopt when there is no row or the statement fails.
    std::optional<std::string> Scalar(const std::string &sql);
    std::string LastSqlError() const;

    // A page of the test's own (path below the application folder, compared without case).
    void SetPage(const std::string &page, Page handler);
    // A page that answers the named return values (ReturnValueSection 25010 entries).
    void SetReturnValues(const std::string &page, const std::vector<std::pair<std::string, std::string>> &values);
    // A plain file below the application folder, e.g. "format/release/format2/F1.xml" (".htm" files go out
    // as HTML that names its own character set, others as XML).
    void SetFile(const std::string &path, const std::string &bytes, int status = 200);
    // A file holding a record's children as the server stores extend data (formats, dictionaries, models).
    void SetRecordFile(const std::string &path, CExtendData *record);

    // Requests seen so far, in order; and how many went to one page (compared without case).
    std::vector<FormsRequest> Log() const;
    int Count(const std::string &page) const;

    // While held, every page request waits (after it was logged) until ReleaseReplies or the fixture ends.
    void HoldReplies();
    void ReleaseReplies();
    // Waits until at least this many requests were logged (a test's handshake with a data thread).
    void WaitForRequests(std::size_t count);

    // Reply helpers.
    static RefPtr<CExtendDataSection> NewReply();
    static Reply ErrorReply(const std::string &message);

private:
    HttpAnswer Serve(const HttpRequest &request);
    Reply RunDataSourcePage(const std::string &page, CExtendDataSection *block);
    Reply SelectRecords(const std::string &sql);

    std::string m_appFolder;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_ending = false;
    std::map<std::string, Page> m_pages;
    std::map<std::string, std::pair<int, std::string>> m_files;
    std::vector<FormsRequest> m_log;
    // Closed after the server's thread has ended (members go in reverse order).
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> m_databaseHolder;
    sqlite3 *m_database = nullptr;
    std::string m_sqlError;
    LoopbackHttpServer m_server;
};
} // namespace testsupport
