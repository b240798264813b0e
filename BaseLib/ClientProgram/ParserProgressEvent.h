#pragma once

// What a page parser posts to its host window: the changes of its progress record (message, title,
// total size, state text) and the messages it asks the host to show. The event owns its text; a host
// window that does not handle the event ignores it.

#include <QEvent>

#include <cstdint>
#include <string>

class CParserProgressEvent : public QEvent
{
public:
    static constexpr int kMessageChanged = 1561;
    static constexpr int kTitleChanged = 1562;
    static constexpr int kTotalSizeChanged = 1563;
    static constexpr int kProgressChanged = 1564;
    static constexpr int kHostMessage = 6886;

    static QEvent::Type TypeOf(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }

    CParserProgressEvent(int message, std::string text, std::int64_t number, std::int32_t code = 0)
        : QEvent(TypeOf(message)), m_message(message), m_text(std::move(text)), m_number(number), m_code(code)
    {
    }
    int GetMessage() const { return m_message; }
    const std::string &GetText() const { return m_text; }
    // The total size of 1563 (its low 32 bits, as the host reads it).
    std::int64_t GetNumber() const { return m_number; }
    // The code that comes with a host message (64901: show the text).
    std::int32_t GetCode() const { return m_code; }

private:
    int m_message;
    std::string m_text;
    std::int64_t m_number;
    std::int32_t m_code;
};
