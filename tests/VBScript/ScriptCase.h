#pragma once

// A table row of a script and what it prints, and the parameterised test that runs such rows.

#include "tests/VBScript/ScriptRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace vbstest
{

struct ScriptCase
{
    const char *name;
    const char *script;
    const char *output;
};

class ScriptPrints : public testing::TestWithParam<ScriptCase>
{
protected:
    void RunAndCompare()
    {
        const ScriptCase &c = GetParam();
        Outcome outcome = RunScript(c.script);
        ASSERT_EQ(outcome.result, vbs::RunResult::Completed)
            << Utf8(outcome.error.description) << " at line " << outcome.error.line;
        EXPECT_EQ(outcome.output, c.output);
    }
};

inline std::string ScriptCaseName(const testing::TestParamInfo<ScriptCase> &info)
{
    return info.param.name;
}

} // namespace vbstest
