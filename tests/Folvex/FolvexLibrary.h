#pragma once

// Loads libFolvex.so from the program folder with dlopen and binds its exports with the function
// types of Folvex/Folvex.h, so a test calls the library exactly as the reader does:
//
//     FolvexLibrary &folvex = FolvexLibrary::Shared();
//     auto createLogFile = FOLVEX_BIND(folvex, CreateLogFile);
//
// The library keeps process-wide state (the interface log above all). A test that needs a fresh
// load runs its calls with RunInFreshProcess, in a child process that loads the library anew.

#include "Folvex/Folvex.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace folvextest
{

inline std::string LibraryPath()
{
    return std::string(PROGRAM_FOLDER) + "/libFolvex.so";
}

class FolvexLibrary
{
public:
    explicit FolvexLibrary(const std::string &path = LibraryPath())
        : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr)
        {
            const char *error = dlerror();
            m_error = error != nullptr ? error : "dlopen failed";
        }
    }
    ~FolvexLibrary()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    FolvexLibrary(const FolvexLibrary &) = delete;
    FolvexLibrary &operator=(const FolvexLibrary &) = delete;

    // One load shared by every test of the process.
    static FolvexLibrary &Shared()
    {
        static FolvexLibrary library;
        return library;
    }

    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string &Error() const { return m_error; }

    // The export of that name with the given type, or null (the test fails) when it is missing.
    template <typename Function> Function *Bind(const char *name) const
    {
        if (m_handle == nullptr)
        {
            ADD_FAILURE() << "libFolvex.so is not loaded: " << m_error;
            return nullptr;
        }
        void *symbol = dlsym(m_handle, name);
        if (symbol == nullptr)
            ADD_FAILURE() << "libFolvex.so does not export " << name;
        return reinterpret_cast<Function *>(symbol);
    }

    // Whether a symbol of that name is visible, for checking that only the exports are.
    bool Exports(const char *name) const { return m_handle != nullptr && dlsym(m_handle, name) != nullptr; }

private:
    void *m_handle;
    std::string m_error;
};

// Binds an export with the type the public header gives it.
#define FOLVEX_BIND(library, name) (library).Bind<decltype(::name)>(#name)

// Runs the body in a child process with a fresh load of the library and returns the body's exit
// code (0 for success), or -1 when the child did not end normally. The body must not use gtest
// assertions: the child's results reach the parent only through its exit code and its files.
inline int RunInFreshProcess(const std::function<int(FolvexLibrary &)> &body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        int code = 99;
        {
            // A child inherits the parent's loaded copy with its state; a copy of the file under
            // another name is loaded anew.
            std::string path = LibraryPath();
            std::string copy;
            if (void *loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD))
            {
                dlclose(loaded);
                copy = (std::filesystem::temp_directory_path() / ("libFolvex-" + std::to_string(getpid()) + ".so"))
                           .string();
                std::error_code error;
                std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error);
                path = copy;
            }
            auto library = std::make_unique<FolvexLibrary>(path);
            if (!copy.empty())
                std::filesystem::remove(copy);
            code = library->IsLoaded() ? body(*library) : 98;
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The container exports, bound once, for tests that convert books and read their buffers back.
struct ContainerExports
{
    FolvexLibrary &m_folvex = FolvexLibrary::Shared();
    decltype(&DBF2EBK) m_convert = FOLVEX_BIND(m_folvex, DBF2EBK);
    decltype(&GetEBKPageCount) m_pageCount = FOLVEX_BIND(m_folvex, GetEBKPageCount);
    decltype(&GetEBKBuffer) m_partBuffer = FOLVEX_BIND(m_folvex, GetEBKBuffer);
    decltype(&GetAllEBKBuffer) m_wholeBuffer = FOLVEX_BIND(m_folvex, GetAllEBKBuffer);
    decltype(&GetPartNO) m_partNumber = FOLVEX_BIND(m_folvex, GetPartNO);
    decltype(&FreeBuffer) m_freeBuffer = FOLVEX_BIND(m_folvex, FreeBuffer);
};

} // namespace folvextest
