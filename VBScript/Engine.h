#pragma once

// A VBScript engine: compiles script text to instructions and runs them. A host makes its own objects
// visible by name and decides which components CreateObject may reach; nothing else outside the
// engine (files, processes, network) is reachable from a script.

#include "VBScript/Value.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vbs
{

class Interpreter;

struct Limits
{
    std::chrono::milliseconds time{10000};
    std::size_t memoryBytes = 256u << 20;
    int recursionDepth = 1000;
};

struct ErrorInfo
{
    int number = 0;
    std::u16string description;
    std::u16string source;   // "VBScript runtime error" or "VBScript compilation error" or the raiser's
    std::u16string lineText; // the script line the error happened on
    int line = 0;            // 1-based
    int column = 0;          // 1-based
    bool compile = false;
};

enum class RunResult
{
    Completed,
    Failed, // an error nobody handled; see the ErrorInfo
    Quit,   // the host stopped the run (WScript.Quit)
};

// Thrown by a host object to end the run at once; no handler in the script can catch it.
struct ScriptQuit
{
    int exitCode = 0;
};

class Engine
{
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void SetLimits(const Limits &limits);
    const Limits &GetLimits() const;

    // The object is reachable under its name; with globalMembers its members also answer as bare names.
    void AddNamedItem(std::u16string_view name, Object *object, bool globalMembers = false);
    // The object's members answer as bare names, without a name for the object itself.
    void AddGlobalMembers(Object *object);
    // A name that reads and writes through the object's default property.
    void AddNamedVariable(std::u16string_view name, Object *accessor);
    // CreateObject asks the factory first (null: not known here); "Scripting.Dictionary" is built in.
    void SetObjectFactory(std::function<Object *(std::u16string_view id)> factory);

    // Compiles and runs the global code of a script. Compile errors leave nothing run.
    RunResult Run(std::u16string_view source, ErrorInfo *error = nullptr, int *exitCode = nullptr);
    // Compiles only: the syntax check of a script.
    bool Check(std::u16string_view source, ErrorInfo *error = nullptr);
    // Calls a global Sub or Function of earlier scripts by name.
    RunResult CallProcedure(std::u16string_view name, std::span<Value> arguments, Value *result,
                            ErrorInfo *error = nullptr);

    Interpreter &Internals() { return *m_interpreter; }

private:
    std::unique_ptr<Interpreter> m_interpreter;
};

} // namespace vbs
