#pragma once

// CRefObject: a small reference-counted object with an error code and text, for helpers that need
// shared ownership and error reporting but none of the script machinery of CBase.

#include <atomic>
#include <cstdint>
#include <string>

class CRefObject
{
public:
    CRefObject() = default;
    CRefObject(const CRefObject &) = delete;
    CRefObject &operator=(const CRefObject &) = delete;

    std::int32_t AddRef();
    // At 0 the object deletes itself and 0 is answered.
    std::int32_t Release();

    void SetErrorCode(std::int32_t code) { m_errorCode = code; }
    std::int32_t TakeErrorCode();
    std::int32_t GetErrorCode() const { return m_errorCode; }
    void SetErrorText(const std::string &text) { m_errorText = text; }
    void TakeErrorText(std::string &text);
    const std::string &GetErrorText() const { return m_errorText; }
    // Throws CThrow with the error code and text; both stay on the object.
    [[noreturn]] void ThrowError();

protected:
    // Destroyed only by the last Release.
    virtual ~CRefObject();

private:
    std::atomic<std::int32_t> m_referenceCount{1};
    std::int32_t m_errorCode = 0;
    std::string m_errorText;
};
