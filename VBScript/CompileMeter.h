#pragma once

// The work of one compilation held to the script's limits: the tokens, the tree and the code being made
// count against its memory while the compilation runs, and its time limit holds as it goes, not only
// between statements.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vbs
{

class MemoryBudget;

class CompileMeter
{
public:
    // Becomes the meter of this thread's compilation until it goes.
    CompileMeter(MemoryBudget *budget, std::chrono::steady_clock::time_point deadline);
    // Gives back whatever is still counted: the working memory goes with the compilation.
    ~CompileMeter();
    CompileMeter(const CompileMeter &) = delete;
    CompileMeter &operator=(const CompileMeter &) = delete;

    // Counts more working memory; throws "Out of memory" when the script's budget cannot hold it and
    // the time-limit error once the deadline has passed. Without a meter nothing is counted.
    static void Charge(std::size_t bytes);
    static void Release(std::size_t bytes);
    // A step of work that keeps the clock watched.
    static void Step();

private:
    void Tick();

    MemoryBudget *m_budget;
    std::chrono::steady_clock::time_point m_deadline;
    std::size_t m_charged = 0;
    unsigned m_steps = 0;
    CompileMeter *m_outer;
};

// The heap a text holds beyond its own object (none while it fits inside).
inline std::size_t HeapBytes(const std::u16string &text)
{
    const auto *data = reinterpret_cast<const char *>(text.data());
    const auto *self = reinterpret_cast<const char *>(&text);
    if (data >= self && data < self + sizeof(text))
        return 0;
    return (text.capacity() + 1) * sizeof(char16_t);
}

// Appends to a vector; a larger buffer counts before it is made, while the old one still lives.
template <class T, class U>
void MeteredPush(std::vector<T> &items, U &&item)
{
    if (items.size() == items.capacity())
    {
        std::size_t old = items.capacity();
        std::size_t grown = std::max<std::size_t>(8, old * 2);
        CompileMeter::Charge(grown * sizeof(T));
        items.reserve(grown);
        CompileMeter::Release(old * sizeof(T));
    }
    items.push_back(std::forward<U>(item));
}

} // namespace vbs
