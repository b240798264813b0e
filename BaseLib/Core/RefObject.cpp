/*
 * Counts references atomically, deletes the object at the last release, and hands out its stored
 * error, clearing what is taken.
 */
#include "BaseLib/Core/RefObject.h"

#include "BaseLib/Core/Throw.h"

CRefObject::~CRefObject() = default;

std::int32_t CRefObject::AddRef()
{
    return m_referenceCount.fetch_add(1) + 1;
}

std::int32_t CRefObject::Release()
{
    // The result is kept locally because the object may be gone once its reference is given up.
    std::int32_t count = m_referenceCount.fetch_sub(1) - 1;
    if (count == 0)
    {
        delete this;
        return 0;
    }
    return count;
}

std::int32_t CRefObject::TakeErrorCode()
{
    std::int32_t code = m_errorCode;
    m_errorCode = 0;
    return code;
}

void CRefObject::TakeErrorText(std::string &text)
{
    text = m_errorText;
    m_errorText.clear();
}

void CRefObject::ThrowError()
{
    throw CThrow(m_errorCode, m_errorText);
}
