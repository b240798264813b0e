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
#include <vector>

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

class CDebuggerDriver;
class CExtendData;
class CParserComDriver;

class CParserHostDriver : public CDispatchDriver
{
public:
    using CDispatchDriver::CDispatchDriver;

    // Each answers CallMethod's code unless said otherwise.
    // The page's control format as the host's extend-data object, with one reference for the caller.
    automation::HRESULT GetCtrlFmtDispatch(automation::IDispatch *&object);
    automation::HRESULT GetParameterCount(std::int32_t &count);
    // 0 with the pair; -1 when the host's answer is not the 2-byte integer 0.
    automation::HRESULT GetParameter(std::int32_t index, std::string &name, std::string &value);
    automation::HRESULT GetParameterValue(const std::string &name, std::string &value);
    // The value as the host gives it, checked as the text form.
    automation::HRESULT GetParameterValue(const std::string &name, automation::Variant &value);
    // The object value (one reference for the caller), or null when the value is no object.
    automation::HRESULT GetParameterObject(const std::string &name, automation::IDispatch *&object);
    // The dialog's result holder; the host keeps it, no reference is added.
    automation::HRESULT GetReturnExtendData(automation::IDispatch *&holder);
    // The item goes to the host in a holder of its own.
    automation::HRESULT SetReturnExtendData(const std::string &name, CExtendData *item);
    automation::HRESULT SetParameter(automation::IDispatch *object);
    // 'B' when the host does not answer.
    automation::HRESULT GetWndType(char &type);
    automation::HRESULT SetResultCode(std::int32_t code);
    automation::HRESULT SetReturnValue(const std::string &name, const std::string &value);
    // -1 when the host's answer text is shorter than 2 bytes.
    automation::HRESULT Login(const std::string &server, const std::string &account, const std::string &password);
    automation::HRESULT Login(const std::string &text);
    automation::HRESULT PageLogin(const std::string &desktopsKey, const std::string &server, const std::string &user,
                                  const std::string &password);
    automation::HRESULT GetLastError(std::string &text);
    automation::HRESULT GetParserCOM(CParserComDriver &component);
    automation::HRESULT AttachMessage(CMessageAttachment *attachment);
    // A driver on the host's debugger (one reference for the caller), or null.
    CDebuggerDriver *GetIDebugger();
    automation::HRESULT CallParserMethod(const std::string &first, const std::string &second);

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
    automation::HRESULT SetFormatLoader(automation::IDispatch *loader);
    automation::HRESULT GetModuleFileName(std::string &path);
    automation::HRESULT GetLastError(std::string &text);
    // The document and the URL of its location (empty when it could not be read).
    automation::HRESULT DisplayDocumentComplete(automation::IDispatch *document, const std::string &locationURL);

    // Events and model operations: the item travels in a carrier made for the call. A call that fails with
    // -1 on a method the component has takes the component's last error text as this driver's.
    automation::HRESULT CallParserMethod(std::int32_t number, CExtendData *item);
    automation::HRESULT OnExternalParameterChanged(CExtendData *item);
    automation::HRESULT OnActiveXParameterChanged(std::int32_t number, CExtendData *item);
    automation::HRESULT ExecuteModelOperation(const std::string &operation, CExtendData *item);
    automation::HRESULT OnParameterChanged(std::int32_t number, automation::IDispatch *first,
                                           automation::IDispatch *second, CExtendData *item);
    automation::HRESULT OnParameterChanging(std::int32_t number, automation::IDispatch *first,
                                            automation::IDispatch *second, CExtendData *item);
    automation::HRESULT OnDBRecordOperator(std::int32_t first, std::int32_t second, automation::IDispatch *firstObject,
                                           automation::IDispatch *secondObject, const std::string &text,
                                           CExtendData *item);

private:
    // The call with the item's carrier last; a -1 brings the component's error text.
    automation::HRESULT CallWithItem(const char *method, std::vector<automation::Variant> arguments,
                                     CExtendData *item);
};
