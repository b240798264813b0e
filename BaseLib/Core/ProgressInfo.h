#pragma once

// The observable state of one task (a download, an upload, a copy, a program flow): title, message,
// state and byte counts, with callbacks told about each change on the thread that makes it.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/Base.h"

class CProgressInfo : public CBase
{
public:
    // Called with the progress object, the handler's context value and a reserved 0; the result is ignored.
    using Handler = void (*)(CProgressInfo *progress, std::intptr_t context, std::int32_t reserved);

    enum State : std::int32_t
    {
        Waiting = 1,
        Running = 2,
        Stopped = 3,
        Paused = 4,
        Completed = 5,
        Error = 10,
    };

    CProgressInfo() = default;
    ~CProgressInfo() override = default;

    void Start();
    void Resume();
    void Pause();
    void Stop();
    void Complete();
    void SetState(std::int32_t state);
    std::int32_t GetState() const { return m_state; }
    void SetTotalSize(std::int64_t size);
    std::int64_t GetTotalSize() const { return m_totalSize; }
    void SetDoneSize(std::int64_t size);
    std::int64_t GetDoneSize() const { return m_doneSize; }
    void SetMessage(const std::string &text);
    const std::string &GetMessage() const { return m_message; }
    void SetTitle(const std::string &text);
    const std::string &GetTitle() const { return m_title; }
    void SetUserData(std::intptr_t value) { m_userData = value; }
    std::intptr_t GetUserData() const { return m_userData; }
    // Set around each file of a tree copy so that the single-file copy leaves total and done sizes alone.
    void SetPartOfTask(std::int32_t flag) { m_partOfTask = flag; }
    std::int32_t GetPartOfTask() const { return m_partOfTask; }

    void AddTitleHandler(Handler handler, std::intptr_t context);
    void AddMessageHandler(Handler handler, std::intptr_t context);
    void AddProgressHandler(Handler handler, std::intptr_t context);
    void AddStateHandler(Handler handler, std::intptr_t context);
    void AddTotalSizeHandler(Handler handler, std::intptr_t context);

    // The state as a text ("等待", "50%", ...); answers the percentage computed, or -1.0 when none was.
    float GetStateText(std::string &text, int decimals) const;

private:
    struct HandlerRecord
    {
        Handler handler;
        std::intptr_t context;
    };
    using HandlerList = std::vector<HandlerRecord>;

    void Notify(const HandlerList &handlers);

    std::intptr_t m_userData = 0;
    std::string m_title;
    std::string m_message;
    std::int32_t m_state = Waiting;
    std::int64_t m_totalSize = 0;
    std::int64_t m_doneSize = 0;
    std::int32_t m_partOfTask = 0;
    HandlerList m_titleHandlers;
    HandlerList m_messageHandlers;
    HandlerList m_progressHandlers;
    HandlerList m_stateHandlers;
    HandlerList m_totalSizeHandlers;
};
