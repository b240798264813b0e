#pragma once

// What a menu page's parser asks of the drop-down menu control of its owner page when it starts. The
// browser side implements it; the parser reaches it by casting the control it found by name.

#include <cstdint>

class CParser;

class IMenuOwnerTarget
{
public:
    // The menu page's parser has started and names this control as its owner menu: the control takes it
    // and hands it the menu definition. 1 when that started the parser again with it, 0 when it did not,
    // -1 when the control does not take it.
    virtual std::int32_t AttachStartingMenuParser(CParser *child) = 0;

protected:
    ~IMenuOwnerTarget() = default;
};
