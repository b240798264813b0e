#pragma once

// The loader's whole road, run once on a worker thread: names and log, the upgrade copy, the command
// line, the local and server configurations, self-update, then install, uninstall or the start of the
// requested function's module after its files have been brought up to date.
//
// What the loader downloads and runs is checked first: the server configuration comes over https (plain
// http only from the loopback host) and, when a public key is configured, must carry a valid signature
// ("<name>.xml.sig" beside it); files are checked against the sizes and SHA-256 digests the
// configuration gives; a self-update copy is started only once it has arrived whole. Secrets in command
// lines are masked in the log, and the module is started with an argument vector.

#include <string>
#include <vector>

struct CLoaderApp;
class ILoaderView;

struct CStartupOptions
{
    // The running program file (UTF-8); empty: /proc/self/exe.
    std::string programPath;
    // The arguments after the program name.
    std::vector<std::string> arguments;
    // PEM public key the server configuration must be signed with; empty: none configured.
    std::string serverKey;
    // Where a loader installed by the system (in a folder the user does not own) keeps its configuration
    // and modules; empty: the user's data folder for the loader.
    std::string userFolder;
};

class CStartupWorker
{
public:
    CStartupWorker(CLoaderApp &app, ILoaderView &view, CStartupOptions options);
    // Returns when the worker's road has ended (the view has been told what to show).
    void Run();

    // The command text cut at "func=" and unescaped; the function name; the text passed on.
    static std::string CommandText(const std::vector<std::string> &arguments);
    static std::string FunctionName(const std::string &commandText);
    static std::string RestText(const std::string &commandText);
    // The text with the values of secret parameters (token, password, ...) replaced by "***".
    static std::string MaskSecrets(const std::string &text);

private:
    CLoaderApp &m_app;
    ILoaderView &m_view;
    CStartupOptions m_options;
};

