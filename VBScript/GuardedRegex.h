#pragma once

// A regular expression run under the script's limits. The standard library's matcher recurses once
// or more per character it walks, and can take exponential time: here every step it takes counts
// against the time limit, and its recursion runs on a stack of known size whose end it checks, so a
// long text or a pathological pattern ends in a script error, never a crash or a hang.

#include <chrono>
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vbs
{

class MemoryBudget;

struct RegexMatch
{
    struct Group
    {
        bool matched = false;
        std::size_t position = 0;
        std::size_t length = 0;
    };
    std::size_t position = 0;
    std::size_t length = 0;
    std::vector<Group> groups; // the capturing groups, 1 to n
};

class GuardedRegex
{
public:
    // Throws the script errors for a faulty pattern (5017) or one nested too deeply (28).
    GuardedRegex(std::u16string_view pattern, bool ignoreCase, bool multiline);

    // The matches in the text: the first one, or all when global.
    std::vector<RegexMatch> Find(std::u16string_view text, bool global) const;
    bool Test(std::u16string_view text) const;

private:
    std::wregex m_regex;
};

} // namespace vbs
