/*
 * Runs std::regex searches under a time limit and a stack limit, and turns passing either one into
 * a script error. Find widens the text and searches it through StepIterator, whose reads and
 * comparisons call Guard::Step, so the library's matcher is checked from inside its own recursion.
 * Guarded tries the search on the current thread and, when Step throws StackExhausted, runs the
 * same work again from the start on a thread with a larger stack. The Guard lives in Find and the
 * iterators share it by pointer, so its stack limit has to be set anew before each attempt.
 */
#include "VBScript/GuardedRegex.h"

#include "VBScript/Errors.h"
#include "VBScript/Value.h"

#include <exception>
#include <iterator>
#include <pthread.h>

namespace vbs
{

namespace
{
constexpr std::size_t kLargeStack = 256u << 20;
constexpr std::size_t kStackReserve = 256u << 10; // left free below the deepest step
constexpr int kMaxGroupNesting = 1000;

// Not a ScriptError, so that Guarded can tell a full stack, which is worth a second try, from
// errors that must reach the script at once.
struct StackExhausted
{
};

// What one match run may use: the stack down to a limit, time up to the script's deadline.
struct Guard
{
    const char *stackLimit = nullptr;
    std::chrono::steady_clock::time_point deadline;
    std::uint32_t steps = 0;
    MemoryBudget *budget = nullptr;

    void Step()
    {
        // Assumes a stack that grows towards lower addresses: a frame below the limit has started
        // to use the reserve.
        if (static_cast<const char *>(__builtin_frame_address(0)) < stackLimit)
            throw StackExhausted();
        // The clock is read once in 16384 steps, because reading it costs far more than the step
        // itself; the stack test above is a plain comparison and runs at each step.
        if ((++steps & 0x3FFF) == 0 && std::chrono::steady_clock::now() > deadline)
            throw ScriptError(err::TimeLimit);
    }
};

// Gives the lowest address the matcher may reach, or null when the thread's stack cannot be
// queried, which sends Guarded straight to the large stack. An 8 MB stack keeps 256 KB free; a 256
// KB stack keeps half of itself, 128 KB.
const char *StackLimitOfThisThread()
{
    pthread_attr_t attr;
    void *low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return static_cast<const char *>(low) + std::min(size / 2, kStackReserve);
}

// A position in the text; reading through it or comparing it is one step of the matcher.
class StepIterator
{
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t *;
    using reference = const wchar_t &;

    StepIterator() = default;
    StepIterator(const wchar_t *at, Guard *guard) : m_at(at), m_guard(guard) {}
    reference operator*() const
    {
        m_guard->Step();
        return *m_at;
    }
    StepIterator &operator++()
    {
        ++m_at;
        return *this;
    }
    StepIterator operator++(int)
    {
        StepIterator old = *this;
        ++m_at;
        return old;
    }
    StepIterator &operator--()
    {
        --m_at;
        return *this;
    }
    StepIterator operator--(int)
    {
        StepIterator old = *this;
        --m_at;
        return old;
    }
    // Comparing positions is a step too: loops of empty matches and assertions read no character.
    bool operator==(const StepIterator &other) const
    {
        // An iterator made by default has no guard, and comparing it must not follow the null
        // pointer.
        if (m_guard)
            m_guard->Step();
        return m_at == other.m_at;
    }
    bool operator!=(const StepIterator &other) const { return !(*this == other); }
    const wchar_t *Raw() const { return m_at; }

private:
    const wchar_t *m_at = nullptr;
    Guard *m_guard = nullptr;
};

// Runs the work on a thread whose stack is large and of known size; exceptions come back here.
template <typename Work> void OnLargeStack(Work &work)
{
    struct Job
    {
        Work *work;
        std::exception_ptr error;
    } job{&work, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kLargeStack);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // takes. No exception may leave a thread's entry function, hence the catch-all that stores it
    // in the job.
    void *(*entry)(void *) = [](void *data) -> void * {
        Job &j = *static_cast<Job *>(data);
        try
        {
            (*j.work)();
        }
        catch (...)
        {
            j.error = std::current_exception();
        }
        return nullptr;
    };
    int failed = pthread_create(&thread, &attr, entry, &job);
    pthread_attr_destroy(&attr);
    if (failed)
        Throw(err::OutOfStack);
    // The job and the work live in the caller's frames, so this function must not return before
    // the thread has ended.
    pthread_join(thread, nullptr);
    if (job.error)
        std::rethrow_exception(job.error);
}

// Tries the work on this thread's stack first; when that is too small, on a large one; when even
// that is too small, the script gets "Out of stack space".
template <typename Work> void Guarded(Guard &guard, Work work)
{
    guard.stackLimit = StackLimitOfThisThread();
    try
    {
        if (guard.stackLimit)
        {
            work();
            return;
        }
    }
    catch (StackExhausted &)
    {
    }
    auto large = [&] {
        // Runs on the new thread, whose stack bounds are worked out from this frame near its top:
        // 256 MB down is about the low end, and two reserves are added because the frame is not
        // exactly at the top.
        guard.stackLimit = static_cast<const char *>(__builtin_frame_address(0)) - kLargeStack + kStackReserve * 2;
        work();
    };
    try
    {
        OnLargeStack(large);
    }
    catch (StackExhausted &)
    {
        Throw(err::OutOfStack);
    }
}

// Finds the deepest nesting of groups without checking the syntax. Escaped characters and
// parentheses inside a class do not count: "(a[(]\((b))" gives 2.
int GroupNesting(std::u16string_view pattern)
{
    int depth = 0, deepest = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        char16_t c = pattern[i];
        if (c == u'\\')
            ++i;
        else if (inClass)
            inClass = c != u']';
        else if (c == u'[')
            inClass = true;
        else if (c == u'(')
            deepest = std::max(deepest, ++depth);
        else if (c == u')')
            --depth;
    }
    return deepest;
}

std::wstring Wide(std::u16string_view text)
{
    // One UTF-16 unit becomes one wchar_t, so offsets in the wide text are also offsets in the
    // script's text; Find relies on this for its positions.
    return std::wstring(text.begin(), text.end());
}
} // namespace

