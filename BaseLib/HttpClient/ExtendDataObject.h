#pragma once

// CExtendDataObject downloads an extend-data record (a control, model, menu or form format) from the web
// server into the section it holds, and keeps the text of the last failure. It is an automation object that
// answers only IUnknown and IDispatch and starts with reference count 0.

#include "BaseLib/Core/ExtendDataDispatch.h"
#include "BaseLib/Core/PlainDispatch.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class CBase;
class CExtendData;
class CExtendDataSection;

class CExtendDataObject : public CPlainDispatch
{
public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kSendTimeoutMs = 30000;

    CExtendDataObject();
    ~CExtendDataObject() override;

    // GETs the URL and adds the record it holds to the data section: 0, or -1 with the error text.
    std::int32_t LoadFromURL(const std::string &url, std::int32_t receiveTimeoutMs);
    // No reference added.
    CExtendDataSection *GetData() const { return m_data.Get(); }
    void TakeErrorMessage(std::string &text);
    std::int32_t GetErrorCode() const { return m_errorCode; }
    // The data section's children in the serialised form: 0, or -1 with the error text and an empty buffer.
    std::int32_t SaveToBuffer(std::vector<unsigned char> &buffer);

private:
    std::string m_errorText;
    std::int32_t m_errorCode = 0;
    RefPtr<CExtendDataSection> m_data;
};
