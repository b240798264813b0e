#pragma once

// A function a higher library lends a lower one: the higher side sets it as a program starts, the lower
// side calls it and does without while none is set.

#include <atomic>

template <typename Function> class LayerHook
{
public:
    // The function before.
    Function Set(Function function) { return m_function.exchange(function); }
    // Null while none is set.
    Function Get() const { return m_function.load(); }

private:
    std::atomic<Function> m_function{nullptr};
};