GuardedRegex::GuardedRegex(std::u16string_view pattern, bool ignoreCase, bool multiline)
{
    if (GroupNesting(pattern) > kMaxGroupNesting)
        Throw(err::OutOfStack);
    auto flags = std::regex_constants::ECMAScript;
    if (ignoreCase)
        flags |= std::regex_constants::icase;
    if (multiline)
        flags |= std::regex_constants::multiline;
    std::wstring wide = Wide(pattern);
    // The pattern's compiler recurses too, once per nesting level.
    auto compile = [&] {
        try
        {
            m_regex.assign(wide, flags);
        }
        catch (const std::regex_error &)
        {
            Throw(5017);
        }
    };
    // A thread is started only for patterns nested more than 50 deep or longer than 4096 units;
    // the others compile on the current stack.
    if (GroupNesting(pattern) > 50 || pattern.size() > 4096)
        OnLargeStack(compile);
    else
        compile();
}

std::vector<RegexMatch> GuardedRegex::Find(std::u16string_view text, bool global) const
{
    std::wstring wide = Wide(text);
    Guard guard;
    // Deadline and budget are read on the calling thread and carried in the guard, since the
    // search itself may move to another thread.
    guard.deadline = Deadline();
    guard.budget = MemoryBudget::Current();
    std::vector<RegexMatch> matches;
    Guarded(guard, [&] {
        // A first attempt that ran out of stack may have left matches here; the second starts at
        // the beginning of the text and would list them twice.
        matches.clear();
        StepIterator begin(wide.data(), &guard), end(wide.data() + wide.size(), &guard);
        using Iterator = std::regex_iterator<StepIterator, wchar_t>;
        for (Iterator it(begin, end, m_regex); it != Iterator(); ++it)
        {
            const std::match_results<StepIterator> &m = *it;
            RegexMatch match;
            match.position = static_cast<std::size_t>(m[0].first.Raw() - wide.data());
            match.length = static_cast<std::size_t>(m[0].second.Raw() - m[0].first.Raw());
            for (std::size_t g = 1; g < m.size(); ++g)
            {
                RegexMatch::Group group;
                // A group that took no part is still added, with zero position and length, so
                // groups[g - 1] remains group g of the pattern.
                group.matched = m[g].matched;
                if (group.matched)
                {
                    group.position = static_cast<std::size_t>(m[g].first.Raw() - wide.data());
                    group.length = static_cast<std::size_t>(m[g].second.Raw() - m[g].first.Raw());
                }
                match.groups.push_back(group);
            }
            matches.push_back(std::move(match));
            // The estimate covers the whole list so far, not only the new match: ten matches of a
            // pattern with two groups give 10 * (sizeof(RegexMatch) + 96).
            if (guard.budget)
                guard.budget->Check(matches.size() * (sizeof(RegexMatch) + 32 * m.size()));
            if (!global)
                break;
        }
    });
    return matches;
}

bool GuardedRegex::Test(std::u16string_view text) const
{
    return !Find(text, false).empty();
}

} // namespace vbs
