#pragma once

// CThrow, the framework's exception: thrown by value and caught by reference where a failure has to
// cross several calls; the catcher copies code and text into its own error state.

#include <cstdint>
#include <string>

class CThrow
{
public:
    CThrow() = default;
    CThrow(std::int32_t errorCode, std::string errorText);
    CThrow(const CThrow &other) = default;
    CThrow &operator=(const CThrow &other) = default;
    virtual ~CThrow();

    std::int32_t GetErrorCode() const { return m_errorCode; }
    const std::string &GetErrorText() const { return m_errorText; }

private:
    std::int32_t m_errorCode = 0;
    std::string m_errorText;
};
