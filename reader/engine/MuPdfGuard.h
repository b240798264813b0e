#pragma once

// MuPDF reports failures by unwinding with setjmp/longjmp. muPdfGuard runs one call inside MuPDF's error
// frame and turns a failure into a C++ MuPdfError, so callers keep ordinary RAII. The call given to it
// must own no object with a destructor, because MuPDF's unwinding would skip it.

#include <mupdf/fitz.h>

#include <stdexcept>
#include <string>
#include <type_traits>

class MuPdfError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void throwCaughtMuPdfError(fz_context *ctx)
{
    const char *message = fz_caught_message(ctx);
    throw MuPdfError(message && *message ? message : "MuPDF failure");
}

template <class Call> auto muPdfGuard(fz_context *ctx, Call &&call) -> decltype(call())
{
    using Result = decltype(call());
    static_assert(std::is_void_v<Result> || std::is_trivially_copyable_v<Result>);
    if constexpr (std::is_void_v<Result>)
    {
        fz_try(ctx)
        {
            call();
        }
        fz_catch(ctx)
        {
            throwCaughtMuPdfError(ctx);
        }
    }
    else
    {
        Result result{};
        fz_var(result);
        fz_try(ctx)
        {
            result = call();
        }
        fz_catch(ctx)
        {
            throwCaughtMuPdfError(ctx);
        }
        return result;
    }
}
