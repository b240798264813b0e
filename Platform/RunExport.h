#pragma once

// How a plain C export runs: its body inside RunExport, which turns any exception into the export's
// failure result, so that no exception crosses the C interface. A library that logs its failures passes
// its report, which sees the exception (null: not a standard exception) and must not throw.

#include <exception>

namespace platform
{

using ExportExceptionReport = void (*)(const std::exception *error) noexcept;

template <typename Result, typename Body>
Result RunExport(Result failure, Body &&body, ExportExceptionReport report = nullptr) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception &error)
    {
        if (report != nullptr)
            report(&error);
    }
    catch (...)
    {
        if (report != nullptr)
            report(nullptr);
    }
    return failure;
}

// For exports without a result.
template <typename Body> void RunExport(Body &&body, ExportExceptionReport report = nullptr) noexcept
{
    RunExport(
        0,
        [&body] {
            body();
            return 0;
        },
        report);
}

} // namespace platform
