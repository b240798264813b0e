/*
 * Builds an exception object from a code and a text that is moved in.
 */
#include "BaseLib/Core/Throw.h"

#include <utility>

CThrow::CThrow(std::int32_t errorCode, std::string errorText)
    : m_errorCode(errorCode), m_errorText(std::move(errorText))
{
}

CThrow::~CThrow() = default;
