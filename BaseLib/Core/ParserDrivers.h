#pragma once

// The typed late-bound drivers of the two objects between a form page and its host: the page host object
// (call parameters, window type, dialog results, log-in, the message it forwards to the parser) and the
// parser component named by a control format (it makes the page's parser and framework objects). Each
// operation calls the automation method of the same name; arguments go last first, as the automation
// convention has them. By-reference arguments are variants that point at the value.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DispatchDriver.h"

#include <cstdint>
#include <functional>
#include <string>

// What AttachMessage hands the host: the message code, the parser's handler for the message's text and an
// extra value. Only code in this process can reach the handler; a script cannot call it by name.
class CMessageAttachment : public CBase
{
public:
    static constexpr std::int32_t kRunScriptMessage = 64901;
    using Handler = std::function<void(const std::string &text)>;

    CMessageAttachment(std::int32_t code, Handler handler, std::int32_t extra)
        : m_code(code), m_handler(std::move(handler)), m_extra(extra)
    {
    }
    std::int32_t GetCode() const { return m_code; }
    std::int32_t GetExtra() const { return m_extra; }
    void Deliver(const std::string &text) const
    {
        if (m_handler)
            m_handler(text);
    }

private:
    std::int32_t m_code = -1;
    Handler m_handler;
    std::int32_t m_extra = 0;
};

class CParserComDriver;

class CParserHostDriver : public CDispatchDriver
{
public:
    using CDispatchDriver::CDispatchDriver;

    // Each answers CallMethod's code unless said otherwise.
    automation::HRESULT GetParameterCount(std::int32_t &count);
    // 0 with the pair; -1 when the host's answer is not the 2-byte integer 0.
    automation::HRESULT GetParameter(std::int32_t index, std::string &name, std::string &value);
    automation::HRESULT GetParameterValue(const std::string &name, std::string &value);
    // 'B' when the host does not answer.
    automation::HRESULT GetWndType(char &type);
    automation::HRESULT SetResultCode(std::int32_t code);
    automation::HRESULT SetReturnValue(const std::string &name, const std::string &value);
    // -1 when the host's answer text is shorter than 2 bytes.
    automation::HRESULT Login(const std::string &server, const std::string &account, const std::string &password);
    automation::HRESULT PageLogin(const std::string &desktopsKey, const std::string &server, const std::string &user,
                                  const std::string &password);
    automation::HRESULT GetLastError(std::string &text);
    automation::HRESULT GetParserCOM(CParserComDriver &component);
    automation::HRESULT AttachMessage(CMessageAttachment *attachment);

private:
    automation::HRESULT LoginCall(const char *method, automation::DispatchParameters &parameters);
};

class CParserComDriver : public CDispatchDriver
{
public:
    using CDispatchDriver::CDispatchDriver;

    // The object comes back with one reference for the caller.
    automation::HRESULT CreateParser(std::int32_t type, automation::IDispatch *&parser);
    automation::HRESULT GetParser(automation::IDispatch *&parser);
    automation::HRESULT CreateBaseObject(const std::string &className, automation::IDispatch *&object);
};
