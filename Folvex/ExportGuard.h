#pragma once

// How every export runs: its body inside RunExport, which turns any exception into the export's failure
// result (no exception crosses the C interface); objects behind handles reached through WithLiveObject,
// which gives the failure result for a handle that is not live; and its interface-log lines written
// with LogExport.

#include "Platform/LiveHandles.h"
#include "Platform/RunExport.h"

#include <cstdint>
#include <exception>

namespace folvex
{

// The one way an export writes to the interface log: a printf-style line under the exports' run id,
// written only while the log is open.
void LogExport(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The line of an exception that left an export's body (null: not a standard exception). Never throws.
void LogExportException(const std::exception *error) noexcept;

// Folvex's exports write the line of every exception that leaves their body.
template <typename Result, typename Body> Result RunExport(Result failure, Body &&body) noexcept
{
    return platform::RunExport(failure, body, LogExportException);
}

// For exports without a result.
template <typename Body> void RunExport(Body &&body) noexcept
{
    platform::RunExport(body, LogExportException);
}

// Runs the body on the object behind a live handle of the table, or answers the failure result when
// the handle was freed, never handed out, or belongs to another table. Every use of a handle passes
// through here: the object's own lock is held while the body runs, so calls on one book or page list
// wait for each other while calls on different ones run in parallel. The object stays alive until the
// body returns, even when another thread frees its handle meanwhile.
template <typename T, typename Result, typename Body>
Result WithLiveObject(const platform::LiveHandles<T> &table, const void *handle, Result failure, Body &&body)
{
    const typename platform::LiveHandles<T>::Use object = table.Lock(handle);
    if (!object)
        return failure;
    return body(*object);
}

// Handles are written to the log as signed decimal numbers.
inline int HandleNumber(const void *handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

} // namespace folvex
