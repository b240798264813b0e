/*
 * Lets code that knows only the CServerPageCaller interface send its requests through a
 * CServerClient. The factory creates the client, sets its timeouts and hands it to the adapter,
 * which keeps it alive through a RefPtr.
 */
#include "BaseLib/HttpClient/ServerPageCall.h"

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/ServerPageCaller.h"
#include "BaseLib/HttpClient/ServerClient.h"

#include <cstdint>
#include <utility>

namespace
{

// A server page may work for a while: the answer gets a minute, connecting and sending keep the defaults.
constexpr std::int32_t kReplyTimeout = 60000;

class CServerClientPageCaller final : public CServerPageCaller
{
public:
    explicit CServerClientPageCaller(RefPtr<CServerClient> client) : m_client(std::move(client)) {}

    std::string GetPageURL(const std::string &page) override
    {
        return m_client->GetSystemScheme() + "://" + m_client->GetSystemURL() + "/" + page;
    }

    std::int32_t SendRequest(const std::string &url, CExtendDataSection *request, CExtendDataSection *&reply) override
    {
        const std::int32_t answer = m_client->SendRequest(url, request, reply);
        // Answers 0 and 1 pass as they are. For others the error text is taken from the client and
        // set on this object, the only one the user of the interface can ask.
        if (answer != 0 && answer != 1)
        {
            std::string error;
            m_client->TakeErrorMessage(error);
            SetErrorMessage(error);
        }
        return answer;
    }

private:
    RefPtr<CServerClient> m_client;
};

} // namespace

CServerPageCaller *NewServerPageCaller(const std::string &desktopsRegKey, const std::string &desktopID,
                                       const std::string &serverName)
{
    RefPtr<CServerClient> client = AdoptRef(new CServerClient(desktopsRegKey, desktopID, serverName));
    client->SetSocketTimeouts(-1, -1, kReplyTimeout);
    // Nothing here keeps a reference to the new object, so releasing it falls to the receiver.
    return new CServerClientPageCaller(std::move(client));
}
